#include "converter/conversion_run.h"

#include <string>
#include <vector>

#include "converter/file_loop.h"
#include "converter/input_files.h"

namespace morvenda::converter {

RunOutcome RunConversions(const ConversionSettings& settings) {
  std::vector<std::string> inputFiles;
  for (const std::string& text : settings.inputTexts) ExpandInput(text, inputFiles);
  return ConvertAllFiles(settings, inputFiles);
}

}  // namespace morvenda::converter
