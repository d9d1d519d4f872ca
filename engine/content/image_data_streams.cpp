/*
 * Wraps an image's byte stream in one of two filters. One reads two bytes from below for each byte
 * it delivers and holds a peeked result in peeked_ until the next read. The other passes bytes
 * through, counts those read and rewinds its chain on first use; Finish then reads on towards the
 * wanted total and stops the chain.
 */
#include "engine/content/image_data_streams.h"

namespace morvenda::content {

using document::ByteStream;
using document::ByteString;

HighByteSampleFilter::HighByteSampleFilter(ByteStream* underlying, bool ownsUnderlying)
    : DecodeFilter(underlying), ownsUnderlying_(ownsUnderlying) {}

HighByteSampleFilter::~HighByteSampleFilter() {
  if (ownsUnderlying_) delete underlying_;
}

void HighByteSampleFilter::Rewind() {
  // A byte peeked before the rewind belongs to the old position and must not be delivered
  // afterwards.
  peeked_ = -2;
  underlying_->Rewind();
}

int HighByteSampleFilter::ReadByte() {
  if (peeked_ != -2) {
    int c = peeked_;
    peeked_ = -2;
    return c;
  }
  int high = underlying_->ReadByte();
  // A last sample without its low byte still counts.
  if (high >= 0) underlying_->ReadByte();
  return high;
}

int HighByteSampleFilter::PeekByte() {
  // The end of data (-1) is held too, which is why "nothing peeked" needs a different value.
  if (peeked_ == -2) peeked_ = ReadByte();
  return peeked_;
}

ByteString* HighByteSampleFilter::MakePsFilterText(int, const char*) {
  // No PostScript filter drops every other byte.
  return nullptr;
}

InlineImageData::InlineImageData(ByteStream* chain) : DecodeFilter(chain) {}

InlineImageData::~InlineImageData() { delete underlying_; }

void InlineImageData::EnsureRewound() {
  if (rewound_) return;
  rewound_ = true;
  underlying_->Rewind();
}

void InlineImageData::Rewind() { EnsureRewound(); }

int InlineImageData::ReadByte() {
  EnsureRewound();
  int c = underlying_->ReadByte();
  // Peeking does not count, so a byte peeked and then read is counted once.
  if (c >= 0) ++bytesRead_;
  return c;
}

int InlineImageData::PeekByte() {
  EnsureRewound();
  return underlying_->PeekByte();
}

ByteString* InlineImageData::MakePsFilterText(int psLevel, const char* indent) {
  return underlying_->MakePsFilterText(psLevel, indent);
}

void InlineImageData::Finish(int64_t total) {
  while (bytesRead_ < total && ReadByte() >= 0) {
  }
  // Goes to the chain directly, because this class's own StopReading does nothing.
  underlying_->StopReading();
}

}  // namespace morvenda::content
