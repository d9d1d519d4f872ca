// Decoder for LZW data with 9- to 12-bit codes, optionally followed by a
// PNG or TIFF predictor.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/document/byte_stream.h"
#include "engine/document/predictor.h"

namespace morvenda::document {

class ByteString;

// Expands one code at a time into the current string and delivers it.
class LzwDecoder : public DecodeFilter {
 public:
  // predictor 1 means none; an unusable predictor stage is dropped and the
  // bytes pass unpredicted. earlyChange is taken as 0 or 1.
  LzwDecoder(ByteStream* below, int predictor, int columns, int colors, int bits, int earlyChange);
  ~LzwDecoder() override;

  StreamKind ReportKind() override;
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  int ReadRawByte() override;
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

 private:
  struct Entry {
    uint16_t length;
    uint16_t prefix;
    uint8_t last;
  };

  void ResetTable();
  int ReadCode();
  // Decodes the next code into the current string; false at the end of the data.
  bool DecodeNext();
  int PeekRaw();

  std::unique_ptr<PredictorDecoder> predictor_;
  int earlyChange_ = 1;
  bool endOfData_ = false;
  uint32_t inputBuf_ = 0;
  int inputBits_ = 0;
  Entry table_[4097];
  int nextCode_ = 258;
  int codeBits_ = 9;
  int prevCode_ = -1;
  int prevFirst_ = 0;
  uint8_t string_[4097];
  int stringLength_ = 0;
  int stringIndex_ = 0;
  bool firstAfterClear_ = true;
};

}  // namespace morvenda::document
