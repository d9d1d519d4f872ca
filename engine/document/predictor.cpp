#include "engine/document/predictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

namespace {

int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

}  // namespace

PredictorDecoder::PredictorDecoder(ByteStream* filter, int predictor, int columns, int colors,
                                   int bits)
    : filter_(filter), predictor_(predictor), columns_(columns), colors_(colors), bits_(bits) {
  if (columns <= 0 || colors <= 0 || bits <= 0 || colors > 32 || bits > 16) return;
  if (columns >= 2147483647 / colors || columns * colors >= 2147483640 / bits) return;
  pixelBytes_ = (colors * bits + 7) / 8;
  const int64_t rowBytes = (int64_t{columns} * colors * bits + 7) / 8;
  if (rowBytes + pixelBytes_ > kMaxRowBytes) return;
  rowSize_ = pixelBytes_ + static_cast<int>(rowBytes);
  row_.assign(rowSize_, 0);
  previous_.assign(rowSize_, 0);
  readPos_ = rowSize_;
  ok_ = true;
}

void PredictorDecoder::Reset() {
  if (!ok_) return;
  std::memset(row_.data(), 0, row_.size());
  std::memset(previous_.data(), 0, previous_.size());
  readPos_ = rowSize_;
}

int PredictorDecoder::ReadByte() {
  if (readPos_ >= rowSize_ && !DecodeNextRow()) return -1;
  return row_[readPos_++];
}

int PredictorDecoder::PeekByte() {
  if (readPos_ >= rowSize_ && !DecodeNextRow()) return -1;
  return row_[readPos_];
}

bool PredictorDecoder::DecodeNextRow() {
  const bool png = predictor_ >= 10;
  int method = 0;
  if (png) {
    const int tag = filter_->ReadRawByte();
    if (tag < 0) return false;
    method = tag <= 4 ? tag : 0;
  }
  // The decoded row becomes the row above; its bytes also stand in for the
  // tail of a row cut short by the end of the data.
  row_.swap(previous_);
  std::memcpy(row_.data(), previous_.data(), rowSize_);
  uint8_t* cur = row_.data();
  const uint8_t* up = previous_.data();
  const int pb = pixelBytes_;
  int i = pb;
  for (; i < rowSize_; ++i) {
    const int raw = filter_->ReadRawByte();
    if (raw < 0) break;
    int value = raw;
    switch (method) {
      case 1:
        value += cur[i - pb];
        break;
      case 2:
        value += up[i];
        break;
      case 3:
        value += (cur[i - pb] + up[i]) >> 1;
        break;
      case 4:
        value += PaethPredictor(cur[i - pb], up[i], up[i - pb]);
        break;
      default:
        break;
    }
    cur[i] = static_cast<uint8_t>(value);
  }
  if (i == pb) {
    row_.swap(previous_);
    return false;
  }
  if (predictor_ == 2) UndoTiffDifferences(i - pb);
  readPos_ = pb;
  return true;
}

void PredictorDecoder::UndoTiffDifferences(int count) {
  uint8_t* data = row_.data() + pixelBytes_;
  if (bits_ == 8) {
    for (int i = colors_; i < count; ++i)
      data[i] = static_cast<uint8_t>(data[i] + data[i - colors_]);
  } else if (bits_ == 16) {
    // Big-endian samples, summed modulo 2^16 with the same component one pixel left.
    const int stride = 2 * colors_;
    for (int i = stride; i + 1 < count; i += 2) {
      const int sum =
          ((data[i] << 8) | data[i + 1]) + ((data[i - stride] << 8) | data[i - stride + 1]);
      data[i] = static_cast<uint8_t>(sum >> 8);
      data[i + 1] = static_cast<uint8_t>(sum);
    }
  } else if (bits_ < 8) {
    // Running value per component, samples packed most significant first.
    int running[32] = {0};
    const int mask = (1 << bits_) - 1;
    const int64_t totalBits = int64_t{count} * 8;
    const int64_t samples = std::min<int64_t>(int64_t{columns_} * colors_, totalBits / bits_);
    int component = 0;
    for (int64_t s = 0; s < samples; ++s) {
      const int64_t bitPos = s * bits_;
      const int64_t byte = bitPos >> 3;
      const int shift = 16 - bits_ - static_cast<int>(bitPos & 7);
      // A sample may straddle two bytes; read them as one 16-bit window.
      const int second = byte + 1 < count ? data[byte + 1] : 0;
      const int window = (data[byte] << 8) | second;
      const int sample = (window >> shift) & mask;
      const int value = (sample + running[component]) & mask;
      running[component] = value;
      const int newWindow = (window & ~(mask << shift)) | (value << shift);
      data[byte] = static_cast<uint8_t>(newWindow >> 8);
      if (byte + 1 < count) data[byte + 1] = static_cast<uint8_t>(newWindow);
      if (++component == colors_) component = 0;
    }
  }
  // 9 to 15 bits are no depth an image can have; such rows pass unchanged.
}

ImageRowReader::ImageRowReader(ByteStream* stream, int width, int components, int bits)
    : stream_(stream), width_(width), components_(components), bits_(bits) {
  if (width <= 0 || components <= 0 || components > 32) return;
  if (!((bits >= 1 && bits <= 8) || bits == 16)) return;
  const int64_t samples = int64_t{width} * components;
  if (samples > kMaxRowSamples) return;
  samplesPerRow_ = static_cast<int>(samples);
  samples_.assign(bits == 1 ? (samplesPerRow_ + 7) & ~7 : samplesPerRow_, 0);
  ok_ = true;
}

ImageRowReader::~ImageRowReader() = default;

void ImageRowReader::Rewind() { stream_->Rewind(); }

uint8_t* ImageRowReader::ReadRow() {
  if (!ok_) return nullptr;
  uint8_t* out = samples_.data();
  // Bytes past the end of the data read as 0xFF: all bits of their samples set.
  if (bits_ == 1) {
    // The packed bytes are read to the front of the row and spread from the
    // last one back: sample 8i lies at or after byte i, so no byte is
    // overwritten before it is spread.
    const size_t packed = (static_cast<size_t>(samplesPerRow_) + 7) / 8;
    const size_t got = stream_->ReadBlock(out, packed);
    std::memset(out + got, 0xFF, packed - got);
    for (size_t i = packed; i-- > 0;) {
      const int c = out[i];
      for (int k = 0; k < 8; ++k) out[8 * i + k] = static_cast<uint8_t>((c >> (7 - k)) & 1);
    }
  } else if (bits_ == 8) {
    const size_t count = static_cast<size_t>(samplesPerRow_);
    const size_t got = stream_->ReadBlock(out, count);
    std::memset(out + got, 0xFF, count - got);
  } else if (bits_ == 16) {
    for (int i = 0; i < samplesPerRow_; ++i) {
      const int high = stream_->ReadByte();
      if (high >= 0) stream_->ReadByte();
      out[i] = static_cast<uint8_t>(high < 0 ? 0xFF : high);
    }
  } else {
    const unsigned mask = (1u << bits_) - 1;
    unsigned buffer = 0;
    int held = 0;
    for (int i = 0; i < samplesPerRow_; ++i) {
      if (held < bits_) {
        int c = stream_->ReadByte();
        if (c < 0) c = 0xFF;
        buffer = ((buffer << 8) | static_cast<unsigned>(c)) & 0xFFFF;
        held += 8;
      }
      held -= bits_;
      out[i] = static_cast<uint8_t>((buffer >> held) & mask);
    }
  }
  return out;
}

}  // namespace morvenda::document
