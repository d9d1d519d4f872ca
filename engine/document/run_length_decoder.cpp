#include "engine/document/run_length_decoder.h"

#include <cstring>

#include "engine/document/byte_string.h"

namespace morvenda::document {

RunLengthDecoder::RunLengthDecoder(ByteStream* below) : DecodeFilter(below) {}

RunLengthDecoder::~RunLengthDecoder() { delete underlying_; }

StreamKind RunLengthDecoder::ReportKind() { return StreamKind::RunLength; }

void RunLengthDecoder::Rewind() {
  underlying_->Rewind();
  readPos_ = 0;
  endPos_ = 0;
  endOfData_ = false;
}

int RunLengthDecoder::ReadByte() {
  if (readPos_ >= endPos_ && !FillBuffer()) return -1;
  return buffer_[readPos_++];
}

int RunLengthDecoder::PeekByte() {
  if (readPos_ >= endPos_ && !FillBuffer()) return -1;
  return buffer_[readPos_];
}

bool RunLengthDecoder::FillBuffer() {
  readPos_ = 0;
  endPos_ = 0;
  if (endOfData_) return false;
  const int length = underlying_->ReadByte();
  if (length < 0 || length == 128) {
    endOfData_ = true;
    return false;
  }
  // Missing bytes read as 0xFF.
  if (length < 128) {
    for (int i = 0; i <= length; ++i) {
      const int c = underlying_->ReadByte();
      buffer_[i] = static_cast<uint8_t>(c < 0 ? 0xFF : c);
    }
    endPos_ = length + 1;
  } else {
    const int c = underlying_->ReadByte();
    endPos_ = 257 - length;
    std::memset(buffer_, c < 0 ? 0xFF : c, endPos_);
  }
  return true;
}

ByteString* RunLengthDecoder::MakePsFilterText(int psLevel, const char* indent) {
  if (psLevel < 2) return nullptr;
  ByteString* text = underlying_->MakePsFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->AppendText(indent);
  text->AppendText("/RunLengthDecode filter\n");
  return text;
}

bool RunLengthDecoder::HoldsBinary(bool /*isLast*/) { return underlying_->HoldsBinary(true); }

}  // namespace morvenda::document
