#include "converter/file_loop.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "converter/apply_settings.h"
#include "converter/conversion_interface.h"
#include "converter/input_files.h"
#include "converter/output_folder.h"
#include "converter/page_range_list.h"
#include "converter/report_file.h"
#include "engine/document/memory.h"
#include "platform/local_time.h"
#include "platform/message_box.h"

namespace morvenda::converter {

namespace {

std::string Formatted(const char* format, int number) {
  char text[32];
  std::snprintf(text, sizeof(text), format, number);
  return text;
}

// The Output= line: where the file's pages go, as the names of its first and
// last page.
std::string OutputLine(const ConversionSettings& settings, const std::string& outputFolder,
                       const SplitInputPath& parts, int pageCount) {
  const std::string& folder = outputFolder.empty() ? parts.directory : outputFolder;
  if (settings.format == OutputFormat::Tiff && settings.multiPageTiff) {
    return "Output=" + folder + parts.name + ".tif";
  }
  const std::string extension = GetReportExtension(settings.format);
  if (pageCount == 1) return "Output=" + folder + parts.name + "0001" + extension;
  return "Output=" + folder + parts.name + "0001 - " + parts.name + Formatted("%04d", pageCount) +
         extension;
}

// Tries the two passwords one way round, then the other.
ConverterHandle OpenWithPasswords(const ConversionSettings& settings, const std::string& path) {
  ConverterHandle handle =
      OpenConverter(path.c_str(), settings.passwordTextU.c_str(), settings.passwordTextN.c_str());
  if (handle <= 0) {
    handle =
        OpenConverter(path.c_str(), settings.passwordTextN.c_str(), settings.passwordTextU.c_str());
  }
  return handle;
}

// The pages of one document in output order; false when the range text
// selects more pages than a list may hold.
bool SelectPages(const ConversionSettings& settings, int pageCount, std::vector<int>& pageList) {
  pageList.clear();
  if (settings.pageRangeText.empty()) {
    pageList.reserve(static_cast<size_t>(pageCount));
    for (int page = 1; page <= pageCount; ++page) pageList.push_back(page);
    return true;
  }
  return BuildPageList(settings.pageRangeText, pageCount, true, pageList);
}

// The pages of an open document, each through the handle; true when every
// page reached its file.
bool ConvertPages(const ConversionSettings& settings, ConverterHandle handle,
                  const SplitInputPath& parts, const std::vector<int>& pageList) {
  bool allConverted = true;
  if (settings.format == OutputFormat::Tiff && settings.multiPageTiff) {
    SetConverterOption(handle, ConverterOption::MultiPageTiff, nullptr, 1, 0);
    for (int page : pageList) {
      if (ConvertPageToFile(handle, page, nullptr) != static_cast<int>(ConverterResult::Ok)) {
        allConverted = false;
      }
    }
    return allConverted;
  }
  for (size_t k = 1; k <= pageList.size(); ++k) {
    const std::string name = parts.name + Formatted("%04d", static_cast<int>(k));
    if (ConvertPageToFile(handle, pageList[k - 1], name.c_str()) !=
        static_cast<int>(ConverterResult::Ok)) {
      allConverted = false;  // the other pages are still tried
    }
  }
  return allConverted;
}

// Text that no font could draw would otherwise vanish without a sign: the
// engine's own reports print nothing.
void WarnOfUndrawnText(ConverterHandle handle, const std::string& path) {
  const Converter* converter = FindConverter(handle);
  if (converter == nullptr || converter->Source() == nullptr) return;
  const std::string warning = UndrawnTextWarning(path, converter->Source()->UndrawnTextPages());
  if (!warning.empty()) platform::WriteWarning(kMessageCaption, warning);
}

// One file from open to close; the header, input and output lines go to the
// report here, the status line is the caller's.
FileStatus ConvertOneFile(const ConversionSettings& settings, const std::string& outputFolder,
                          const std::string& path, int index, std::string& report) {
  const ConverterHandle handle = OpenWithPasswords(settings, path);
  AppendReportLine(report, Formatted("[%04d]", index));
  AppendReportLine(report, "Input=" + path);
  if (handle <= 0) return FileStatus::Damaged;

  // Closes the handle on every way out, an exception included.
  struct HandleCloser {
    ConverterHandle handle;
    ~HandleCloser() { CloseConverter(handle); }
  } closer{handle};

  const int pageCount = GetConverterPageCount(handle);
  // A document without a page has nothing that could be converted.
  if (pageCount <= 0) return FileStatus::Damaged;
  ApplySettings(settings, [handle](ConverterOption option, int value) {
    SetConverterOption(handle, option, nullptr, value, 0);
  });
  std::vector<int> pageList;
  if (!SelectPages(settings, pageCount, pageList)) return FileStatus::SomePagesFailed;
  if (pageList.empty()) return FileStatus::Completed;

  const SplitInputPath parts = SplitPath(path);
  if (!outputFolder.empty()) {
    SetConverterOption(handle, ConverterOption::OutputFolder, outputFolder.c_str(), 0, 0);
  }
  AppendReportLine(report,
                   OutputLine(settings, outputFolder, parts, static_cast<int>(pageList.size())));
  const bool allConverted = ConvertPages(settings, handle, parts, pageList);
  WarnOfUndrawnText(handle, path);
  return allConverted ? FileStatus::Completed : FileStatus::SomePagesFailed;
}

void ShowSummary(size_t fileCount, size_t failedCount) {
  if (failedCount == fileCount) {
    platform::ShowMessageBox(kMessageCaption, "False.", platform::MessageKind::Exclamation);
  } else if (failedCount > 0) {
    platform::ShowMessageBox(kMessageCaption, "One or more file false.",
                             platform::MessageKind::Exclamation);
  } else {
    platform::ShowMessageBox(kMessageCaption, "Completed.", platform::MessageKind::Information);
  }
}

}  // namespace

std::string StatusLine(FileStatus status) {
  switch (status) {
    case FileStatus::Completed:
      return "Status=Completed.";
    case FileStatus::Damaged:
      return "Status=False, damaged or restricted.";
    case FileStatus::SomePagesFailed:
      break;
  }
  return "Status=One or more pages false.";
}

std::string UndrawnTextWarning(const std::string& path, const std::vector<int>& pages) {
  if (pages.empty()) return std::string();
  std::string text = path + (pages.size() == 1 ? ": text on page " : ": text on pages ");
  const size_t listed = std::min(pages.size(), kMaxWarningPages);
  for (size_t i = 0; i < listed; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(pages[i]);
  }
  if (pages.size() > listed) text += " and " + std::to_string(pages.size() - listed) + " more";
  return text + " could not be drawn (no usable font)";
}

RunOutcome ConvertAllFiles(const ConversionSettings& settings,
                           const std::vector<std::string>& inputFiles) {
  if (inputFiles.empty()) return RunOutcome::NothingDone;
  std::string outputFolder = settings.outputFolder;
  if (!CheckOutputFolder(outputFolder)) return RunOutcome::NothingDone;
  // A range text that cannot parse would convert nothing and still report
  // success for every file; whether it parses does not depend on the
  // document, so it is checked once here.
  if (!settings.pageRangeText.empty()) {
    PageRangeList check;
    if (!check.Parse(settings.pageRangeText, 1, true)) {
      platform::ShowMessageBox(kMessageCaption, check.ErrorText(), platform::MessageKind::Error);
      return RunOutcome::NothingDone;
    }
  }

  std::string report;
  AppendReportLine(report, "[Trovask]");
  AppendReportLine(report, Formatted("Count=%d", static_cast<int>(inputFiles.size())));
  size_t failedCount = 0;
  for (size_t index = 0; index < inputFiles.size(); ++index) {
    FileStatus status = FileStatus::Damaged;
    const size_t reportSize = report.size();
    try {
      status = ConvertOneFile(settings, outputFolder, inputFiles[index], static_cast<int>(index),
                              report);
    } catch (const document::GMemException&) {
      status = FileStatus::Damaged;
    } catch (const std::bad_alloc&) {
      status = FileStatus::Damaged;
    }
    // Memory ran out before the file's first lines were in: add them now, so
    // that every file keeps its section.
    if (report.size() == reportSize) {
      AppendReportLine(report, Formatted("[%04d]", static_cast<int>(index)));
      AppendReportLine(report, "Input=" + inputFiles[index]);
    }
    AppendReportLine(report, StatusLine(status));
    if (status != FileStatus::Completed) ++failedCount;
  }

  if (settings.showSummary) ShowSummary(inputFiles.size(), failedCount);
  RunOutcome outcome = failedCount > 0 ? RunOutcome::SomeFilesFailed : RunOutcome::Completed;
  if (settings.writeReport) {
    const ReportOutcome written = WriteRunReport(settings, platform::CurrentLocalTime(), report);
    if (!written.written) {
      platform::ShowMessageBox(kMessageCaption,
                               "The report file could not be written: " + written.path,
                               platform::MessageKind::Error);
      outcome = RunOutcome::SomeFilesFailed;
    }
  }
  return outcome;
}

}  // namespace morvenda::converter
