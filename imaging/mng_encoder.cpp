// MNG of one frame: MHDR, the PNG chunks of the picture (IHDR, IDAT, IEND),
// MEND.
#include <zlib.h>

#include <cstring>

#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

constexpr uint8_t kMngSignature[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kPngSignatureSize = 8;

void AppendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
  PutBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool WriteMngFile(const RasterImage& image, const std::string& path) {
  std::vector<uint8_t> png;
  // Resolution chunks are left out: the frame holds only what a simple
  // (VLC) MNG allows.
  if (!EncodePng(image, false, png) || png.size() < kPngSignatureSize) return false;
  std::vector<uint8_t> mhdr;
  PutBe32(mhdr, static_cast<uint32_t>(image.Width()));
  PutBe32(mhdr, static_cast<uint32_t>(image.Height()));
  PutBe32(mhdr, 1);  // ticks per second
  PutBe32(mhdr, 1);  // layers
  PutBe32(mhdr, 1);  // frames
  PutBe32(mhdr, 0);  // play time
  PutBe32(mhdr, 1);  // simplicity: profile valid, no further features
  std::vector<uint8_t> bytes(kMngSignature, kMngSignature + sizeof(kMngSignature));
  AppendChunk(bytes, "MHDR", mhdr);
  // The PNG chunks pass unchanged, CRCs included.
  bytes.insert(bytes.end(), png.begin() + kPngSignatureSize, png.end());
  AppendChunk(bytes, "MEND", {});
  return WriteWholeFile(path, bytes);
}

}  // namespace morvenda::imaging
