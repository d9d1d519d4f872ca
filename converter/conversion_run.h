// The run of the conversions once the command line is parsed: expanding the
// input texts into PDF files, the per-file loop, the summary message and the
// report file. The program entry calls it once.
#pragma once

#include "converter/conversion_settings.h"

namespace morvenda::converter {

// How a run ended. The value is the process exit status.
enum class RunOutcome : int {
  Completed = 0,        // every input file converted
  SomeFilesFailed = 1,  // the loop ran, and at least one file failed
  NothingDone = 2,      // no input file found, or the output folder was refused
};

// Converts every file that settings.inputTexts name. It is the loop's job to
// check the output folder (CheckOutputFolder) on its own copy of the text.
// The program entry opens the output folder afterwards when asked to and the
// outcome is not NothingDone.
RunOutcome RunConversions(const ConversionSettings& settings);

}  // namespace morvenda::converter
