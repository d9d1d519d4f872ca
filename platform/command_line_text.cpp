#include "platform/command_line_text.h"

namespace morvenda::platform {

std::string CommandLineText(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    std::string argument = argv[i];
    if (!text.empty()) text += ' ';
    // The parser splits words at blanks; quotes keep a value with blanks
    // whole, and keep an empty value from letting the next word take its place.
    if (argument.empty() || argument.find(' ') != std::string::npos) {
      text += '"' + argument + '"';
    } else {
      text += argument;
    }
  }
  return text;
}

}  // namespace morvenda::platform
