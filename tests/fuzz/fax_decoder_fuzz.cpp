// Feeds arbitrary bytes to the fax decoder over a memory source. The first
// four bytes choose the parameters (K, the flags, the width and the row
// count), so every coding mode and the edge widths are reached; the rest is
// the coded data.
#include <cstddef>
#include <cstdint>

#include "engine/document/fax_decoder.h"
#include "engine/document/memory_source.h"

namespace {

using morvenda::document::FaxDecoder;
using morvenda::document::MemorySource;

constexpr size_t kParamBytes = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kParamBytes) return 0;
  const int k = static_cast<int>(data[0] % 5) - 2;  // -2..2
  const uint8_t flags = data[1];
  // Mostly small widths, sometimes the common fax width or one past the cap.
  int columns = static_cast<int>(data[2]) - 2;
  if (flags & 0x20) columns = 1728;
  if ((flags & 0x60) == 0x60) columns = FaxDecoder::kMaxColumns + 1;
  const int rows = data[3] % 64;
  FaxDecoder decoder(
      new MemorySource(data, kParamBytes, static_cast<int64_t>(size - kParamBytes), nullptr), k,
      (flags & 0x01) != 0, (flags & 0x02) != 0, columns, rows, (flags & 0x04) != 0,
      (flags & 0x08) != 0);
  // Every row costs at least one bit of input, so the output is bounded by
  // the input; the cap only keeps a wide picture from running long.
  const int64_t limit = (static_cast<int64_t>(size) * 8 + 2) * (columns / 8 + 2);
  for (int pass = 0; pass < 2; ++pass) {
    decoder.Rewind();
    for (int64_t i = 0; i < limit && decoder.ReadByte() >= 0; ++i) {
      if ((i & 63) == 0) decoder.PeekByte();
    }
    decoder.StopReading();
  }
  return 0;
}
