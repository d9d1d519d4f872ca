// Kept apart from the program entry so that tests of the entry link without
// the conversion run.
#include "converter/program_entry.h"
#include "platform/command_line_words.h"

namespace morvenda::converter {

int ProgramMain(int argc, const char* const* argv) {
  ProgramServices services;
  services.commandLine = DefaultCommandLineServices();
  services.runConversions = RunConversions;
  return RunProgram(platform::CommandLineWords(argc, argv), services);
}

}  // namespace morvenda::converter
