// Targa: uncompressed, bottom-left origin; colour-mapped, gray or true colour.
#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

bool WriteTgaFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  // Width and height are 16-bit fields.
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) return false;
  const bool gray = image.IsGrayRamp();
  const bool mapped = image.BitsPerPixel() != 24 && !gray;
  std::vector<uint8_t> head;
  head.push_back(0);                          // no identification field
  head.push_back(mapped ? 1 : 0);             // colour map present
  head.push_back(mapped ? 1 : gray ? 3 : 2);  // colour-mapped, gray, true colour
  PutLe16(head, 0);
  PutLe16(head, mapped ? static_cast<uint32_t>(image.Palette().size()) : 0);
  head.push_back(mapped ? 24 : 0);
  PutLe16(head, 0);
  PutLe16(head, 0);
  PutLe16(head, static_cast<uint32_t>(image.Width()));
  PutLe16(head, static_cast<uint32_t>(image.Height()));
  head.push_back(image.BitsPerPixel() == 24 ? 24 : 8);
  head.push_back(0);  // origin bottom left, no alpha
  if (mapped) {
    for (const RgbColor& c : image.Palette()) {
      head.push_back(c[2]);
      head.push_back(c[1]);
      head.push_back(c[0]);
    }
  }
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(head);
  const size_t width = static_cast<size_t>(image.Width());
  std::vector<uint8_t> row(width * 3);
  for (int y = image.Height() - 1; y >= 0 && file.IsOk(); --y) {
    if (image.BitsPerPixel() == 24) {
      ColorRow(image, y, row.data());
      for (size_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
      file.Write(row.data(), width * 3);
    } else {
      file.Write(image.Row(y), width);
    }
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
