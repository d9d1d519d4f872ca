// Feeds arbitrary bytes to the CMap reader as the data of an embedded CMap
// stream, then maps the same bytes through the CMap that came out, as shown
// text would be.
#include <cstddef>
#include <cstdint>

#include "engine/content/cmap.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"

namespace {

using morvenda::content::CMap;
using morvenda::document::ByteString;

int ReadStreamChar(void* data) {
  return static_cast<morvenda::document::ByteStream*>(data)->ReadByte();
}

// One settings object for the whole run, so that usecmap names go through
// the same lookups (and refusals) as in a document.
morvenda::document::EngineSettings* Settings() {
  static auto* settings = new morvenda::document::EngineSettings("");
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  morvenda::document::ActiveEngineSettings = Settings();
  morvenda::document::PdfValue dict;
  dict.SetNewDict(nullptr);
  morvenda::document::MemorySource stream(data, 0, static_cast<int64_t>(size), &dict);
  stream.Rewind();
  CMap* cmap = CMap::ParseText(nullptr, ByteString("Adobe-Japan1"), ByteString("Fuzz-H"),
                               ReadStreamChar, &stream);
  stream.StopReading();
  const int length = static_cast<int>(size);
  for (int position = 0; position < length;) {
    int used = 0;
    cmap->MapCode(data + position, length - position, &used);
    if (used <= 0 || used > length - position) break;
    position += used;
  }
  cmap->Release();
  return 0;
}
