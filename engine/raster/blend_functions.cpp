/*
 * Combines one source colour with one destination colour, on bytes from 0 to 255, by the rule of a
 * blend mode. BlendFunctionFor turns a mode into a function pointer, which the caller must test
 * for null before using. The separable modes pass a small integer formula to BlendEach, which
 * applies it to each component alone. Hue, saturation, colour and luminosity go through BlendHsv,
 * which splits both colours with DecomposeRgb, picks each part from one side and joins them with
 * ComposeRgb. Nothing is kept between calls.
 */
#include "engine/raster/blend_functions.h"

#include <cmath>
#include <cstdlib>

namespace morvenda::raster {

namespace {

// Rounded division by 255, used where colours are composed from hue sectors.
inline int Div255Rounded(int v) { return (v + (v >> 8) + 128) >> 8; }

// The separable modes share one loop over the mode's components; each formula
// divides by 255 truncating towards zero, as C++ integer division does.
template <typename Formula>
inline void BlendEach(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                      BitmapMode mode, Formula formula) {
  const int count = ColorComponentCount(mode);
  for (int i = 0; i < count; ++i) {
    // The cast does not clamp, so a formula must itself stay within 0..255. Both inputs are read
    // before the write, which lets result be the destination.
    result[i] = static_cast<uint8_t>(formula(source[i], destination[i]));
  }
}

// Source values below 128 darken and the others lighten. With s = 0 and d = 128 the first branch
// takes off 255 * 127 * 128 / 65025 = 63 and gives 65.
int SoftLight(int s, int d) {
  if (s < 128) return d - (255 - 2 * s) * (255 - d) * d / 65025;
  // The polynomial replaces the square root for dark destinations, where the root rises too
  // steeply. The two meet at the switch: d = 63 gives 126 and d = 64 gives 127.
  const int lifted = d < 64 ? (((16 * d - 3060) * d / 255 + 1020) * d) / 255
                            : static_cast<int>(std::sqrt(255.0 * d));
  return d + (2 * s - 255) * (lifted - d) / 255;
}

enum class Takes { Source, Destination };

// The non-separable modes mix the hue, saturation and value of the two colours.
// A gray colour has no hue or saturation: only luminosity takes the source.
void BlendHsv(const uint8_t* source, const uint8_t* destination, uint8_t* result, BitmapMode mode,
              Takes hue, Takes saturation, Takes value) {
  // This must come before the split below, which reads three bytes where a gray colour has only
  // one.
  if (ColorComponentCount(mode) == 1) {
    result[0] = value == Takes::Source ? source[0] : destination[0];
    return;
  }
  int sh, ss, sv, dh, ds, dv;
  DecomposeRgb(source[0], source[1], source[2], &sh, &ss, &sv);
  DecomposeRgb(destination[0], destination[1], destination[2], &dh, &ds, &dv);
  // ComposeRgb leaves its outputs alone for a hue outside its six sectors, so they start as the
  // destination colour.
  int r = destination[0], g = destination[1], b = destination[2];
  ComposeRgb(hue == Takes::Source ? sh : dh, saturation == Takes::Source ? ss : ds,
             value == Takes::Source ? sv : dv, &r, &g, &b);
  result[0] = static_cast<uint8_t>(r);
  result[1] = static_cast<uint8_t>(g);
  result[2] = static_cast<uint8_t>(b);
}

}  // namespace

void ApplyMultiplyBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                        BitmapMode mode) {
  BlendEach(source, destination, result, mode, [](int s, int d) { return s * d / 255; });
}

void ApplyScreenBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                      BitmapMode mode) {
  // Truncating the product rounds the result up, but it cannot pass 255 because the exact value
  // does not. 128 over 128 gives 256 - 64 = 192.
  BlendEach(source, destination, result, mode, [](int s, int d) { return s + d - s * d / 255; });
}

void ApplyOverlayBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                       BitmapMode mode) {
  // The destination picks the branch: dark ones are multiplied, light ones screened. In the second
  // branch s - 255 is zero or negative, so s = 100 and d = 200 give 255 - 66 = 189.
  BlendEach(source, destination, result, mode, [](int s, int d) {
    return d < 128 ? 2 * s * d / 255 : 255 + 2 * (s - 255) * (255 - d) / 255;
  });
}

void ApplyDarkenBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                      BitmapMode mode) {
  BlendEach(source, destination, result, mode, [](int s, int d) { return s < d ? s : d; });
}

void ApplyLightenBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                       BitmapMode mode) {
  BlendEach(source, destination, result, mode, [](int s, int d) { return s > d ? s : d; });
}

void ApplyColorDodgeBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode) {
  BlendEach(source, destination, result, mode, [](int s, int d) {
    // Avoids dividing by zero; a full source gives 255 even over a destination of 0.
    if (s == 255) return 255;
    const int t = d * 255 / (255 - s);
    return t > 255 ? 255 : t;
  });
}

void ApplyColorBurnBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode) {
  BlendEach(source, destination, result, mode, [](int s, int d) {
    // Avoids dividing by zero; an empty source gives 0 even over a destination of 255. Otherwise s
    // = 128 and d = 200 give t = 109 and the result 146, while s = 50 gives t = 280 and so 0.
    if (s == 0) return 0;
    const int t = (255 - d) * 255 / s;
    return t > 255 ? 0 : 255 - t;
  });
}

void ApplyHardLightBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode) {
  // Overlay with the two colours exchanged: here the source picks the branch.
  BlendEach(source, destination, result, mode, [](int s, int d) {
    return s < 128 ? 2 * s * d / 255 : 255 + 2 * (d - 255) * (255 - s) / 255;
  });
}

void ApplySoftLightBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode) {
  BlendEach(source, destination, result, mode, SoftLight);
}

void ApplyDifferenceBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode) {
  BlendEach(source, destination, result, mode, [](int s, int d) { return std::abs(s - d); });
}

void ApplyExclusionBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                         BitmapMode mode) {
  BlendEach(source, destination, result, mode,
            [](int s, int d) { return s + d - 2 * s * d / 255; });
}

void ApplyHueBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                   BitmapMode mode) {
  BlendHsv(source, destination, result, mode, Takes::Source, Takes::Destination,
           Takes::Destination);
}

void ApplySaturationBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode) {
  BlendHsv(source, destination, result, mode, Takes::Destination, Takes::Source,
           Takes::Destination);
}

void ApplyColorBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                     BitmapMode mode) {
  BlendHsv(source, destination, result, mode, Takes::Source, Takes::Source, Takes::Destination);
}

// Value is the largest component, not a weighted brightness. A source of (10, 250, 10) over (200,
// 100, 50) brings only its 250 and gives (250, 125, 63).
void ApplyLuminosityBlend(const uint8_t* source, const uint8_t* destination, uint8_t* result,
                          BitmapMode mode) {
  BlendHsv(source, destination, result, mode, Takes::Destination, Takes::Destination,
           Takes::Source);
}

// The position is the mode's numeric value, so the order must follow the enum. A new mode also
// needs the array size and the limit in BlendFunctionFor raised.
const BlendFunction BlendFunctionTable[16] = {
    nullptr,
    ApplyMultiplyBlend,
    ApplyScreenBlend,
    ApplyOverlayBlend,
    ApplyDarkenBlend,
    ApplyLightenBlend,
    ApplyColorDodgeBlend,
    ApplyColorBurnBlend,
    ApplyHardLightBlend,
    ApplySoftLightBlend,
    ApplyDifferenceBlend,
    ApplyExclusionBlend,
    ApplyHueBlend,
    ApplySaturationBlend,
    ApplyColorBlend,
    ApplyLuminosityBlend,
};

BlendFunction BlendFunctionFor(content::BlendMode mode) {
  const int index = static_cast<int>(mode);
  if (index < 0 || index > 15) return nullptr;
  return BlendFunctionTable[index];
}

// Sorts the components to find the 60-degree sector, then places the hue inside it by the middle
// component. For (200, 100, 50) that is sector 0, hue 50 * 60 / 150 = 20, saturation 150 * 255 /
// 200 = 191 and value 200.
void DecomposeRgb(int red, int green, int blue, int* hue, int* saturation, int* value) {
  int sector, max, mid, min;
  if (red >= green) {
    if (green >= blue) {
      sector = 0, max = red, mid = green, min = blue;
    } else if (blue >= red) {
      sector = 4, max = blue, mid = red, min = green;
    } else {
      sector = 5, max = red, mid = blue, min = green;
    }
  } else if (red >= blue) {
    sector = 1, max = green, mid = red, min = blue;
  } else if (green >= blue) {
    sector = 2, max = green, mid = blue, min = red;
  } else {
    sector = 3, max = blue, mid = green, min = red;
  }
  *value = max;
  // Grays leave here, so neither division below can meet a zero: max - min and max are both
  // positive.
  if (max == min) {
    *hue = 0;
    *saturation = 0;
    return;
  }
  // The middle component climbs in even sectors and falls in odd ones. In sector 5 it is above
  // min, so the hue stops at 359.
  const int rise = (sector & 1) ? max - mid : mid - min;
  *hue = 60 * sector + rise * 60 / (max - min);
  *saturation = (max - min) * 255 / max;
}

void ComposeRgb(int hue, int saturation, int value, int* red, int* green, int* blue) {
  if (saturation == 0) {
    *red = *green = *blue = value;
    return;
  }
  const int sector = hue / 60;
  const int f = hue % 60;
  // p is the smallest component, q the falling middle one and t the climbing one. Hue 20,
  // saturation 191 and value 200 give p = 50 and t = 100, which restores (200, 100, 50).
  const int p = Div255Rounded((255 - saturation) * value);
  const int q = Div255Rounded((255 - f * saturation / 60) * value);
  const int t = Div255Rounded((255 - (60 - f) * saturation / 60) * value);
  switch (sector) {
    case 0:
      *red = value, *green = t, *blue = p;
      break;
    case 1:
      *red = q, *green = value, *blue = p;
      break;
    case 2:
      *red = p, *green = value, *blue = t;
      break;
    case 3:
      *red = p, *green = q, *blue = value;
      break;
    case 4:
      *red = t, *green = p, *blue = value;
      break;
    case 5:
      *red = value, *green = p, *blue = q;
      break;
    default:
      break;  // no hue of DecomposeRgb reaches here
  }
}

}  // namespace morvenda::raster
