// The per-file loop: every input file through one converter handle, its
// lines in the report, the summary message and the report file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "converter/conversion_run.h"
#include "converter/conversion_settings.h"

namespace morvenda::converter {

// How one file ended, as its status line says.
enum class FileStatus {
  Completed,        // "Status=Completed."
  Damaged,          // "Status=False, damaged or restricted."
  SomePagesFailed,  // "Status=One or more pages false."
};

// The status line of a status.
std::string StatusLine(FileStatus status);

// The warning for a file whose pages (ascending) had text left undrawn for
// want of a usable font: "<path>: text on pages 3, 5 could not be drawn (no
// usable font)", naming the first kMaxWarningPages pages and then how many
// more. Empty when no page is given.
inline constexpr size_t kMaxWarningPages = 10;
std::string UndrawnTextWarning(const std::string& path, const std::vector<int>& pages);

// Converts every file of inputFiles (the report's Count) with the settings.
// NothingDone without a message or report when the list is empty, and after
// the message of a refused output folder or page-range text. Otherwise one
// section per file in the report, the summary message unless switched off,
// the report file unless switched off; SomeFilesFailed when a file failed or
// the report could not be written. A file with text left undrawn gets a
// warning on standard error when its conversion ends; its report lines and
// status stay as they are, for its pages were converted.
RunOutcome ConvertAllFiles(const ConversionSettings& settings,
                           const std::vector<std::string>& inputFiles);

}  // namespace morvenda::converter
