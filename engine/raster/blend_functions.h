// Blend functions of the transparency model on device colour bytes: the pixel
// pipeline calls one per painted pixel when the blend mode is not Normal.
#pragma once

#include <cstdint>

#include "engine/content/blend_mode.h"
#include "engine/raster/raster_bitmap.h"

namespace morvenda::raster {

// (source, destination, result, mode): one gray byte in the gray modes, red,
// green, blue in the colour modes. The result may be the destination itself.
using BlendFunction = void (*)(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                               BitmapMode mode);

void ApplyMultiplyBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                        BitmapMode mode);
void ApplyScreenBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                      BitmapMode mode);
void ApplyOverlayBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                       BitmapMode mode);
void ApplyDarkenBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                      BitmapMode mode);
void ApplyLightenBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                       BitmapMode mode);
void ApplyColorDodgeBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode);
void ApplyColorBurnBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode);
void ApplyHardLightBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode);
void ApplySoftLightBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode);
void ApplyDifferenceBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode);
void ApplyExclusionBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode);
void ApplyHueBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                   BitmapMode mode);
void ApplySaturationBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode);
void ApplyColorBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                     BitmapMode mode);
void ApplyLuminosityBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode);

// Indexed by BlendMode; entry 0 (Normal) is null: the source is used as is.
extern const BlendFunction BlendFunctionTable[16];

// The table entry of a mode; null for Normal and for a value outside 0..15.
BlendFunction BlendFunctionFor(content::BlendMode mode);

// Hue 0..359, saturation and value 0..255, all integer.
void DecomposeRgb(int red, int green, int blue, int* hue, int* saturation, int* value);
// Inverse of DecomposeRgb; a hue of 360 or more writes nothing.
void ComposeRgb(int hue, int saturation, int value, int* red, int* green, int* blue);

}  // namespace morvenda::raster
