// Showing the program's help: the desktop's browser where there is a
// desktop, plain text on the terminal everywhere else.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace morvenda::platform {

// True when a graphical session is there to show a page: DISPLAY or
// WAYLAND_DISPLAY is set and not empty.
bool HasDesktop();

// Asks the desktop to open the help file at path (ShellOpen) when there is a
// desktop. Without one, or when xdg-open cannot be started, writes usage and
// a line naming path to out, so that a run on a server or in a container
// still tells the user how to call the program. True when the desktop was
// asked.
bool ShowHelpPage(const std::string& path, std::string_view usage, std::FILE* out = stdout);

}  // namespace morvenda::platform
