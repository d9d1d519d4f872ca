#include "platform/help_page.h"

#include "platform/environment.h"
#include "platform/shell_open.h"

namespace morvenda::platform {

namespace {

bool IsSetAndNotEmpty(const char* name) {
  const std::optional<std::string> value = EnvironmentValue(name);
  return value && !value->empty();
}

}  // namespace

bool HasDesktop() { return IsSetAndNotEmpty("DISPLAY") || IsSetAndNotEmpty("WAYLAND_DISPLAY"); }

bool ShowHelpPage(const std::string& path, std::string_view usage, std::FILE* out) {
  // Without a display xdg-open has nowhere to show the page, and the user
  // would learn nothing at all.
  if (HasDesktop() && ShellOpen(path)) return true;
  std::string text(usage);
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "Help file: " + path + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return false;
}

}  // namespace morvenda::platform
