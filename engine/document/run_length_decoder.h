// Decoder for run-length data: literal runs and repeated bytes, ended by 128.
#pragma once

#include <cstdint>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

class ByteString;

// Expands each run into a small buffer and delivers it byte by byte.
class RunLengthDecoder : public DecodeFilter {
 public:
  explicit RunLengthDecoder(ByteStream* below);
  ~RunLengthDecoder() override;

  StreamKind ReportKind() override;
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

 private:
  // Reads the next run into buffer_; false at the end of the data.
  bool FillBuffer();

  uint8_t buffer_[128];
  int readPos_ = 0;
  int endPos_ = 0;
  bool endOfData_ = false;
};

}  // namespace morvenda::document
