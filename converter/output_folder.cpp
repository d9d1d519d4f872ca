#include "converter/output_folder.h"

#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/message_box.h"

namespace morvenda::converter {

bool IsFolder(const std::string& path) {
  if (path.empty()) return false;
  std::string full = platform::FullPath(path);
  return !full.empty() && platform::IsFolder(full);
}

bool CheckOutputFolder(std::string& folder) {
  if (folder.empty()) return true;
  if (folder.back() != '/') folder += '/';
  // A relative folder would depend on where the run was started from.
  if (folder.front() != '/') {
    platform::ShowMessageBox(kMessageCaption, "Invalid output path.", platform::MessageKind::Error);
    return false;
  }
  platform::CreateFolderLevels(folder);
  return true;
}

}  // namespace morvenda::converter
