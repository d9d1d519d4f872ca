// Stored source over a run of bytes read out of another stream.
#pragma once

#include <cstdint>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

// Reads, when limited, at most length bytes from another stream, which stays
// where the reading left it (objects of an object stream, inline image data).
// The other stream is neither owned nor deleted.
class EmbeddedSource : public SourceStream {
 public:
  // Takes over *dict.
  EmbeddedSource(ByteStream* stream, PdfValue* dict, bool limited, int64_t length);
  ~EmbeddedSource() override;

  StreamKind ReportKind() override { return stream_->ReportKind(); }
  void Rewind() override {}
  int ReadByte() override;
  int PeekByte() override;
  int64_t Tell() override { return stream_->Tell(); }
  // Not possible on a borrowed stream: reported, nothing done.
  void Seek(int64_t offset, int direction) override;
  SourceStream* OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) override;
  int64_t TellStart() override;
  void ShiftStart(int64_t delta) override;

 private:
  ByteStream* stream_;
  bool limited_;
  int64_t remaining_;
};

}  // namespace morvenda::document
