#include "converter/program_entry.h"

#include <string_view>

namespace morvenda::converter {

int RunProgram(const std::string& commandText, const ProgramServices& services) {
  ConversionSettings settings;
  InitDefaultSettings(settings);
  std::string_view text = commandText;
  TrimSpaces(text);
  if (!ParseCommandLine(text, settings, services.commandLine)) return 0;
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

}  // namespace morvenda::converter
