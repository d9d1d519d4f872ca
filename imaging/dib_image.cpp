/*
 * Checks an uncompressed 24-bit bitmap, keeps a normalized header beside its rows, and lets
 * callers turn, read and draw it. Both loaders fill a local image through AdoptHeader and move it
 * into place at the end, so a failed load leaves the old picture alone. The other methods reach
 * the rows through bits_, whether they are borrowed or sit in ownedBits_. Width, height, stride,
 * bits_ and header_ describe the same rows and must change together, as they do at the end of
 * RotateFree.
 */
#include "imaging/dib_image.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imaging/free_rotation.h"

namespace morvenda::imaging {

namespace {

// Fields are put together byte by byte, lowest first, so neither alignment nor the host's byte
// order matters.
uint32_t GetU16(const uint8_t* at) { return at[0] | (uint32_t{at[1]} << 8); }
uint32_t GetU32(const uint8_t* at) {
  return at[0] | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}
int32_t GetI32(const uint8_t* at) { return static_cast<int32_t>(GetU32(at)); }
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Information header fields.
constexpr size_t kWidthAt = 4;
constexpr size_t kHeightAt = 8;
// Planes and bit count are two-byte fields, hence GetU16 for both.
constexpr size_t kPlanesAt = 12;
constexpr size_t kBitCountAt = 14;
constexpr size_t kCompressionAt = 16;
constexpr size_t kSizeImageAt = 20;
constexpr size_t kXPelsAt = 24;
constexpr size_t kYPelsAt = 28;
constexpr size_t kClrUsedAt = 32;
constexpr size_t kClrImportantAt = 36;

// Rounds a row of 24-bit pixels up to whole 32-bit words: 5 pixels are 120 bits, (120 + 31) / 32 =
// 4 words, so 16 bytes.
int64_t Stride24(int64_t width) { return (width * 24 + 31) / 32 * 4; }

// Lets unique_ptr close the file on every return path of LoadBmpFile; it is not called for a null
// pointer.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int32_t PixelsPerMetre(int dpi) {
  // A metre has 39.37 inches; adding 0.5 before floor rounds to nearest, so 96 dpi is 3779.53 and
  // becomes 3780.
  return static_cast<int32_t>(std::floor(dpi * 39.37007874015748 + 0.5));
}

bool DibImage::AdoptHeader(const uint8_t* header, uint64_t available, uint64_t& rowsOffset,
                           uint64_t& rowsBytes) {
  // Only the first 40 bytes are read here. available is the length of the whole data, which in
  // LoadBmpFile may exceed the buffer behind header.
  if (available < kInfoHeaderSize) return false;
  const uint32_t headerBytes = GetU32(header);
  const int32_t width = GetI32(header + kWidthAt);
  const int32_t height = GetI32(header + kHeightAt);
  const uint32_t colorsUsed = GetU32(header + kClrUsedAt);
  // Top-down rows (negative height) and packed formats are not made here.
  if (headerBytes < kInfoHeaderSize || width <= 0 || height <= 0 ||
      GetU16(header + kPlanesAt) != 1 || GetU16(header + kBitCountAt) != 24 ||
      GetU32(header + kCompressionAt) != 0 || colorsUsed > 256) {
    return false;
  }
  const int64_t stride = Stride24(width);
  const int64_t bytes = stride * height;
  if (bytes > kMaxBitsBytes) return false;
  // A 24-bit image may carry an optional colour table; the rows follow it.
  const uint64_t offset = uint64_t{headerBytes} + 4 * uint64_t{colorsUsed};
  // The first test keeps available - offset from wrapping below zero. A 2 x 2 picture with a
  // 40-byte header has a stride of 8 and 16 bytes of rows, so it needs 56 bytes.
  if (offset > available || static_cast<uint64_t>(bytes) > available - offset) return false;
  std::memcpy(header_.data(), header, kInfoHeaderSize);
  // The copy must describe what View hands out, 40 bytes with no colour table, so a longer
  // header's size and the colour counts are overwritten.
  PutU32(header_.data(), kInfoHeaderSize);
  PutU32(header_.data() + kSizeImageAt, static_cast<uint32_t>(bytes));
  PutU32(header_.data() + kClrUsedAt, 0);
  PutU32(header_.data() + kClrImportantAt, 0);
  width_ = width;
  height_ = height;
  stride_ = static_cast<size_t>(stride);
  rowsOffset = offset;
  rowsBytes = static_cast<uint64_t>(bytes);
  return true;
}

bool DibImage::CreateFromDib(const uint8_t* dib, size_t size) {
  DibImage made;
  uint64_t rowsOffset = 0;
  uint64_t rowsBytes = 0;
  if (!dib || !made.AdoptHeader(dib, size, rowsOffset, rowsBytes)) return false;
  made.bits_ = dib + rowsOffset;
  made.bitsSize_ = static_cast<size_t>(rowsBytes);
  *this = std::move(made);
  return true;
}

bool DibImage::LoadBmpFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file || fseeko(file.get(), 0, SEEK_END) != 0) return false;
  const off_t fileSize = ftello(file.get());
  uint8_t headers[kFileHeaderSize + kInfoHeaderSize];
  // A failed ftello gives -1, which the length test refuses as well.
  if (fileSize < static_cast<off_t>(sizeof(headers)) || fseeko(file.get(), 0, SEEK_SET) != 0 ||
      std::fread(headers, 1, sizeof(headers), file.get()) != sizeof(headers) || headers[0] != 'B' ||
      headers[1] != 'M') {
    return false;
  }
  DibImage made;
  uint64_t rowsOffset = 0;
  uint64_t rowsBytes = 0;
  // Sizes are checked against the file's real length before anything is
  // allocated, so a lying header cannot ask for memory.
  const uint64_t afterFileHeader = static_cast<uint64_t>(fileSize) - kFileHeaderSize;
  if (!made.AdoptHeader(headers + kFileHeaderSize, afterFileHeader, rowsOffset, rowsBytes)) {
    return false;
  }
  // The file header says where the rows start. That may leave a gap after the headers but not
  // point into them: with a 40-byte header and no colour table it is at least 14 + 40 = 54.
  const uint64_t bitsAt = GetU32(headers + 10);
  if (bitsAt < kFileHeaderSize + rowsOffset || bitsAt > static_cast<uint64_t>(fileSize) ||
      rowsBytes > static_cast<uint64_t>(fileSize) - bitsAt) {
    return false;
  }
  made.ownedBits_.resize(static_cast<size_t>(rowsBytes));
  if (fseeko(file.get(), static_cast<off_t>(bitsAt), SEEK_SET) != 0 ||
      std::fread(made.ownedBits_.data(), 1, made.ownedBits_.size(), file.get()) !=
          made.ownedBits_.size()) {
    return false;
  }
  // Moving a vector hands over its buffer, so this pointer stays good after the move into *this.
  made.bits_ = made.ownedBits_.data();
  made.bitsSize_ = made.ownedBits_.size();
  *this = std::move(made);
  return true;
}

