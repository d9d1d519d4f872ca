// Messages for the user. There is no window: a message box is one line on
// standard error holding its caption, kind and text.
#pragma once

#include <string>

namespace morvenda::platform {

enum class MessageKind { Error, Exclamation, Information };

// "caption: kind: text", kind being "error", "exclamation" or "information".
std::string MessageBoxLine(const std::string& caption, const std::string& text, MessageKind kind);

// Writes MessageBoxLine and a newline to standard error.
void ShowMessageBox(const std::string& caption, const std::string& text, MessageKind kind);

// A note the run goes on from, never a box to wait on: "caption: warning:
// text" and a newline on standard error.
void WriteWarning(const std::string& caption, const std::string& text);

}  // namespace morvenda::platform
