/*
 * Walks the argument array from index 1, past the program name, and copies each non-null entry.
 */
#include "platform/command_line_words.h"

namespace morvenda::platform {

std::vector<std::string> CommandLineWords(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    if (argv[i]) words.emplace_back(argv[i]);
  }
  return words;
}

}  // namespace morvenda::platform
