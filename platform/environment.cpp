/*
 * Copies getenv's result, so a variable set to empty stays distinct from an unset one.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace morvenda::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace morvenda::platform
