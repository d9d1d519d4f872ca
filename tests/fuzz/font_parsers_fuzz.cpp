// Feeds arbitrary bytes to each font-program parser and asks every question
// the engine asks of them, the TrueType rewriter included.
#include <cstddef>
#include <cstdint>

#include "engine/content/cff_parser.h"
#include "engine/content/truetype_parser.h"
#include "engine/content/type1_parser.h"
#include "engine/document/memory.h"

namespace {

using morvenda::content::CffParser;
using morvenda::content::TrueTypeParser;
using morvenda::content::Type1Parser;

// Touches every written byte so that a piece reaching outside its buffer shows.
void SumPiece(void* data, const char* bytes, int length) {
  auto* sum = static_cast<uint32_t*>(data);
  // The cast to unsigned char keeps bytes above 0x7F from being sign-extended, and the unsigned
  // total simply wraps on overflow.
  for (int i = 0; i < length; ++i) *sum += static_cast<uint8_t>(bytes[i]);
}

void Cff(const uint8_t* data, int size) {
  CffParser* parser = CffParser::MakeFromBuffer(data, size);
  if (!parser) return;
  int length = 0;
  // The caller owns the returned map, so it is freed here at once; building it is the point, and
  // its length goes unused.
  morvenda::document::MemFree(parser->GetCidToGidMap(&length));
  if (const char* const* encoding = parser->GetEncoding()) {
    for (int code = 0; code < 256; ++code) {
      // Entries may be null, so the pointer is tested before the name's first byte is read.
      if (encoding[code] && encoding[code][0] == 1) break;
    }
  }
  delete parser;
}

void Type1(const uint8_t* data, int size) {
  Type1Parser* parser = Type1Parser::MakeFromBuffer(data, size);
  parser->GetName();
  parser->GetEncoding();
  delete parser;
}

void TrueType(const uint8_t* data, int size) {
  TrueTypeParser* parser = TrueTypeParser::MakeFromBuffer(data, size);
  if (!parser) return;
  for (int i = 0; i < parser->GetCmapCount(); ++i) {
    // The codes take both ends of the 16-bit range, space, "A", and "A" shifted into the
    // private-use area (0xF000 + 0x41), where symbol fonts keep their glyphs.
    for (int code : {0, 0x20, 0x41, 0xF041, 0xFFFF}) parser->MapCodeToGlyph(i, code);
  }
  parser->MapNameToGlyph("A");
  int length = 0;
  morvenda::document::MemFree(parser->GetCffCidToGidMap(&length));
  uint32_t sum = 0;
  parser->WriteFont(SumPiece, &sum);
  delete parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sizes up to 16,777,216 bytes pass, so the narrowing to int below cannot lose bits.
  if (size > (1 << 24)) return 0;
  int length = static_cast<int>(size);
  // The result does not select a parser: all three run on every accepted input, including data of
  // another format.
  morvenda::content::IdentifyFontProgram(data, length);
  Cff(data, length);
  Type1(data, length);
  TrueType(data, length);
  return 0;
}
