// Feeds arbitrary bytes to the JBIG2 decoder as its stream. An input that
// starts with 0xFE carries globals too: the next two bytes give their length,
// the globals follow, and the rest is the page's stream. Raw streams (such as
// the corpus extracts in tests/fixtures/jbig2) are taken whole.
#include <cstddef>
#include <cstdint>

#include "engine/document/jbig2_decoder.h"
#include "engine/document/memory_source.h"

namespace {

using morvenda::document::Jbig2Decoder;
using morvenda::document::MemorySource;
using morvenda::document::PdfValue;

constexpr uint8_t kGlobalsMark = 0xFE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small budgets keep the largest accepted bitmaps within the fuzzer's time
  // limit; the checks are the same at any budget.
  morvenda::document::BilevelImage::SetBudgetsForTesting(int64_t{1} << 22, int64_t{1} << 24);
  size_t start = 0;
  PdfValue globals;
  if (size >= 3 && data[0] == kGlobalsMark) {
    size_t length = static_cast<size_t>(data[1]) << 8 | data[2];
    if (length > size - 3) length = size - 3;
    globals.SetStream(new MemorySource(data, 3, static_cast<int64_t>(length), nullptr));
    start = 3 + length;
  }
  {
    Jbig2Decoder decoder(new MemorySource(data, static_cast<int64_t>(start),
                                          static_cast<int64_t>(size - start), nullptr),
                         globals);
    // Two passes: the globals are read again at every rewind.
    for (int pass = 0; pass < 2; ++pass) {
      decoder.Rewind();
      while (decoder.PeekByte() >= 0) decoder.ReadByte();
      decoder.StopReading();
    }
  }
  globals.Release();
  return 0;
}
