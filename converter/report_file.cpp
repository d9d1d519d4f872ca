#include "converter/report_file.h"

#include <cstdio>
#include <optional>

#include "converter/converter.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/folders.h"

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

std::string StateReportFolder() {
  std::optional<std::string> state = platform::EnvironmentValue("XDG_STATE_HOME");
  // A relative value is invalid and ignored, as every XDG variable is.
  if (state && !state->empty() && state->front() == '/') {
    if (state->back() != '/') *state += '/';
    return *state + "morvenda/";
  }
  std::string home = platform::UserDirectory();
  if (home.empty() || home.back() != '/') home += '/';
  return home + ".local/state/morvenda/";
}

ReportOutcome WriteRunReport(const ConversionSettings& settings, const platform::LocalTime& date,
                             std::string& reportText) {
  ReportOutcome outcome;
  outcome.path = ReportFilePath(settings, date);
  std::string text;
  text.swap(reportText);
  if (!settings.reportPath.empty()) {
    outcome.written = WriteReportFile(outcome.path, text);
    return outcome;
  }
  std::string copy = text;
  if (WriteReportFile(outcome.path, copy)) {
    outcome.written = true;
    return outcome;
  }
  const std::string folder = StateReportFolder();
  // The report names the input files: the state folder is the user's own.
  platform::CreateFolderLevels(folder, 0700);
  outcome.path = folder + outcome.path.substr(outcome.path.rfind('/') + 1);
  outcome.written = WriteReportFile(outcome.path, text);
  return outcome;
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
