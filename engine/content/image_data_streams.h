// Two thin streams the image operators put between an image's data and the
// device: one that turns 16-bit samples into 8-bit ones, and one that keeps
// an inline image's data open until all of it has been read.
#pragma once

#include <cstdint>

#include "engine/document/byte_stream.h"

namespace morvenda::content {

// Delivers the high byte of every 16-bit sample. Image colour maps and the
// device's row readers work on 8-bit samples, so a 16-bit image reaches the
// device as the 8-bit image of its high bytes.
class HighByteSampleFilter : public document::DecodeFilter {
 public:
  // ownsUnderlying: delete the stream below with this one (an inline image's
  // chain); an XObject's stream belongs to its value and is left alone.
  HighByteSampleFilter(document::ByteStream* underlying, bool ownsUnderlying);
  ~HighByteSampleFilter() override;

  document::StreamKind ReportKind() override { return document::StreamKind::Other; }
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  document::ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override { return underlying_->HoldsBinary(isLast); }

 private:
  bool ownsUnderlying_;
  int peeked_ = -2;  // -2: nothing peeked
};

// Stands between an inline image's decode chain and the device. It counts
// the decoded bytes the device takes and keeps the chain open when the device
// stops reading, so that the interpreter can read on to the end of the
// image's data (a device may read nothing at all) before it looks for the end
// keyword: otherwise the search would start inside the data. Owns the chain.
class InlineImageData : public document::DecodeFilter {
 public:
  explicit InlineImageData(document::ByteStream* chain);
  ~InlineImageData() override;

  document::StreamKind ReportKind() override { return underlying_->ReportKind(); }
  // Inline data can be read only once: a second rewind carries on where the
  // first pass is.
  void Rewind() override;
  // Held until Finish.
  void StopReading() override {}
  int ReadByte() override;
  int PeekByte() override;
  document::ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override { return underlying_->HoldsBinary(isLast); }

  // Reads and drops decoded bytes until total have been read or the data
  // ends, then ends the chain's reading pass. A negative total (the size is
  // not known) reads nothing more.
  void Finish(int64_t total);
  int64_t BytesRead() const { return bytesRead_; }

 private:
  // The chain must be rewound once before its first byte.
  void EnsureRewound();

  bool rewound_ = false;
  int64_t bytesRead_ = 0;
};

}  // namespace morvenda::content
