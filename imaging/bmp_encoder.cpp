// BMP and the BMP body of an icon: palette (when any), rows bottom-up.
#include "imaging/bmp_encoder.h"

#include "imaging/dib_image.h"
#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

// Rounds the row's bits up to whole 32-bit words, in 64-bit arithmetic so a wide image cannot
// overflow. Five pixels at 24 bits are 120 bits, hence 4 words or 16 bytes, the last one padding.
int64_t DibRowStride(int width, int bits) { return (int64_t{width} * bits + 31) / 32 * 4; }

void AppendDibPalette(const RasterImage& image, std::vector<uint8_t>& out) {
  for (const RgbColor& c : image.Palette()) {
    // Entries are stored blue, green, red, then a reserved zero byte.
    out.push_back(c[2]);
    out.push_back(c[1]);
    out.push_back(c[0]);
    out.push_back(0);
  }
}

void AppendInfoHeader(const RasterImage& image, int32_t heightField, uint32_t imageBytes,
                      bool withResolution, std::vector<uint8_t>& out) {
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(image.Width()));
  PutLe32(out, static_cast<uint32_t>(heightField));
  PutLe16(out, 1);
  PutLe16(out, static_cast<uint32_t>(image.BitsPerPixel()));
  // Zero compression: the rows follow as plain pixels.
  PutLe32(out, 0);
  PutLe32(out, imageBytes);
  PutLe32(out, withResolution ? static_cast<uint32_t>(PixelsPerMetre(image.XDpi())) : 0);
  PutLe32(out, withResolution ? static_cast<uint32_t>(PixelsPerMetre(image.YDpi())) : 0);
  PutLe32(out, static_cast<uint32_t>(image.Palette().size()));
  PutLe32(out, 0);
}

void WriteDibRows(const RasterImage& image, OutputFile& file) {
  const int bits = image.BitsPerPixel();
  std::vector<uint8_t> row(static_cast<size_t>(DibRowStride(image.Width(), bits)), 0);
  // Starts at the last image row because the file runs bottom-up, and stops early once the file
  // has failed.
  for (int y = image.Height() - 1; y >= 0 && file.IsOk(); --y) {
    if (bits == 24) {
      ColorRow(image, y, row.data());
      for (size_t x = 0; x < static_cast<size_t>(image.Width()); ++x) {
        std::swap(row[3 * x], row[3 * x + 2]);
      }
    } else {
      PackIndexRow(image, y, bits, row.data());
    }
    file.Write(row);
  }
}

bool WriteBmpFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  const int64_t rowsBytes = DibRowStride(image.Width(), image.BitsPerPixel()) * image.Height();
  // The pixels start after the 14-byte file header, the 40-byte information header and the
  // palette: 62 bytes in with two palette entries.
  const int64_t offset = 14 + 40 + 4 * static_cast<int64_t>(image.Palette().size());
  // Every size and offset of a BMP file is 32 bits.
  if (offset + rowsBytes > int64_t{0xFFFFFFFF}) return false;
  std::vector<uint8_t> head = {'B', 'M'};
  PutLe32(head, static_cast<uint32_t>(offset + rowsBytes));
  PutLe32(head, 0);
  PutLe32(head, static_cast<uint32_t>(offset));
  // A positive height tells readers that the rows run bottom-up, so it must agree with the order
  // in WriteDibRows.
  AppendInfoHeader(image, image.Height(), static_cast<uint32_t>(rowsBytes), true, head);
  AppendDibPalette(image, head);
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(head);
  WriteDibRows(image, file);
  // Failed writes are not checked one by one above; the caller learns the outcome from Commit.
  return file.Commit();
}

}  // namespace morvenda::imaging
