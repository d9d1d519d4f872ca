// Tokenizer: turns the bytes of the object syntax into tokens (PdfValues),
// reading one stream or a run of content streams as if they were one.
#pragma once

#include <cstdint>

#include "engine/document/value.h"

namespace morvenda::document {

class ByteStream;
class PdfArray;
class XrefTable;

// Splits a stream (or an array of content streams read back to back) into
// numbers, strings, names, keywords and the delimiters of arrays and dicts.
class Tokenizer {
 public:
  // Reads one stream; takes over the caller's reference to it.
  Tokenizer(XrefTable* xref, ByteStream* stream);
  // Reads a Stream value (a copy is kept) or an Array of streams, read in
  // place: the caller keeps such an array alive while the tokenizer lives.
  Tokenizer(XrefTable* xref, const PdfValue& value);
  ~Tokenizer();

  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Next byte, moving on to the next stream of the array when one ends; -1 at the end.
  int ReadChar();
  // Next byte of the current stream only; -1 at its end or when none is current.
  int PeekChar();
  // Reads one token into out and returns out.
  PdfValue* NextToken(PdfValue* out);
  // Skips up to and including the next LF, CR or CR LF.
  void SkipLine();

  // The stream being read, or null when every stream is used up.
  ByteStream* CurrentStream() const;
  // Where error reports point: the current stream's position, or -1.
  int64_t Position() const;

  static bool IsWhiteSpaceByte(int c);

  // Bytes read by every tokenizer of the calling thread so far: how the
  // tests hold the parsing of damaged files to work in proportion to them.
  static int64_t BytesReadOnThisThread();

 private:
  // Makes element index of the array current (skipping anything that is not
  // a stream), or leaves no current stream past the end.
  void SelectStream(int index);
  void LeaveCurrentStream();

  PdfValue* ReadToken(PdfValue* out);
  // Within one token the bytes come from the run the current stream offers
  // (one virtual call per run, not per byte); NextToken hands the run back
  // before it returns, so no run is held while operators run or while a
  // caller reads the stream itself. Every other access to the stream
  // (CurrentStream, Position, leaving it) hands it back first as well.
  int Next() { return run_ != runEnd_ ? *run_++ : NextSlow(); }
  int Peek() { return run_ != runEnd_ ? *run_ : PeekSlow(); }
  int NextSlow();
  int PeekSlow();
  bool TakeRun(ByteStream* stream);
  void EndRun() const;

  void ReadLiteralString(PdfValue* out);
  void ReadHexString(PdfValue* out);
  void ReadName(PdfValue* out);
  void ReadNumber(int first, PdfValue* out);
  void ReadKeyword(int first, PdfValue* out);

  PdfArray* streams_ = nullptr;
  bool ownsStreams_ = false;
  int streamIndex_ = 0;
  PdfValue current_;  // the current Stream value, or None
  // The run taken from the current stream: [runStart_, runEnd_), read up to run_.
  mutable const uint8_t* runStart_ = nullptr;
  mutable const uint8_t* run_ = nullptr;
  mutable const uint8_t* runEnd_ = nullptr;
  bool noRuns_ = false;  // the current stream offers no runs
  static constexpr int kTokenBufferSize = 128;
  char buffer_[kTokenBufferSize];
};

}  // namespace morvenda::document
