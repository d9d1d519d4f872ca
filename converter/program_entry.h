// The start of the program: defaults, the command line, the run, and the
// output folder opened at the end when asked for.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
// text shows the help file and gives 0 with nothing else done; so does a text
// that asks for the help (-?) and names no input.
int RunProgram(const std::string& commandText, const ProgramServices& services);
// The same over the program's arguments, each one word as given.
int RunProgram(const std::vector<std::string>& arguments, const ProgramServices& services);

// The process's main: hands argv's words to the parser as they are (they are
// never joined into one text and split again) and runs them with the real
// services (RunConversions, the platform's shell and help page).
int ProgramMain(int argc, const char* const* argv);

}  // namespace morvenda::converter
