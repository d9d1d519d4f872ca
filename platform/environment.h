// The process environment, as the runtime's lookup sees it.
#pragma once

#include <optional>
#include <string>

namespace morvenda::platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace morvenda::platform
