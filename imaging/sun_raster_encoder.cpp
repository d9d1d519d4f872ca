// Sun raster, standard type: 24-bit blue-green-red, or 8-bit indices with an
// RGB colour map (gray pictures get a gray map). Rows are padded to 16 bits.
#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {
constexpr uint32_t kSunMagic = 0x59A66A95;
constexpr uint32_t kStandardType = 1;
constexpr uint32_t kEqualRgbMap = 1;
}  // namespace

bool WriteSunRasterFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  const bool color = image.BitsPerPixel() == 24;
  int64_t rowBytes = int64_t{image.Width()} * (color ? 3 : 1);
  rowBytes += rowBytes & 1;
  const int64_t length = rowBytes * image.Height();
  const size_t mapEntries = color ? 0 : image.Palette().size();
  // The data length is a 32-bit field.
  if (length > int64_t{0xFFFFFFFF}) return false;
  std::vector<uint8_t> head;
  PutBe32(head, kSunMagic);
  PutBe32(head, static_cast<uint32_t>(image.Width()));
  PutBe32(head, static_cast<uint32_t>(image.Height()));
  PutBe32(head, color ? 24 : 8);
  PutBe32(head, static_cast<uint32_t>(length));
  PutBe32(head, kStandardType);
  PutBe32(head, color ? 0 : kEqualRgbMap);
  PutBe32(head, static_cast<uint32_t>(mapEntries * 3));
  for (int channel = 0; channel < 3; ++channel) {
    for (size_t i = 0; i < mapEntries; ++i) head.push_back(image.Palette()[i][channel]);
  }
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(head);
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
  const size_t width = static_cast<size_t>(image.Width());
  for (int y = 0; y < image.Height() && file.IsOk(); ++y) {
    if (color) {
      ColorRow(image, y, row.data());
      for (size_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    } else {
      std::copy(image.Row(y), image.Row(y) + width, row.begin());
    }
    file.Write(row);
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
