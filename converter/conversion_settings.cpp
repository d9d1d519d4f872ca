#include "converter/conversion_settings.h"

#include "platform/file_system.h"

namespace morvenda::converter {

void InitDefaultSettings(ConversionSettings& settings) {
  settings = ConversionSettings();
  settings.helpFilePath = MakeExeFolderPath("help.html");
}

std::string MakeExeFolderPath(const std::string& fileName) {
  std::string folder = platform::ExecutableFolder();
  if (folder.empty()) return fileName;
  if (folder.back() != '/') folder += '/';
  return folder + fileName;
}

}  // namespace morvenda::converter
