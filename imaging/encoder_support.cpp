/*
 * Converts one picture row at a time into the layout an encoder needs, in a buffer the caller
 * provides. DarkRow builds on GrayRow, which builds on GrayLevel.
 */
#include "imaging/encoder_support.h"

#include <cstring>

namespace morvenda::imaging {

void PackIndexRow(const RasterImage& image, int y, int bits, uint8_t* out) {
  const uint8_t* in = image.Row(y);
  const int width = image.Width();
  if (bits == 8) {
    std::memcpy(out, in, static_cast<size_t>(width));
    return;
  }
  // Rounds up to whole bytes and clears them, because the loop only sets bits with OR.
  const size_t bytes = (static_cast<size_t>(width) * bits + 7) / 8;
  std::memset(out, 0, bytes);
  const int perByte = 8 / bits;
  const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
  for (int x = 0; x < width; ++x) {
    // At 4 bits, pixel 0 shifts by 4 and pixel 1 by 0.
    const int shift = 8 - bits * (x % perByte + 1);
    out[x / perByte] |= static_cast<uint8_t>((in[x] & mask) << shift);
  }
}

void ColorRow(const RasterImage& image, int y, uint8_t* out) {
  const uint8_t* in = image.Row(y);
  const int width = image.Width();
  if (image.BitsPerPixel() == 24) {
    std::memcpy(out, in, static_cast<size_t>(width) * 3);
    return;
  }
  const std::vector<RgbColor>& palette = image.Palette();
  for (int x = 0; x < width; ++x, out += 3) std::memcpy(out, palette[in[x]].data(), 3);
}

void GrayRow(const RasterImage& image, int y, uint8_t* out) {
  const uint8_t* in = image.Row(y);
  const int width = image.Width();
  if (image.IsGrayRamp()) {
    std::memcpy(out, in, static_cast<size_t>(width));
    return;
  }
  if (image.BitsPerPixel() == 24) {
    for (int x = 0; x < width; ++x, in += 3) out[x] = GrayLevel(RgbColor{in[0], in[1], in[2]});
    return;
  }
  // Each palette colour is converted once, not once per pixel; 256 entries cover any index byte.
  uint8_t table[256] = {};
  for (size_t i = 0; i < image.Palette().size(); ++i) table[i] = GrayLevel(image.Palette()[i]);
  for (int x = 0; x < width; ++x) out[x] = table[in[x]];
}

void DarkRow(const RasterImage& image, int y, uint8_t* out) {
  // Thresholds the gray row in place: 127 becomes 1, 128 becomes 0.
  GrayRow(image, y, out);
  for (int x = 0; x < image.Width(); ++x) out[x] = out[x] < 128 ? 1 : 0;
}

}  // namespace morvenda::imaging
