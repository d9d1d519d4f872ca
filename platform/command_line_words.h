// The program's command line as the system hands it over: one word per
// argument.
#pragma once

#include <string>
#include <vector>

namespace morvenda::platform {

// argv[1] to argv[argc - 1], each word exactly as given (blanks, quotes and
// empty words included); null entries are left out. The words are never
// joined into one text: no later split can cut a value apart.
std::vector<std::string> CommandLineWords(int argc, const char* const* argv);

}  // namespace morvenda::platform
