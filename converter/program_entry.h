// The start of the program: defaults, the command line, the run, and the
// output folder opened at the end when asked for.
#pragma once

#include <functional>
#include <string>

#include "converter/command_line.h"
#include "converter/conversion_run.h"
#include "converter/conversion_settings.h"

namespace morvenda::converter {

// What the program entry calls beyond the parser. Tests replace the run.
struct ProgramServices {
  CommandLineServices commandLine;
  std::function<RunOutcome(const ConversionSettings&)> runConversions;
};

// One run over a command-line text; gives the process exit status. An empty
// text opens the help file and gives 0 with nothing else done.
int RunProgram(const std::string& commandText, const ProgramServices& services);

// The process's main: builds the command-line text from argv and runs it with
// the real services (RunConversions, the platform's shell).
int ProgramMain(int argc, const char* const* argv);

}  // namespace morvenda::converter
