#include "engine/document/engine_settings.h"

namespace morvenda::document {

EngineSettings* ActiveEngineSettings = nullptr;

}  // namespace morvenda::document
