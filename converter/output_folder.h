// The folder tests of the front end: whether a path is a folder, and the
// check of the output folder before any file is converted.
#pragma once

#include <string>

namespace morvenda::converter {

// The caption of every message the front end shows.
inline constexpr const char* kMessageCaption = "Morvenda Command Line";

// True when the full path of path names an existing folder. An empty path
// names nothing (it must not stand for the current or the root folder).
bool IsFolder(const std::string& path);

// True when the run may go on. An empty folder passes (output goes next to
// each input file). Otherwise a '/' is appended when missing; a folder that is
// not absolute is refused with the message "Invalid output path."; an
// absolute one is created level by level (existing levels stay).
bool CheckOutputFolder(std::string& folder);

}  // namespace morvenda::converter
