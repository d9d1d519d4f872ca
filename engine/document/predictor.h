// Image rows: the PNG and TIFF predictor stage that LZW and Flate put over
// their output, and the unpacking of image rows into one byte per sample.
#pragma once

#include <cstdint>
#include <vector>

namespace morvenda::document {

class ByteStream;

// Undoes the PNG row filters (a tag byte per row) or TIFF horizontal
// differencing over the raw bytes of its filter (read through ReadRawByte).
class PredictorDecoder {
 public:
  // Longest predictor row accepted; a larger Columns value from a damaged
  // file is refused before anything is allocated.
  static constexpr int kMaxRowBytes = 1 << 25;

  PredictorDecoder(ByteStream* filter, int predictor, int columns, int colors, int bits);

  bool IsOk() const { return ok_; }
  // Back to the first row: zero previous row, nothing pending. The owning
  // filter calls it on every Rewind, so a second pass gives the same bytes.
  void Reset();
  int ReadByte();
  int PeekByte();
  bool DecodeNextRow();

 private:
  // Undoes horizontal differencing over the first `count` bytes of the row.
  void UndoTiffDifferences(int count);

  ByteStream* filter_;
  int predictor_;
  int columns_;
  int colors_;
  int bits_;
  int pixelBytes_ = 0;
  int rowSize_ = 0;
  // Both rows start with pixelBytes_ zeros: the left neighbour of the first pixel.
  std::vector<uint8_t> row_;
  std::vector<uint8_t> previous_;
  int readPos_ = 0;
  bool ok_ = false;
};

// Unpacks one image row at a time into one byte per sample. Samples of 16
// bits keep their high byte, so callers always see at most 8 bits.
class ImageRowReader {
 public:
  // Most samples one row may hold; a damaged Width is refused before the
  // buffer is allocated.
  static constexpr int kMaxRowSamples = 1 << 26;

  ImageRowReader(ByteStream* stream, int width, int components, int bits);
  ~ImageRowReader();

  // False when the row shape cannot be read (bad depth or size); ReadRow then
  // gives null.
  bool IsOk() const { return ok_; }
  // The depth of the delivered samples: 8 for 16-bit input, else the input depth.
  int SampleBits() const { return bits_ == 16 ? 8 : bits_; }
  void Rewind();
  // The sample buffer holding the next row, or null when the reader is not ok.
  uint8_t* ReadRow();

 private:
  ByteStream* stream_;
  int width_;
  int components_;
  int bits_;
  int samplesPerRow_ = 0;
  std::vector<uint8_t> samples_;
  bool ok_ = false;
};

}  // namespace morvenda::document
