// Portable anymap: binary gray (P5) for gray pictures, binary colour (P6)
// for everything else.
#include <cstdio>

#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

bool WritePnmFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  const bool gray = image.IsGrayRamp();
  char head[64];
  const int length = std::snprintf(head, sizeof(head), "%s\n%d %d\n255\n", gray ? "P5" : "P6",
                                   image.Width(), image.Height());
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(head, static_cast<size_t>(length));
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 3);
  for (int y = 0; y < image.Height() && file.IsOk(); ++y) {
    if (gray) {
      file.Write(image.Row(y), image.RowBytes());
    } else {
      ColorRow(image, y, row.data());
      file.Write(row);
    }
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
