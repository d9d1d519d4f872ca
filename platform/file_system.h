// Paths and files of the host system: full paths, the program's own location,
// the user and temporary folders, and exclusive file creation.
#pragma once

#include <cstdio>
#include <string>

namespace morvenda::platform {

// The absolute, lexically normalised form of path against the current folder.
// The file need not exist; symlinks are not resolved; nothing is cut. Gives
// an empty text when the current folder cannot be read.
std::string FullPath(const std::string& path);

// The running program's file (/proc/self/exe), or empty when unknown.
std::string ExecutablePath();
// The folder holding it, without a trailing '/', or empty when unknown.
std::string ExecutableFolder();

// HOME, else the password database's home directory, else ".".
std::string UserDirectory();

// TMPDIR when set and not empty, else /tmp. No trailing '/'.
std::string TemporaryFolder();

// Creates path, which must not exist yet (a symlink in its place counts as
// existing and is never followed), with mode 0600, and opens it with the
// stdio mode given ("wb", "w+b", ...). On failure gives null with errno set;
// EEXIST means the name was taken.
std::FILE* CreateExclusiveFile(const std::string& path, const char* mode);

// Opens an existing regular file for binary reading; null for anything else.
// A FIFO or device named where a font or table is expected would block the
// open or never end, so the kind is checked on the open descriptor itself.
std::FILE* OpenRegularFileForReading(const char* path);

}  // namespace morvenda::platform
