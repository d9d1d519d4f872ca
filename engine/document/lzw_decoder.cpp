/*
 * Expands LZW data from the stream below one code at a time, optionally passing the result through
 * a predictor. Each code's string is built whole in string_, and reads hand it out byte by byte
 * until stringIndex_ reaches stringLength_, when DecodeNext fetches another. The table grows by
 * one entry per code, made from the previous string, so state carries over between calls until a
 * clear code or Rewind resets it. End of input, code 257 or an impossible code sets endOfData_,
 * which lasts until Rewind.
 */
#include "engine/document/lzw_decoder.h"

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

LzwDecoder::LzwDecoder(ByteStream* below, int predictor, int columns, int colors, int bits,
                       int earlyChange)
    : DecodeFilter(below), earlyChange_(earlyChange == 0 ? 0 : 1) {
  if (predictor != 1) {
    predictor_ = std::make_unique<PredictorDecoder>(this, predictor, columns, colors, bits);
    // Without a usable predictor, ReadByte and PeekByte fall back to the raw LZW output.
    if (!predictor_->IsOk()) predictor_.reset();
  }
  ResetTable();
}

LzwDecoder::~LzwDecoder() { delete underlying_; }

StreamKind LzwDecoder::ReportKind() { return StreamKind::Lzw; }

void LzwDecoder::Rewind() {
  underlying_->Rewind();
  endOfData_ = false;
  inputBuf_ = 0;
  inputBits_ = 0;
  ResetTable();
  if (predictor_) predictor_->Reset();
}

void LzwDecoder::ResetTable() {
  // Codes 256 (clear) and 257 (end) are reserved, so new strings start at 258.
  nextCode_ = 258;
  codeBits_ = 9;
  stringLength_ = 0;
  stringIndex_ = 0;
  firstAfterClear_ = true;
}

int LzwDecoder::ReadByte() { return predictor_ ? predictor_->ReadByte() : ReadRawByte(); }

int LzwDecoder::PeekByte() { return predictor_ ? predictor_->PeekByte() : PeekRaw(); }

int LzwDecoder::ReadRawByte() {
  if (stringIndex_ >= stringLength_ && !DecodeNext()) return -1;
  return string_[stringIndex_++];
}

int LzwDecoder::PeekRaw() {
  if (stringIndex_ >= stringLength_ && !DecodeNext()) return -1;
  return string_[stringIndex_];
}

// Codes are packed high bit first. Bits already used stay in inputBuf_ above inputBits_, and the
// mask drops them. An incomplete code at the end of input counts as the end.
int LzwDecoder::ReadCode() {
  while (inputBits_ < codeBits_) {
    const int c = underlying_->ReadByte();
    if (c < 0) return -1;
    inputBuf_ = (inputBuf_ << 8) | static_cast<uint32_t>(c);
    inputBits_ += 8;
  }
  inputBits_ -= codeBits_;
  return static_cast<int>((inputBuf_ >> inputBits_) & ((1u << codeBits_) - 1));
}

bool LzwDecoder::DecodeNext() {
  if (endOfData_) return false;
  int code;
  for (;;) {
    code = ReadCode();
    if (code < 0 || code == 257) {
      endOfData_ = true;
      return false;
    }
    if (code != 256) break;
    ResetTable();
  }
  if (nextCode_ > 4096) {
    ReportError(underlying_->Tell(), "Bad LZW stream - expected clear-table code");
    // The code just read is kept and handled as the first after a clear, so a literal still
    // decodes.
    ResetTable();
  }
  const int previousLength = stringLength_;
  if (code < 256) {
    string_[0] = static_cast<uint8_t>(code);
    stringLength_ = 1;
  } else if (firstAfterClear_) {
    // Right after a clear there is no previous string to extend.
    ReportError(underlying_->Tell(), "Bad LZW stream - unexpected code %d after clear", code);
    endOfData_ = true;
    stringLength_ = stringIndex_ = 0;
    return false;
  } else if (code < nextCode_) {
    const int length = table_[code].length;
    int c = code;
    // Prefix links run from last byte to first, so the string is filled backwards.
    for (int j = length - 1; j > 0 && c >= 258; --j) {
      string_[j] = table_[c].last;
      c = table_[c].prefix;
    }
    string_[0] = static_cast<uint8_t>(c);
    stringLength_ = length;
  } else if (code == nextCode_) {
    // The previous string still lies in the buffer; extend it by its own first byte.
    string_[previousLength] = static_cast<uint8_t>(prevFirst_);
    stringLength_ = previousLength + 1;
  } else {
    ReportError(underlying_->Tell(), "Bad LZW stream - unexpected code %d", code);
    endOfData_ = true;
    stringLength_ = stringIndex_ = 0;
    return false;
  }
  if (!firstAfterClear_) {
    table_[nextCode_] = Entry{static_cast<uint16_t>(previousLength + 1),
                              static_cast<uint16_t>(prevCode_), string_[0]};
    ++nextCode_;
    // With earlyChange_ 1, codes widen to 10 bits once entry 510 is stored; with 0, once 511 is.
    const int reach = nextCode_ + earlyChange_;
    codeBits_ = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
  }
  firstAfterClear_ = false;
  prevCode_ = code;
  prevFirst_ = string_[0];
  stringIndex_ = 0;
  return true;
}

ByteString* LzwDecoder::MakePsFilterText(int psLevel, const char* indent) {
  // The text written below carries no predictor parameters, so a predicted stream cannot be
  // expressed.
  if (psLevel < 2 || predictor_) return nullptr;
  ByteString* text = underlying_->MakePsFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->AppendText(indent);
  text->AppendText("<< ");
  if (earlyChange_ == 0) text->AppendText("/EarlyChange 0 ");
  text->AppendText(">> /LZWDecode filter\n");
  return text;
}

bool LzwDecoder::HoldsBinary(bool /*isLast*/) { return underlying_->HoldsBinary(true); }

}  // namespace morvenda::document
