// Feeds arbitrary bytes to the tokenizer and the object parser through a
// memory source: objects are parsed until the end of the data, once with
// streams allowed (file objects) and once without (page content).
#include <cstddef>
#include <cstdint>

#include "engine/document/byte_stream.h"
#include "engine/document/memory_source.h"
#include "engine/document/object_parser.h"
#include "engine/document/tokenizer.h"
#include "engine/document/value.h"

namespace {

using morvenda::document::ByteStream;
using morvenda::document::MemorySource;
using morvenda::document::ObjectParser;
using morvenda::document::PdfValue;
using morvenda::document::Tokenizer;

// Reads a parsed stream's stored bytes, so that the slice bounds the parser
// chose are exercised too (the decoders have fuzz targets of their own).
void DrainStream(const PdfValue& value) {
  ByteStream* stream = value.GetStream()->FindSource();
  stream->Rewind();
  for (int i = 0; i < (1 << 20) && stream->ReadByte() >= 0; ++i) {
  }
  stream->StopReading();
}

void ParseAll(const uint8_t* data, size_t size, bool allowStreams) {
  auto* source = new MemorySource(data, 0, static_cast<int64_t>(size), nullptr);
  ObjectParser parser(nullptr, new Tokenizer(nullptr, source), allowStreams);
  PdfValue object;
  // Every ParseObject consumes at least one token; the bound only keeps a
  // slow input from running on.
  for (size_t i = 0; i <= size && !parser.CurrentToken().IsEndOfData(); ++i) {
    parser.ParseObject(&object);
    if (object.IsStream()) DrainStream(object);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseAll(data, size, true);
  ParseAll(data, size, false);
  return 0;
}
