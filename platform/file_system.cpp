/*
 * Answers path questions and opens files through POSIX calls. The user and temporary folders come
 * from the environment first, with fixed fallbacks behind it. Both open functions get a descriptor
 * first, because their flags and checks must apply before fdopen wraps it; after that the caller
 * owns the FILE and closes it.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/environment.h"

namespace morvenda::platform {

std::string FullPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::string();
  return absolute.lexically_normal().string();
}

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // A result that fills the buffer exactly may have been cut, so only a shorter one is accepted:
    // 256 bytes in the first buffer lead to a retry with 512.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    // The link may be longer than the buffer; readlink cuts it silently.
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  if (path.empty()) return path;
  return std::filesystem::path(path).parent_path().string();
}

std::string UserDirectory() {
  if (auto home = EnvironmentValue("HOME"); home && !home->empty()) return *home;
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with found null when the user has no entry. The strings lie in scratch,
  // so the return copies the folder before scratch goes.
  if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0]) {
    return found->pw_dir;
  }
  return ".";
}

std::string TemporaryFolder() {
  std::string folder = "/tmp";
  if (auto value = EnvironmentValue("TMPDIR"); value && !value->empty()) folder = *value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::FILE* OpenRegularFileForReading(const char* path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

std::FILE* CreateExclusiveFile(const std::string& path, const char* mode) {
  // The descriptor's access has to suit the stdio mode: "w+b" gives O_RDWR, "rb" O_RDONLY, "wb"
  // and "ab" O_WRONLY.
  int access = O_WRONLY;
  if (std::strchr(mode, '+')) {
    access = O_RDWR;
  } else if (mode[0] == 'r') {
    access = O_RDONLY;
  }
  int flags = access | O_CREAT | O_EXCL | O_CLOEXEC;
  if (mode[0] == 'a') flags |= O_APPEND;
  // O_EXCL with O_CREAT refuses any existing name, a symlink included, so a
  // name planted in a shared folder can never redirect the write.
  int fd = open(path.c_str(), flags, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, mode);
  if (!file) {
    // close and unlink may change errno; the caller should see the error of fdopen.
    int saved = errno;
    close(fd);
    unlink(path.c_str());
    errno = saved;
  }
  return file;
}

}  // namespace morvenda::platform
