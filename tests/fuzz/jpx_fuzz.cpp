// Feeds arbitrary bytes to the JPX decoder over a memory source: the probe,
// then a full decode with every sample read.
#include <cstddef>
#include <cstdint>

#include "engine/document/jpx_decoder.h"
#include "engine/document/memory_source.h"

namespace {

using morvenda::document::ImageColorModel;
using morvenda::document::JpxDecoder;
using morvenda::document::MemorySource;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A header may declare a quarter of a billion samples, a minute of work under
  // the sanitizers; four million keep every input well inside the time limit.
  JpxDecoder::SetSampleLimit(int64_t{1} << 22);
  JpxDecoder decoder(new MemorySource(data, 0, static_cast<int64_t>(size), nullptr));
  int bits = 0;
  ImageColorModel model = ImageColorModel::None;
  decoder.ProbeImageParams(&bits, &model);
  decoder.Rewind();
  for (int i = 0; i < (1 << 22) && decoder.ReadByte() >= 0; ++i) {
  }
  decoder.StopReading();
  return 0;
}
