/*
 * Builds path strings, opens temporary files and reads lines of text. The functions don't depend
 * on each other; the one thing kept between calls is the clock pointer that CreateUniqueTempFile
 * takes its numbers from. Strings handed back come from new, except in CombinePath, which rewrites
 * the string it was given.
 */
#include "engine/document/file_helpers.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/document/byte_string.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace morvenda::document {

namespace {

constexpr char kTempPrefix[] = "morvenda";
constexpr int kTempAttempts = 1000;

// Null means the platform clock; a plain global, so a clock set here serves later callers too.
SecondsClock tempClock = nullptr;

}  // namespace

ByteString* FindUserDirectory() { return new ByteString(platform::UserDirectory().c_str()); }

ByteString* CombinePath(ByteString* directory, const char* name) {
  // The slash goes in even after a trailing separator or before an absolute
  // name; normalising the full path removes the doubled one.
  std::string joined(directory->Data(), static_cast<size_t>(directory->Length()));
  joined += '/';
  joined += name;
  std::string resolved = platform::FullPath(joined);
  if (resolved.empty()) resolved = joined;
  // joined already holds a copy of the old bytes, so directory can be emptied and refilled in
  // place.
  directory->MakeEmpty();
  directory->AppendBytes(resolved.data(), static_cast<int>(resolved.size()));
  return directory;
}

ByteString* DirectoryOfPath(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // "/a/b" gives "/a" and "/b" gives an empty string. A slash wins even over a later backslash.
  if (slash) return new ByteString(path, static_cast<int>(slash - path));
  const char* backslash = std::strrchr(path, '\\');
  if (backslash) return new ByteString(path, static_cast<int>(backslash - path));
  const char* colon = std::strrchr(path, ':');
  // The colon stays, so "C:x" gives "C:".
  if (colon) return new ByteString(path, static_cast<int>(colon - path) + 1);
  return new ByteString();
}

bool CreateUniqueTempFile(ByteString** name, std::FILE** file, const char* mode,
                          const char* extension) {
  std::string start = platform::TemporaryFolder() + '/' + kTempPrefix;
  // Read once, so the numbers rise by one per attempt: 100, 101, 102.
  int64_t t = tempClock ? tempClock() : platform::CurrentTimeSeconds();
  for (int i = 0; i < kTempAttempts; ++i) {
    std::string candidate = start + std::to_string(t + i);
    if (extension) candidate += extension;
    // Created exclusively: checking for the name first and opening it after
    // would let anyone plant a symlink in between.
    std::FILE* created = platform::CreateExclusiveFile(candidate, mode);
    if (created) {
      *name = new ByteString(candidate.c_str());
      *file = created;
      return true;
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno != EEXIST) return false;
  }
  return false;
}

SecondsClock SetTempFileClockForTesting(SecondsClock clock) {
  SecondsClock previous = tempClock;
  tempClock = clock;
  return previous;
}

char* ReadFileLine(char* buffer, int size, std::FILE* file) {
  if (size - 1 <= 0) {
    // With size 1 there is room for the zero alone, and the result is still null.
    if (size > 0) buffer[0] = '\0';
    return nullptr;
  }
  int stored = 0;
  while (stored < size - 1) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
    if (c == '\r') {
      int next = std::fgetc(file);
      // One byte of look-ahead tells CR LF from a lone CR. A byte not stored goes back, so the
      // next call starts with it.
      if (next == '\n' && stored < size - 1) {
        buffer[stored++] = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
      break;
    }
  }
  buffer[stored] = '\0';
  return stored > 0 ? buffer : nullptr;
}

}  // namespace morvenda::document
