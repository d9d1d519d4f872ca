// The report of a run: an INI-like text, one section per input file, every
// line ended by CR LF, written to its file once at the end.
#pragma once

#include <string>

#include "converter/conversion_settings.h"
#include "converter/output_format.h"
#include "platform/local_time.h"

namespace morvenda::converter {

// Appends text and CR LF. Lines have no length limit.
void AppendReportLine(std::string& reportText, const std::string& text);

// The format's extension with its dot, as the report names it.
std::string GetReportExtension(OutputFormat format);

// Where the report goes: reportPath when given, else "YYYY_MM_DD.log" from
// the date in the executable's folder.
std::string ReportFilePath(const ConversionSettings& settings, const platform::LocalTime& date);

// Writes reportText byte for byte to path (replacing an earlier file),
// creating the folders in front of it first, and empties reportText either
// way. False when the file could not be written whole.
bool WriteReportFile(const std::string& path, std::string& reportText);

// Where a dated report goes when the executable's folder cannot take it (a
// program installed into /usr/local/bin): $XDG_STATE_HOME/morvenda/ when that
// variable holds an absolute path, else ~/.local/state/morvenda/. Ends in '/'.
std::string StateReportFolder();

struct ReportOutcome {
  bool written = false;
  std::string path;  // where the report went, or the last place tried
};

// Writes the run's report and empties reportText. A reportPath given is the
// only place tried. The dated default is tried in the executable's folder
// first, by writing it there, so that a folder the user cannot write, a
// read-only mount or a folder of that name all count as unwritable (root
// included); then in StateReportFolder(), made with mode 0700 as needed.
ReportOutcome WriteRunReport(const ConversionSettings& settings, const platform::LocalTime& date,
                             std::string& reportText);

}  // namespace morvenda::converter
