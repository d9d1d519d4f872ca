// Embedded source: a counted run of bytes read out of another stream.
#include "engine/document/embedded_source.h"

#include <algorithm>

#include "engine/document/error_report.h"

namespace morvenda::document {

EmbeddedSource::EmbeddedSource(ByteStream* stream, PdfValue* dict, bool limited, int64_t length)
    : SourceStream(dict),
      stream_(stream),
      limited_(limited),
      remaining_(std::max<int64_t>(length, 0)) {}

EmbeddedSource::~EmbeddedSource() = default;

int EmbeddedSource::ReadByte() {
  if (limited_) {
    if (remaining_ <= 0) {
      return -1;
    }
    --remaining_;
  }
  return stream_->ReadByte();
}

int EmbeddedSource::PeekByte() {
  if (limited_ && remaining_ <= 0) {
    return -1;
  }
  return stream_->PeekByte();
}

void EmbeddedSource::Seek(int64_t, int) { ReportError(-1, "Internal: seek on an embedded stream"); }

SourceStream* EmbeddedSource::OpenSlice(int64_t, bool, int64_t, PdfValue* dict) {
  ReportError(-1, "Internal: slice of an embedded stream");
  // The dictionary was handed over; give it up so it does not leak.
  if (dict != nullptr) {
    dict->Release();
  }
  return nullptr;
}

int64_t EmbeddedSource::TellStart() {
  ReportError(-1, "Internal: start of an embedded stream");
  return 0;
}

void EmbeddedSource::ShiftStart(int64_t) {
  ReportError(-1, "Internal: moving the start of an embedded stream");
}

}  // namespace morvenda::document
