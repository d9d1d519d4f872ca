/*
 * Runs command lines through popen and collects what they print; DecodeToRgb and Identify build
 * ImageMagick commands on top of that, with their arguments quoted by ShellQuote.
 */
#include "tests/support/image_tools.h"

#include <cstdio>

namespace morvenda::testing {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
      // added and the word opened again: a'b becomes 'a'\''b'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string CommandOutput(const std::string& commandLine) {
  std::string output;
  std::FILE* pipe = popen((commandLine + " 2>/dev/null").c_str(), "r");
  if (!pipe) return output;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

std::vector<uint8_t> DecodeToRgb(const std::string& spec) {
  // The suffix [0] picks the first frame, so a file of several pages gives the samples of one.
  const std::string bytes =
      CommandOutput("convert " + ShellQuote(spec + "[0]") + " -auto-orient -depth 8 rgb:-");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string Identify(const std::string& spec, const std::string& format) {
  return CommandOutput("identify -format " + ShellQuote(format) + " " + ShellQuote(spec + "[0]"));
}

}  // namespace morvenda::testing
