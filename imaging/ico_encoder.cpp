// Icon file: one image, a BMP body with an all-zero (opaque) mask.
#include "imaging/bmp_encoder.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

bool WriteIcoFile(const RasterImage& image, const std::string& path) {
  if (!image.IsValid()) return false;
  const int bits = image.BitsPerPixel();
  const int64_t colorBytes = DibRowStride(image.Width(), bits) * image.Height();
  const int64_t maskStride = DibRowStride(image.Width(), 1);
  const int64_t maskBytes = maskStride * image.Height();
  const int64_t bodyBytes =
      40 + 4 * static_cast<int64_t>(image.Palette().size()) + colorBytes + maskBytes;
  // The stored height is doubled (picture and mask) and sizes are 32 bits.
  if (int64_t{image.Height()} * 2 > 0x7FFFFFFF || 22 + bodyBytes > 0x7FFFFFFF) return false;
  std::vector<uint8_t> head;
  PutLe16(head, 0);
  PutLe16(head, 1);  // icon
  PutLe16(head, 1);  // one image
  // One byte per side: 0 stands for 256 and for anything larger, whose real
  // size the BMP header gives.
  head.push_back(image.Width() < 256 ? static_cast<uint8_t>(image.Width()) : 0);
  head.push_back(image.Height() < 256 ? static_cast<uint8_t>(image.Height()) : 0);
  head.push_back(bits < 8 ? static_cast<uint8_t>(1 << bits) : 0);
  head.push_back(0);
  PutLe16(head, 1);
  PutLe16(head, static_cast<uint32_t>(bits));
  PutLe32(head, static_cast<uint32_t>(bodyBytes));
  PutLe32(head, 22);
  AppendInfoHeader(image, image.Height() * 2, static_cast<uint32_t>(colorBytes + maskBytes), false,
                   head);
  AppendDibPalette(image, head);
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(head);
  WriteDibRows(image, file);
  const std::vector<uint8_t> maskRow(static_cast<size_t>(maskStride), 0);
  for (int y = 0; y < image.Height() && file.IsOk(); ++y) file.Write(maskRow);
  return file.Commit();
}

}  // namespace morvenda::imaging
