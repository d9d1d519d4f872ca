/*
 * Reports messages as text on standard error and waits for no answer. The caption, kind and text
 * are joined first, then WriteErrorLine ends the line and flushes it.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace morvenda::platform {

namespace {

const char* KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::Error:
      return "error";
    case MessageKind::Exclamation:
      return "exclamation";
    case MessageKind::Information:
      return "information";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "information";
}

void WriteErrorLine(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string MessageBoxLine(const std::string& caption, const std::string& text, MessageKind kind) {
  return caption + ": " + KindName(kind) + ": " + text;
}

void ShowMessageBox(const std::string& caption, const std::string& text, MessageKind kind) {
  WriteErrorLine(MessageBoxLine(caption, text, kind));
}

void WriteWarning(const std::string& caption, const std::string& text) {
  WriteErrorLine(caption + ": warning: " + text);
}

}  // namespace morvenda::platform