bool DibImage::RotateFree(double degrees) {
  if (!IsValid()) return false;
  const FreeRotation rotation(degrees, width_, height_);
  if (!rotation.IsFinite()) return false;
  // Has to return before the size is asked for, since Width and Height stay 0 for a whole turn.
  if (rotation.IsWholeTurn()) return true;
  const int64_t newWidth = rotation.Width();
  const int64_t newHeight = rotation.Height();
  if (newWidth > kMaxBitsBytes || newHeight > kMaxBitsBytes) return false;
  const int64_t newStride = Stride24(newWidth);
  if (newStride * newHeight > kMaxBitsBytes) return false;

  // The turn needs a second buffer because bits_ is read throughout and may lie in ownedBits_.
  // Zero filling also sets the padding at the row ends. A 5 x 3 picture turned by 90 degrees
  // becomes 3 x 5 with a stride of 12, so 60 bytes.
  std::vector<uint8_t> turned(static_cast<size_t>(newStride * newHeight), 0);
  // Rows are stored bottom up, in the source as in the result.
  rotation.ForEachPixel([&](int64_t x, int64_t y, int64_t sx, int64_t sy) {
    uint8_t* out = turned.data() + (newHeight - 1 - y) * newStride + 3 * x;
    if (sx < 0) {
      out[0] = out[1] = out[2] = 0xFF;
      return;
    }
    const uint8_t* in = bits_ + (height_ - 1 - sy) * stride_ + 3 * sx;
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  });
  // From here the image owns its rows, and memory borrowed by CreateFromDib is no longer needed.
  ownedBits_ = std::move(turned);
  bits_ = ownedBits_.data();
  bitsSize_ = ownedBits_.size();
  width_ = static_cast<int>(newWidth);
  height_ = static_cast<int>(newHeight);
  stride_ = static_cast<size_t>(newStride);
  PutU32(header_.data() + kWidthAt, static_cast<uint32_t>(width_));
  PutU32(header_.data() + kHeightAt, static_cast<uint32_t>(height_));
  PutU32(header_.data() + kSizeImageAt, static_cast<uint32_t>(bitsSize_));
  return true;
}

// Changes the header alone, not the pixels. Loading replaces the whole header, so a resolution set
// earlier is lost.
void DibImage::SetXResolution(int dpi) {
  PutU32(header_.data() + kXPelsAt, static_cast<uint32_t>(PixelsPerMetre(dpi)));
}

void DibImage::SetYResolution(int dpi) {
  PutU32(header_.data() + kYPelsAt, static_cast<uint32_t>(PixelsPerMetre(dpi)));
}

int32_t DibImage::XPixelsPerMetre() const { return GetI32(header_.data() + kXPelsAt); }
int32_t DibImage::YPixelsPerMetre() const { return GetI32(header_.data() + kYPelsAt); }

void DibImage::ReadPixel(int x, int y, uint8_t rgb[3]) const {
  // Outside the picture, or with none loaded, rgb is left as it was.
  if (!IsValid() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Rows are stored bottom first, each pixel blue, green, red.
  const uint8_t* in = bits_ + static_cast<size_t>(height_ - 1 - y) * stride_ + 3 * size_t(x);
  rgb[0] = in[2];
  rgb[1] = in[1];
  rgb[2] = in[0];
}

// The view points into this object and its rows, so it must not be kept across a turn, a reload or
// the end of the image.
DibView DibImage::View() const { return DibView{header_.data(), header_.size(), bits_, bitsSize_}; }

void DibImage::Draw(MetafileDevice& device, int x, int y, int width, int height) const {
  // The mode must be recorded before the bitmap, as it governs the stretches that follow it.
  device.SetStretchBltMode(kStretchColorOnColor);
  device.StretchDIBits(x, y, width, height, 0, 0, width_, height_, View(), kDibRgbColors,
                       kRasterOpSourceCopy);
}

}  // namespace morvenda::imaging
