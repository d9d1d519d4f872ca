// Rendered-page stand-ins for the writer tests: complete in-memory BMP images
// made through the renderer's own bitmap, with known pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace morvenda::testing {

using Rgb = std::array<uint8_t, 3>;

// A colour that differs for every pixel of a small picture.
Rgb PatternColor(int x, int y);

// The BMP image (file header, information header, bottom-up 24-bit rows at
// the 4-byte stride) of a page whose pixel (x, y), y from the top, is
// color(x, y).
std::vector<uint8_t> MakePageImage(int width, int height,
                                   const std::function<Rgb(int, int)>& color = PatternColor);

}  // namespace morvenda::testing
