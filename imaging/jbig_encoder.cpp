// JBIG (one bi-level image in one resolution layer) through JBIG-KIT, whose
// 1 bits are black.
// JBIG-KIT's header has no C++ linkage block of its own.
extern "C" {
#include <jbig.h>
}

#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

void WriteToFile(unsigned char* data, size_t size, void* sink) {
  static_cast<OutputFile*>(sink)->Write(data, size);
}

}  // namespace

bool WriteJbigFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  const size_t width = static_cast<size_t>(image.Width());
  const size_t rowBytes = (width + 7) / 8;
  std::vector<uint8_t> plane(rowBytes * image.Height(), 0);
  std::vector<uint8_t> dark(width);
  for (int y = 0; y < image.Height(); ++y) {
    DarkRow(image, y, dark.data());
    uint8_t* row = plane.data() + rowBytes * y;
    for (size_t x = 0; x < width; ++x) {
      if (dark[x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  OutputFile file;
  if (!file.Open(path)) return false;
  jbg_enc_state state;
  unsigned char* planes[1] = {plane.data()};
  jbg_enc_init(&state, static_cast<unsigned long>(image.Width()),
               static_cast<unsigned long>(image.Height()), 1, planes, WriteToFile, &file);
  jbg_enc_out(&state);
  jbg_enc_free(&state);
  return file.Commit();
}

}  // namespace morvenda::imaging
