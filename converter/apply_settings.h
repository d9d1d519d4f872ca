// Handing the run's settings to one converter as options of the conversion
// interface.
#pragma once

#include <functional>

#include "converter/conversion_settings.h"
#include "converter/converter_option.h"

namespace morvenda::converter {

// Sets one option on the converter; the options set here take no text.
using OptionSetter = std::function<void(ConverterOption option, int value)>;

// Sets the size, rotation, zoom, resolutions, compression, format, quality,
// grayscale and bit depth, in that order; options at their neutral value are
// left out. The output folder and the multi-page switch are the per-file
// loop's to set.
void ApplySettings(const ConversionSettings& settings, const OptionSetter& setOption);

}  // namespace morvenda::converter
