#include "converter/conversion_settings.h"

#include "platform/file_system.h"
#include "platform/folders.h"

namespace morvenda::converter {

void InitDefaultSettings(ConversionSettings& settings) {
  settings = ConversionSettings();
  settings.helpFilePath = FindHelpFile(platform::ExecutableFolder());
}

std::string FindHelpFile(const std::string& exeFolder) {
  if (exeFolder.empty()) return "help.html";
  std::string folder = exeFolder;
  if (folder.back() != '/') folder += '/';
  const std::string beside = folder + "help.html";
  if (platform::IsRegularFile(beside)) return beside;
  // The parent ends at the '/' in front of the folder's last name.
  if (folder.size() >= 2) {
    const size_t parentEnd = folder.rfind('/', folder.size() - 2);
    if (parentEnd != std::string::npos) {
      const std::string installed = folder.substr(0, parentEnd) + "/share/doc/morvenda/help.html";
      if (platform::IsRegularFile(installed)) return installed;
    }
  }
  return beside;
}

std::string MakeExeFolderPath(const std::string& fileName) {
  std::string folder = platform::ExecutableFolder();
  if (folder.empty()) return fileName;
  if (folder.back() != '/') folder += '/';
  return folder + fileName;
}

}  // namespace morvenda::converter
