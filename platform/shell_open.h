// Opening a file or folder with the desktop's default program.
#pragma once

#include <string>

namespace morvenda::platform {

// Starts xdg-open (found on PATH) with path as its one argument, directly and
// never through a shell, and does not wait for it. Gives false without doing
// anything when path is empty, and false when xdg-open cannot be started.
bool ShellOpen(const std::string& path);

}  // namespace morvenda::platform
