// The shared behaviour of the stream family: defaults of the virtual
// operations, the line reader, and the pass-through of decode filters.
#include "engine/document/byte_stream.h"

#include <utility>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

ByteStream::~ByteStream() = default;

// Callers see the same -1 as at the end of data.
int ByteStream::ReadRawByte() {
  ReportError(-1, "Internal: raw byte read on a stream without a predictor stage");
  return -1;
}

size_t ByteStream::ReadBlock(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int c = ReadByte();
    // Tested before the store, since the cast would turn -1 into a 255 byte.
    if (c < 0) break;
    out[done++] = static_cast<uint8_t>(c);
  }
  return done;
}

// Peeking first separates the end of the data (null) from an empty line (an empty string). At most
// size - 1 bytes are taken, and the rest of a long line waits for the next call: with size 4,
// "abcde" comes back as "abc", then "de".
char* ByteStream::ReadTextLine(char* buffer, int size) {
  // A buffer without room for even the terminating zero cannot take a line.
  if (size <= 0 || PeekByte() == -1) {
    return nullptr;
  }
  if (size == 1) {
    buffer[0] = '\0';
    return buffer;
  }
  int stored = 0;
  while (stored < size - 1) {
    int c = ReadByte();
    if (c == -1 || c == '\n') {
      break;
    }
    if (c == '\r') {
      // Peeked, not read, so that the byte after a lone CR stays for the next line.
      if (PeekByte() == '\n') {
        ReadByte();
      }
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return buffer;
}

// Empty rather than null: this is the text that the filters above append their lines to.
ByteString* ByteStream::MakePsFilterText(int, const char*) { return new ByteString(); }

void ByteStream::ProbeImageParams(int*, ImageColorModel*) {}

SourceStream::SourceStream(PdfValue* dict) {
  if (dict != nullptr) {
    dict_ = std::move(*dict);
  }
  // Covers both a null pointer and a value passed in as None, so dict_ is Null whenever no value
  // was given.
  if (dict_.IsNone()) {
    dict_.SetNull();
  }
}

SourceStream::~SourceStream() { dict_.Release(); }

PdfDict* SourceStream::FetchDict() { return dict_.IsDict() ? dict_.GetDict() : nullptr; }

DecodeFilter::~DecodeFilter() = default;

void DecodeFilter::StopReading() { underlying_->StopReading(); }

// Counts in the stored source, not in decoded bytes.
int64_t DecodeFilter::Tell() { return underlying_->Tell(); }

void DecodeFilter::Seek(int64_t, int) { ReportError(-1, "Internal: seek on a decoded stream"); }

SourceStream* DecodeFilter::FindSource() { return underlying_->FindSource(); }

ByteStream* DecodeFilter::FindUndecoded() { return underlying_->FindUndecoded(); }

PdfDict* DecodeFilter::FetchDict() { return underlying_->FetchDict(); }

EndOfDataFilter::~EndOfDataFilter() { delete underlying_; }

ByteString* EndOfDataFilter::MakePsFilterText(int, const char*) { return nullptr; }

bool EndOfDataFilter::HoldsBinary(bool) { return false; }

}  // namespace morvenda::document
