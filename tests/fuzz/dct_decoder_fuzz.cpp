// Feeds arbitrary bytes to the DCT decoder over a memory source and reads
// every sample it delivers, once per colour-transform setting kind.
#include <cstddef>
#include <cstdint>

#include "engine/document/dct_decoder.h"
#include "engine/document/memory_source.h"

namespace {

using morvenda::document::DctDecoder;
using morvenda::document::MemorySource;

void DecodeAll(const uint8_t* data, size_t size, int colorTransform) {
  DctDecoder decoder(new MemorySource(data, 0, static_cast<int64_t>(size), nullptr),
                     colorTransform);
  decoder.Rewind();
  // A header can declare 65535 x 65535 samples; the bound keeps one input
  // from running for minutes without hiding faults in the first rows.
  for (int i = 0; i < (1 << 22) && decoder.ReadByte() >= 0; ++i) {
  }
  decoder.StopReading();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeAll(data, size, -1);
  DecodeAll(data, size, 1);
  return 0;
}
