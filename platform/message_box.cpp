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
  return "information";
}

}  // namespace

std::string MessageBoxLine(const std::string& caption, const std::string& text, MessageKind kind) {
  return caption + ": " + KindName(kind) + ": " + text;
}

void ShowMessageBox(const std::string& caption, const std::string& text, MessageKind kind) {
  std::string line = MessageBoxLine(caption, text, kind) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace morvenda::platform
