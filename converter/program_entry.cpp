#include "converter/program_entry.h"

#include <string_view>

namespace morvenda::converter {

namespace {

// The run after a command line that was not empty. helpShown: the line asked
// for the help (-?); with no input besides, that was all it asked for.
int RunWithSettings(const ConversionSettings& settings, bool helpShown,
                    const ProgramServices& services) {
  if (helpShown && settings.inputTexts.empty()) return 0;
  RunOutcome outcome =
      services.runConversions ? services.runConversions(settings) : RunOutcome::NothingDone;
  // The run checks its own copy of the folder; the shell gets the same text
  // that the check made of it, with its trailing '/'. There is nothing to
  // open without a folder.
  if (outcome != RunOutcome::NothingDone && settings.openFolderAtEnd &&
      !settings.outputFolder.empty() && services.commandLine.openInShell) {
    std::string folder = settings.outputFolder;
    if (folder.back() != '/') folder += '/';
    services.commandLine.openInShell(folder);
  }
  return static_cast<int>(outcome);
}

// The parser's services, with a note of whether the help was shown.
CommandLineServices NotingHelp(const CommandLineServices& services, bool* helpShown) {
  CommandLineServices noting = services;
  noting.showHelp = [&services, helpShown](const std::string& path) {
    *helpShown = true;
    if (services.showHelp) services.showHelp(path);
  };
  return noting;
}

}  // namespace

int RunProgram(const std::string& commandText, const ProgramServices& services) {
  ConversionSettings settings;
  InitDefaultSettings(settings);
  std::string_view text = commandText;
  TrimSpaces(text);
  bool helpShown = false;
  if (!ParseCommandLine(text, settings, NotingHelp(services.commandLine, &helpShown))) return 0;
  return RunWithSettings(settings, helpShown, services);
}

int RunProgram(const std::vector<std::string>& arguments, const ProgramServices& services) {
  ConversionSettings settings;
  InitDefaultSettings(settings);
  bool helpShown = false;
  if (!ParseCommandLine(arguments, settings, NotingHelp(services.commandLine, &helpShown))) {
    return 0;
  }
  return RunWithSettings(settings, helpShown, services);
}

}  // namespace morvenda::converter
