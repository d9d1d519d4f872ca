// Global settings of the engine, shared by every engine object through
// ActiveEngineSettings. (Placeholder until the full settings object lands.)
#pragma once

namespace morvenda::document {

class EngineSettings {
 public:
  bool SuppressMessages() const { return suppressMessages_; }

 private:
  bool suppressMessages_ = true;
};

// The one process-wide settings object, or null when none exists.
extern EngineSettings* ActiveEngineSettings;

}  // namespace morvenda::document
