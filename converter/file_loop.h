// The per-file loop: every input file through one converter handle, its
// lines in the report, the summary message and the report file.
#pragma once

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

// Converts every file of inputFiles (the report's Count) with the settings.
// NothingDone without a message or report when the list is empty, and after
// the message of a refused output folder or page-range text. Otherwise one
// section per file in the report, the summary message unless switched off,
// the report file unless switched off; SomeFilesFailed when a file failed or
// the report could not be written.
RunOutcome ConvertAllFiles(const ConversionSettings& settings,
                           const std::vector<std::string>& inputFiles);

}  // namespace morvenda::converter
