#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/types.h>

#include <string>

extern char** environ;

namespace morvenda::platform {

bool ShellOpen(const std::string& path) {
  // xdg-open "" only prints its usage text.
  if (path.empty()) return false;
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  // The path goes over as one argument: no shell ever sees it, so blanks and
  // quotes in folder names are harmless. The desktop program outlives us;
  // its exit status is of no interest, so the child is not waited for.
  return posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}

}  // namespace morvenda::platform
