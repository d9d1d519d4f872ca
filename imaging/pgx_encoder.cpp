// PGX, the JPEG 2000 test format: one 8-bit unsigned gray component.
#include <cstdio>

#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

bool WritePgxFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  char head[64];
  // Two 10-digit sides give at most 32 characters, so the header always fits and length is the
  // full text.
  const int length =
      std::snprintf(head, sizeof(head), "PG ML + 8 %d %d\n", image.Width(), image.Height());
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(head, static_cast<size_t>(length));
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()));
  // The loop stops at the first failed write; Commit then removes the partial file and returns
  // false.
  for (int y = 0; y < image.Height() && file.IsOk(); ++y) {
    GrayRow(image, y, row.data());
    file.Write(row);
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
