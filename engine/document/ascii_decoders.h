// Decoders for the two text encodings of binary data: hexadecimal pairs and
// base-85 groups.
#pragma once

#include <cstdint>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

class ByteString;

// Turns pairs of hexadecimal digits into bytes; '>' ends the data.
class AsciiHexDecoder : public DecodeFilter {
 public:
  explicit AsciiHexDecoder(ByteStream* below);
  ~AsciiHexDecoder() override;

  StreamKind ReportKind() override;
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

 private:
  int lookAhead_ = -1;
  bool endOfData_ = false;
};

// Turns groups of five base-85 characters into four bytes; 'z' is four zeros
// and '~' ends the data.
class Ascii85Decoder : public DecodeFilter {
 public:
  explicit Ascii85Decoder(ByteStream* below);
  ~Ascii85Decoder() override;

  StreamKind ReportKind() override;
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

 private:
  // Decodes the next group into bytes_; false at the end of the data.
  bool DecodeGroup();

  uint8_t bytes_[4] = {0, 0, 0, 0};
  int index_ = 0;
  int count_ = 0;
  bool endOfData_ = false;
};

}  // namespace morvenda::document
