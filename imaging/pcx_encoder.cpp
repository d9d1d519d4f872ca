// PCX (version 5, run-length coded) and DCX, its multi-page container, here
// with one page.
#include <algorithm>

#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

constexpr uint32_t kDcxMagic = 987654321;

// Runs of up to 63 equal bytes; a lone byte below 0xC0 stands for itself.
void AppendRunLength(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < size) {
    size_t run = 1;
    while (i + run < size && run < 63 && data[i + run] == data[i]) ++run;
    if (run > 1 || data[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(data[i]);
    i += run;
  }
}

// The PCX image: 128-byte header, coded rows, and for 256 colours the 0x0C
// trailer with the palette.
bool EncodePcx(const RasterImage& image, std::vector<uint8_t>& out) {
  if (!image.IsValid()) return false;
  const int bits = image.BitsPerPixel();
  // 16 colours are four planes of one bit; colour is three planes of 8 bits.
  const int planes = bits == 24 ? 3 : bits == 4 ? 4 : 1;
  const int planeBits = bits == 24 ? 8 : bits == 4 ? 1 : bits;
  int64_t lineBytes = (int64_t{image.Width()} * planeBits + 7) / 8;
  lineBytes += lineBytes & 1;  // an even count per plane line
  // Window corners and bytes per line are 16-bit fields.
  if (image.Width() - 1 > 0xFFFF || image.Height() - 1 > 0xFFFF || lineBytes > 0xFFFF) {
    return false;
  }
  out.clear();
  out.push_back(0x0A);
  out.push_back(5);
  out.push_back(1);
  out.push_back(static_cast<uint8_t>(planeBits));
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, static_cast<uint32_t>(image.Width() - 1));
  PutLe16(out, static_cast<uint32_t>(image.Height() - 1));
  PutLe16(out, static_cast<uint32_t>(std::clamp(image.XDpi(), 0, 0xFFFF)));
  PutLe16(out, static_cast<uint32_t>(std::clamp(image.YDpi(), 0, 0xFFFF)));
  // Readers take a one-bit PCX's set bits as ink whatever the header says, so
  // one-bit rows are stored that way and the header palette agrees.
  const std::vector<RgbColor> bilevel = {RgbColor{255, 255, 255}, RgbColor{0, 0, 0}};
  const std::vector<RgbColor>& headerColors = bits == 1 ? bilevel : image.Palette();
  for (int i = 0; i < 16; ++i) {
    const bool inHeader = bits <= 4 && static_cast<size_t>(i) < headerColors.size();
    const RgbColor c = inHeader ? headerColors[i] : RgbColor{0, 0, 0};
    out.insert(out.end(), c.begin(), c.end());
  }
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(planes));
  PutLe16(out, static_cast<uint32_t>(lineBytes));
  PutLe16(out, image.IsGrayRamp() ? 2 : 1);
  PutLe16(out, 0);
  PutLe16(out, 0);
  out.resize(128, 0);

  const size_t width = static_cast<size_t>(image.Width());
  std::vector<uint8_t> pixels(width * 3);
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  std::vector<uint8_t> dark(width);
  for (int y = 0; y < image.Height(); ++y) {
    if (bits == 24) ColorRow(image, y, pixels.data());
    const uint8_t* row = image.Row(y);
    for (int plane = 0; plane < planes; ++plane) {
      std::fill(line.begin(), line.end(), 0);
      if (bits == 24) {
        for (size_t x = 0; x < width; ++x) line[x] = pixels[3 * x + plane];
      } else if (bits == 4) {
        for (size_t x = 0; x < width; ++x) {
          if ((row[x] >> plane) & 1) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      } else if (bits == 1) {
        DarkRow(image, y, dark.data());
        for (size_t x = 0; x < width; ++x) {
          if (dark[x]) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      } else {
        PackIndexRow(image, y, bits, line.data());
      }
      AppendRunLength(line.data(), line.size(), out);
    }
  }
  if (bits == 8) {
    out.push_back(0x0C);
    for (const RgbColor& c : image.Palette()) out.insert(out.end(), c.begin(), c.end());
  }
  return true;
}

}  // namespace

bool WritePcxFile(const RasterImage& image, const std::string& path) {
  std::vector<uint8_t> bytes;
  return EncodePcx(image, bytes) && WriteWholeFile(path, bytes);
}

bool WriteDcxFile(const RasterImage& image, const std::string& path) {
  std::vector<uint8_t> pcx;
  if (!EncodePcx(image, pcx)) return false;
  // The page table: the magic number, one page offset, and 0 to end it.
  std::vector<uint8_t> bytes;
  PutLe32(bytes, kDcxMagic);
  PutLe32(bytes, 12);
  PutLe32(bytes, 0);
  bytes.insert(bytes.end(), pcx.begin(), pcx.end());
  return WriteWholeFile(path, bytes);
}

}  // namespace morvenda::imaging
