#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace morvenda::platform {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ListFolderFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
  if (!directory) return false;
  const int folderFd = dirfd(directory);
  while (dirent* entry = readdir(directory)) {
    struct stat info {};
    // fstatat without AT_SYMLINK_NOFOLLOW follows links, so a link to a file
    // counts and a pipe (whose open would block) does not.
    if (fstatat(folderFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(directory);
  // readdir's order depends on the file system; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return true;
}

bool CreateFolderLevels(const std::string& path, unsigned mode) {
  size_t last = std::string::npos;
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    last = slash;
    // The root in front of a leading '/' is empty; there is nothing to make.
    if (slash == 0) continue;
    mkdir(path.substr(0, slash).c_str(), static_cast<mode_t>(mode));
  }
  if (last == std::string::npos || last == 0) return true;
  return IsFolder(path.substr(0, last));
}

bool DeleteFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

}  // namespace morvenda::platform
