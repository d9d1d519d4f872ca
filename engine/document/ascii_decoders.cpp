/*
 * Decodes hexadecimal pairs and base-85 groups back into bytes, pulling characters one at a time
 * from the stream below. The hex decoder holds one decoded byte ahead; the base-85 decoder holds a
 * group of up to four and decodes the next when that is used up. Both set a flag on meeting the
 * end mark or the end of the input; they then hand out what is already decoded and return -1,
 * reading nothing more from below until Rewind clears the flag.
 */
#include "engine/document/ascii_decoders.h"

#include <cctype>
#include <cstdint>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

namespace {

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The white-space bytes of the object syntax.
bool IsPdfWhiteSpace(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// The stream below writes its text first and this filter's line goes after it, so the lines run
// from the bottom of the chain upwards. A null from any lower stream makes the whole description
// null.
ByteString* AppendFilterText(ByteStream* below, int psLevel, const char* indent, const char* own) {
  if (psLevel < 2) return nullptr;
  ByteString* text = below->MakePsFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->AppendText(indent);
  text->AppendText(own);
  return text;
}

}  // namespace

AsciiHexDecoder::AsciiHexDecoder(ByteStream* below) : DecodeFilter(below) {}

AsciiHexDecoder::~AsciiHexDecoder() { delete underlying_; }

StreamKind AsciiHexDecoder::ReportKind() { return StreamKind::AsciiHex; }

void AsciiHexDecoder::Rewind() {
  underlying_->Rewind();
  lookAhead_ = -1;
  endOfData_ = false;
}

int AsciiHexDecoder::ReadByte() {
  const int c = PeekByte();
  // Decoded bytes are 0 to 255, so -1 can mark the slot as empty.
  lookAhead_ = -1;
  return c;
}

int AsciiHexDecoder::PeekByte() {
  if (lookAhead_ >= 0) return lookAhead_;
  if (endOfData_) return -1;
  int c1;
  do {
    c1 = underlying_->ReadByte();
  } while (c1 >= 0 && std::isspace(c1));
  // Data that simply stops where a pair would begin delivers nothing more:
  // a stream that lacks its '>' has no extra byte.
  if (c1 < 0 || c1 == '>') {
    endOfData_ = true;
    return -1;
  }
  int c2;
  do {
    c2 = underlying_->ReadByte();
  } while (c2 >= 0 && std::isspace(c2));
  int high = HexDigitValue(c1);
  if (high < 0) {
    ReportError(underlying_->Tell(), "Illegal character <%02x> in ASCIIHex stream", c1);
    high = 0;
  }
  int low;
  if (c2 == '>' || c2 < 0) {
    // A dangling digit stands for digit times 16.
    endOfData_ = true;
    low = 0;
  } else {
    low = HexDigitValue(c2);
    if (low < 0) {
      ReportError(underlying_->Tell(), "Illegal character <%02x> in ASCIIHex stream", c2);
      low = 0;
    }
  }
  // "4A" gives 4 * 16 + 10 = 74; "7>" gives 112, and the next call returns -1.
  lookAhead_ = (high << 4) | low;
  return lookAhead_;
}

ByteString* AsciiHexDecoder::MakePsFilterText(int psLevel, const char* indent) {
  return AppendFilterText(underlying_, psLevel, indent, "/ASCIIHexDecode filter\n");
}

// SourceStream answers with the flag it is given, so passing false makes an ASCII filter directly
// over a source report no binary data.
bool AsciiHexDecoder::HoldsBinary(bool /*isLast*/) { return underlying_->HoldsBinary(false); }

Ascii85Decoder::Ascii85Decoder(ByteStream* below) : DecodeFilter(below) {}

Ascii85Decoder::~Ascii85Decoder() { delete underlying_; }

StreamKind Ascii85Decoder::ReportKind() { return StreamKind::Ascii85; }

void Ascii85Decoder::Rewind() {
  underlying_->Rewind();
  index_ = 0;
  count_ = 0;
  endOfData_ = false;
}

int Ascii85Decoder::ReadByte() {
  if (index_ >= count_ && !DecodeGroup()) return -1;
  return bytes_[index_++];
}

int Ascii85Decoder::PeekByte() {
  if (index_ >= count_ && !DecodeGroup()) return -1;
  return bytes_[index_];
}

bool Ascii85Decoder::DecodeGroup() {
  // Emptied before the end check, so a call after the end leaves no old bytes to hand out.
  index_ = 0;
  count_ = 0;
  if (endOfData_) return false;
  int c;
  do {
    c = underlying_->ReadByte();
  } while (c >= 0 && IsPdfWhiteSpace(c));
  if (c == '~' || c < 0) {
    endOfData_ = true;
    return false;
  }
  if (c == 'z') {
    bytes_[0] = bytes_[1] = bytes_[2] = bytes_[3] = 0;
    count_ = 4;
    return true;
  }
  int chars[5];
  chars[0] = c;
  int k = 1;
  while (k < 5) {
    do {
      c = underlying_->ReadByte();
    } while (c >= 0 && IsPdfWhiteSpace(c));
    if (c == '~' || c < 0) break;
    chars[k++] = c;
  }
  count_ = 4;
  if (k < 5) {
    // k characters carry k - 1 bytes. Filling with 'u', the highest digit (84), keeps the missing
    // digits from lowering the bytes kept: "!!~" gives 614124, whose top byte is the single 0
    // delivered. A lone character delivers nothing.
    for (int i = k; i < 5; ++i) chars[i] = 'u';
    count_ = k - 1;
    endOfData_ = true;
  }
  // Unsigned, so that the wrap modulo 2^32 of a bad group is well defined.
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) value = value * 85u + static_cast<uint32_t>(chars[i] - 33);
  bytes_[0] = static_cast<uint8_t>(value >> 24);
  bytes_[1] = static_cast<uint8_t>(value >> 16);
  bytes_[2] = static_cast<uint8_t>(value >> 8);
  bytes_[3] = static_cast<uint8_t>(value);
  return count_ > 0;
}

ByteString* Ascii85Decoder::MakePsFilterText(int psLevel, const char* indent) {
  return AppendFilterText(underlying_, psLevel, indent, "/ASCII85Decode filter\n");
}

bool Ascii85Decoder::HoldsBinary(bool /*isLast*/) { return underlying_->HoldsBinary(false); }

}  // namespace morvenda::document
