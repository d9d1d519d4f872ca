// The program's command line as one text, the form its option parser reads.
#pragma once

#include <string>

namespace morvenda::platform {

// argv[1] to argv[argc - 1] joined by single blanks. An argument that holds a
// blank, or is empty, is wrapped in double quotes so that it stays one value.
// Double quotes inside an argument pass unchanged.
std::string CommandLineText(int argc, const char* const* argv);

}  // namespace morvenda::platform
