#include "converter/report_file.h"

#include <cstdio>

#include "converter/converter.h"

namespace morvenda::converter {

void AppendReportLine(std::string& reportText, const std::string& text) {
  reportText += text;
  reportText += "\r\n";
}

std::string GetReportExtension(OutputFormat format) {
  std::string extension = ".";
  extension += GetFormatExtension(format);
  return extension;
}

std::string ReportFilePath(const ConversionSettings& settings, const platform::LocalTime& date) {
  if (!settings.reportPath.empty()) return settings.reportPath;
  char name[64];
  std::snprintf(name, sizeof(name), "%d_%02d_%02d.log", date.year, date.month, date.day);
  return MakeExeFolderPath(name);
}

bool WriteReportFile(const std::string& path, std::string& reportText) {
  std::string text;
  text.swap(reportText);
  if (path.empty()) return false;
  CreateFolderPath(path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace morvenda::converter
