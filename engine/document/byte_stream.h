// The byte-stream family: every byte the engine reads comes through a
// ByteStream, from a stored source at the bottom through any decode filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/document/value.h"

namespace morvenda::document {

class ByteString;
class PdfDict;
class SourceStream;

// What a stream says it is; the numbers are compared by callers.
enum class StreamKind : int32_t {
  File = 0,
  AsciiHex = 1,
  Ascii85 = 2,
  Lzw = 3,
  RunLength = 4,
  Fax = 5,
  Dct = 6,
  Flate = 7,
  Jbig2 = 8,
  Jpx = 9,
  Other = 10,
};

// Colour model that image data with its own header reports before decoding.
enum class ImageColorModel : int32_t {
  None = 0,
  Gray = 1,
  Rgb = 2,
  Cmyk = 3,
};

// Abstract byte stream. A reading pass runs from Rewind to StopReading.
// Stream values share a stream by its reference count; the last release
// deletes it through the virtual destructor.
class ByteStream {
 public:
  ByteStream() = default;
  virtual ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  virtual StreamKind ReportKind() = 0;
  virtual void Rewind() = 0;
  virtual void StopReading() {}
  // 0..255, or -1 at the end of the data.
  virtual int ReadByte() = 0;
  virtual int PeekByte() = 0;
  // Reads up to count bytes into out and returns how many; fewer only at the
  // end of the data. The same bytes as count ReadByte calls: the default
  // loops ReadByte, streams with a buffer of their own copy whole runs.
  virtual size_t ReadBlock(uint8_t* out, size_t count);
  // Bytes the stream holds ready to read, for readers that take them in place:
  // sets *data and returns their count, or 0 when it holds none (ReadByte then
  // tells whether the data goes on). They stay unread until ConsumeRun takes
  // the first count of them; any other call on the stream ends the offer.
  virtual size_t PeekRun(const uint8_t** data) {
    *data = nullptr;
    return 0;
  }
  virtual void ConsumeRun(size_t) {}
  // The byte before the predictor stage; only the LZW and Flate decoders have one.
  virtual int ReadRawByte();
  // Reads one line (LF, CR or CR LF ends it; the end is not stored) into buffer
  // of size bytes, zero-terminated. Null when the data is already at its end.
  virtual char* ReadTextLine(char* buffer, int size);
  // Position that error reports carry (the stored source's position).
  virtual int64_t Tell() = 0;
  // direction >= 0: offset from the start; < 0: offset back from the end.
  virtual void Seek(int64_t offset, int direction) = 0;
  // Description of the chain for a PostScript output; null when it has none.
  virtual ByteString* MakePsFilterText(int psLevel, const char* indent);
  virtual bool HoldsBinary(bool isLast) = 0;
  virtual SourceStream* FindSource() = 0;
  // The stream below all decode filters.
  virtual ByteStream* FindUndecoded() = 0;
  // The stream dictionary, or null when the source has none.
  virtual PdfDict* FetchDict() = 0;
  virtual bool EncodesOutput() { return false; }
  // Image data with its own header may preset bits and colour model.
  virtual void ProbeImageParams(int* bitsOut, ImageColorModel* colorModelOut);
  virtual ByteStream* NextInChain() { return nullptr; }

  // Builds the decode chain named by dict's Filter (or F) and DecodeParms (or
  // DP) entries over this stream; returns its top, or this stream itself.
  ByteStream* WrapInFilters(PdfDict* dict);
  // Builds the decoder called name over stream, with params (any kind);
  // unknown names give an EndOfDataFilter. Errors report this stream's Tell.
  ByteStream* CreateDecoder(const char* name, ByteStream* stream, const PdfValue& params);

  void AddRef() { ++refCount_; }
  int DropRef() { return --refCount_; }
  int RefCount() const { return refCount_; }

 private:
  int refCount_ = 1;
};

// A stored source at the bottom of a chain: file, memory or an embedded range.
// It holds the stream dictionary value (Dictionary or Null) and releases it.
class SourceStream : public ByteStream {
 public:
  // Takes over *dict (it becomes None); null gives a Null dictionary.
  explicit SourceStream(PdfValue* dict);
  ~SourceStream() override;

  bool HoldsBinary(bool isLast) override { return isLast; }
  SourceStream* FindSource() override { return this; }
  ByteStream* FindUndecoded() override { return this; }
  PdfDict* FetchDict() override;

  // A new source over the same storage from start, limited to length bytes
  // when limited; it takes over *dict.
  virtual SourceStream* OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) = 0;
  virtual int ReservedFlag() { return 0; }
  // Where the stream starts within its storage.
  virtual int64_t TellStart() = 0;
  virtual void ShiftStart(int64_t delta) = 0;

  // The dictionary value as held (Dictionary or Null).
  const PdfValue& DictValue() const { return dict_; }

 protected:
  PdfValue dict_;
};

// Base of every decoder: reads the stream below it. The concrete decoder's
// destructor deletes the stream below, so deleting the top frees the chain.
class DecodeFilter : public ByteStream {
 public:
  explicit DecodeFilter(ByteStream* underlying) : underlying_(underlying) {}
  ~DecodeFilter() override;

  void StopReading() override;
  int64_t Tell() override;
  // Decoded data cannot be positioned: reported, nothing done.
  void Seek(int64_t offset, int direction) override;
  SourceStream* FindSource() override;
  ByteStream* FindUndecoded() override;
  PdfDict* FetchDict() override;
  ByteStream* NextInChain() override { return underlying_; }

 protected:
  ByteStream* underlying_;
};

// Stands in for a filter that cannot be built, so the chain reads as empty.
class EndOfDataFilter : public DecodeFilter {
 public:
  explicit EndOfDataFilter(ByteStream* underlying) : DecodeFilter(underlying) {}
  ~EndOfDataFilter() override;

  StreamKind ReportKind() override { return StreamKind::Other; }
  void Rewind() override {}
  int ReadByte() override { return -1; }
  int PeekByte() override { return -1; }
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;
};

}  // namespace morvenda::document
