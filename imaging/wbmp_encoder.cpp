// Wireless bitmap (type 0): one bit per pixel, 1 for white.
#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

// Seven bits per byte, high groups first, the continuation bit on all but
// the last.
void AppendMultiByte(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = value & 0x7F;
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

}  // namespace

bool WriteWbmpFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  std::vector<uint8_t> head = {0, 0};
  AppendMultiByte(head, static_cast<uint32_t>(image.Width()));
  AppendMultiByte(head, static_cast<uint32_t>(image.Height()));
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(head);
  const size_t width = static_cast<size_t>(image.Width());
  std::vector<uint8_t> dark(width);
  std::vector<uint8_t> row((width + 7) / 8);
  for (int y = 0; y < image.Height() && file.IsOk(); ++y) {
    DarkRow(image, y, dark.data());
    std::fill(row.begin(), row.end(), 0);
    for (size_t x = 0; x < width; ++x) {
      if (!dark[x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    file.Write(row);
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
