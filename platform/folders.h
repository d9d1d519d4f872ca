// Folders and the files in them: tests, listing, creation level by level, and
// deletion.
#pragma once

#include <string>
#include <vector>

namespace morvenda::platform {

// True when path names an existing folder (symlinks followed). Does not
// change the working directory.
bool IsFolder(const std::string& path);
// True when path names an existing regular file (symlinks followed).
bool IsRegularFile(const std::string& path);

// The names of the regular files directly inside folder (symlinks to regular
// files count; subfolders, devices and pipes do not), sorted bytewise so that
// a run is reproducible. False when the folder cannot be read.
bool ListFolderFiles(const std::string& folder, std::vector<std::string>& names);

// Creates, for every '/' of path from the first to the last, the folder named
// by the text in front of it. Levels that exist and failures are passed over;
// the text after the last '/' is not created, so "a/b/" makes a and a/b while
// "a/b/report.log" makes only a and a/b. True when the text in front of the
// last '/' is a folder afterwards (or path has no '/'). New folders get mode
// (less the umask).
bool CreateFolderLevels(const std::string& path, unsigned mode = 0777);

// Removes a file. False when it could not be removed.
bool DeleteFile(const std::string& path);

}  // namespace morvenda::platform
