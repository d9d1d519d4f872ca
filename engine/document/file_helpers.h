// Path handling, temporary files and line reading shared by the engine.
#pragma once

#include <cstdint>
#include <cstdio>

namespace morvenda::document {

class ByteString;

// The user's home directory (a new string the caller deletes).
ByteString* FindUserDirectory();

// Replaces directory by the full path of name inside it and returns directory
// itself. When the path cannot be resolved it holds the unresolved joined path;
// it is never cut short.
ByteString* CombinePath(ByteString* directory, const char* name);

// The part of path before its last '/', else before its last backslash, else
// up to and including its last ':', else empty. A new string the caller deletes.
ByteString* DirectoryOfPath(const char* path);

// Creates a new file in the temporary folder, exclusively and with mode 0600,
// named from the current time plus a counter; a name already taken (by a file
// or a symlink) moves on to the next number, 1000 at most. On success stores
// the new name (the caller deletes it) and the open file (the caller closes
// it); on failure leaves both untouched.
bool CreateUniqueTempFile(ByteString** name, std::FILE** file, const char* mode,
                          const char* extension);

// Test seam: the clock behind the temporary file names. Returns the previous
// one; nullptr restores the real clock.
using SecondsClock = int64_t (*)();
SecondsClock SetTempFileClockForTesting(SecondsClock clock);

// Reads one line of at most size - 1 bytes, keeping its line end (LF, CR or
// CR LF), and adds a zero. Gives buffer, or null when nothing was read.
char* ReadFileLine(char* buffer, int size, std::FILE* file);

}  // namespace morvenda::document
