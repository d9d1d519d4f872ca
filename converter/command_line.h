// The command-line parser: a text of words, options of a dash and one
// case-sensitive letter, and values that are a word or a double-quoted text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion_settings.h"
#include "converter/output_format.h"

namespace morvenda::converter {

// What the parser reaches outside itself: the build's variant, the shell and
// the help. Tests replace them.
struct CommandLineServices {
  int outputVariant = OutputVariant;
  // Opens a file or folder with the desktop's default program.
  std::function<void(const std::string& path)> openInShell;
  // Shows the help file: on the desktop, or as the usage text on a terminal.
  std::function<void(const std::string& path)> showHelp;
};

// The services of the real program: OutputVariant, the platform's shell, and
// the platform's help page with CommandLineUsage() as its terminal text.
CommandLineServices DefaultCommandLineServices();

// Fills settings from the text. An empty text (or one of blanks) shows
// settings.helpFilePath and gives false; nothing else happens then.
// Otherwise gives true. Bad options are skipped without a message.
bool ParseCommandLine(std::string_view text, ConversionSettings& settings,
                      const CommandLineServices& services);
// The same over the program's arguments, one word each, as the system hands
// them over: a word is never split, so a value that holds blanks or double
// quotes arrives whole, and a quote is an ordinary character. No words at all
// show the help and give false.
bool ParseCommandLine(const std::vector<std::string>& arguments, ConversionSettings& settings,
                      const CommandLineServices& services);

// The usage line and the option table as plain text, for a terminal.
std::string_view CommandLineUsage();

// The tokenizer's steps, on a working text that they eat from the front.

// Removes leading and trailing blanks (character 32 only; tabs stay).
void TrimSpaces(std::string_view& text);
// True when the text now starts with an option's dash. Otherwise a lone "-"
// is emptied, or the first word and the blanks after it are removed.
bool SkipToNextOption(std::string_view& text);
// With the option letter at the front: true when the letter stands alone
// (and it is removed); a word such as "vx" is dropped and gives false.
bool TakeBareOption(std::string_view& text);
// With the option letter at the front: true when a value follows and was cut
// off into value. A glued value ("x300") drops the word; a missing value or
// one that starts with a dash leaves the next option in place.
bool TakeOptionValue(std::string_view& text, std::string& value);

// The integer reading of a value: leading white space, an optional sign, the
// digits up to the first other character; no digits give 0. Values beyond
// the int range saturate.
int ReadInteger(std::string_view text);

// The -b value as the variant stores it.
int FilterBitDepth(int value, int outputVariant);
// Keywords of -c and -t, compared without regard to (ASCII) case.
CompressionCode CompressionFromKeyword(std::string_view keyword);
OutputFormat FormatFromKeyword(std::string_view keyword);

}  // namespace morvenda::converter
