// Text on the raster device: the font program for the current font (its own,
// a file on the machine, or a substitute squeezed to the font's widths), the
// glyphs drawn by render mode, and the clip the clipping modes collect.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/content/cid_font.h"
#include "engine/content/color_space.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pdf_font.h"
#include "engine/content/simple_font.h"
#include "engine/content/to_unicode_map.h"
#include "engine/content/truetype_parser.h"
#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/file_helpers.h"
#include "engine/document/font_files.h"
#include "engine/document/memory.h"
#include "engine/document/value.h"
#include "engine/raster/raster_device.h"
#include "engine/raster/raster_font_engine.h"

namespace morvenda::raster {

using content::FontFlags;
using content::FontKind;

bool PdfFontKey::SameFontAs(const FontFileKey& other) const {
  const auto* key = dynamic_cast<const PdfFontKey*>(&other);
  return key != nullptr && key->objectNumber == objectNumber && key->generation == generation;
}

// The standard fonts' names: every settings object resolves them to the
// metric-compatible files the machine carries, whatever else is installed.
const SubstituteFont RasterDevice::kSubstituteFonts[16] = {
    {"Helvetica", 0.833},      {"Helvetica-Oblique", 0.833},
    {"Helvetica-Bold", 0.889}, {"Helvetica-BoldOblique", 0.889},
    {"Times-Roman", 0.788},    {"Times-Italic", 0.722},
    {"Times-Bold", 0.833},     {"Times-BoldItalic", 0.778},
    {"Courier", 0.6},          {"Courier-Oblique", 0.6},
    {"Courier-Bold", 0.6},     {"Courier-BoldOblique", 0.6},
    {"Helvetica", 0.576},      {"Helvetica-Oblique", 0.576},
    {"Helvetica-Bold", 0.576}, {"Helvetica-BoldOblique", 0.576},
};

int RasterDevice::SubstituteRow(int fontFlags) {
  int row = (fontFlags & FontFlags::FixedPitch) ? 8 : (fontFlags & FontFlags::Serif) ? 4 : 0;
  if (fontFlags & FontFlags::ForceBold) row += 2;
  if (fontFlags & FontFlags::Italic) row += 1;
  return row;
}

double RasterDevice::SubstituteWidthFactor(const content::SimpleFont& font, int row) {
  if (row < 0 || row >= 16 || (font.flags & FontFlags::Symbolic)) return 1.0;
  for (int code = 0; code < 256; ++code) {
    const char* name = font.GlyphName(code);
    if (name == nullptr || std::strcmp(name, "m") != 0) continue;
    const double w = font.Width(code);
    const double full = kSubstituteFonts[row].mWidth;
    // Only a narrower font is squeezed; a wider one keeps the substitute's
    // shapes rather than stretching them.
    if (w > 0.01 && w < 0.9 * full) return w / full;
    return 1.0;
  }
  return 1.0;
}

namespace {

bool PaintsNothing(const content::ColorSpace* space) {
  return space != nullptr && space->PaintsNothing();
}

const char* FontNameForReport(const content::PdfFont& font) {
  return font.name != nullptr ? font.name->Data() : "(unnamed)";
}

// CIDs stop at 65535.
constexpr uint32_t kMaxCidGlyphs = 65536;

// Writes the decoded embedded program into a new exclusive temporary file.
// Returns its name (the caller deletes it) or null after a report; nothing
// is left on disk then.
document::ByteString* WriteEmbeddedProgram(document::XrefTable* xref,
                                           const content::PdfFont& font) {
  document::ByteString* fileName = nullptr;
  std::FILE* file = nullptr;
  if (!document::CreateUniqueTempFile(&fileName, &file, "wb", nullptr)) {
    document::ReportError(-1, "Cannot create a temporary file for the font '%s'",
                          FontNameForReport(font));
    return nullptr;
  }
  document::PdfValue ref, value;
  ref.SetRef(font.embeddedFontFile.number, font.embeddedFontFile.generation);
  bool ok = xref != nullptr && ref.Resolve(xref, &value)->IsStream();
  if (!ok) {
    document::ReportError(-1, "The embedded font file of '%s' is not a stream",
                          FontNameForReport(font));
  } else {
    document::ByteStream* stream = value.GetStream();
    stream->Rewind();
    // A small compressed stream can expand without end; the cap is the one
    // the font objects apply to the same program.
    int64_t written = 0;
    uint8_t chunk[16384];
    while (ok) {
      const size_t got = stream->ReadBlock(chunk, sizeof(chunk));
      if (got == 0) break;
      written += static_cast<int64_t>(got);
      if (written > content::PdfFont::kMaxFontFileBytes) {
        document::ReportError(-1, "The embedded font file of '%s' is too large",
                              FontNameForReport(font));
        ok = false;
      } else if (std::fwrite(chunk, 1, got, file) != got) {
        ok = false;
      }
    }
    stream->StopReading();
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::remove(fileName->Data());
    delete fileName;
    return nullptr;
  }
  return fileName;
}

// The glyph names of a simple font, for the programs that map codes by name.
void CollectGlyphNames(const content::SimpleFont& font, const char* names[256]) {
  for (int code = 0; code < 256; ++code) names[code] = font.GlyphName(code);
}

// A copy of a CID font's CIDToGIDMap for the font engine (a MemAlloc block),
// or null when CIDs are glyph indices.
uint16_t* CopyCidToGidMap(const content::CidFont& font, int* length) {
  *length = 0;
  const uint16_t* source = font.CidToGidMap();
  if (source == nullptr) return nullptr;
  const int count = font.CidToGidLength();
  auto* map = static_cast<uint16_t*>(document::MemAllocArray(count, sizeof(uint16_t)));
  std::memcpy(map, source, sizeof(uint16_t) * static_cast<size_t>(count));
  *length = count;
  return map;
}

// A configured TrueType file knows nothing of the font's CIDs: each CID goes
// through its Unicode value to the glyph of the file's Unicode cmap. Null when
// the font has no Unicode map or the file has no Unicode cmap.
uint16_t* BuildUnicodeGlyphMap(const content::CidFont& font, const char* path, int* length) {
  *length = 0;
  content::ToUnicodeMap* unicodeMap = font.GetToUnicodeMap();
  if (unicodeMap == nullptr) {
    document::ReportError(-1, "No Unicode map for the CID font '%s'", FontNameForReport(font));
    return nullptr;
  }
  uint16_t* map = nullptr;
  std::unique_ptr<content::TrueTypeParser> parser(content::TrueTypeParser::LoadFile(path));
  int subtable = -1;
  for (int i = 0; parser != nullptr && i < parser->GetCmapCount(); ++i) {
    const int platformId = parser->GetCmapPlatform(i);
    if ((platformId == 3 && parser->GetCmapEncoding(i) == 1) || platformId == 0) {
      subtable = i;
      break;
    }
  }
  if (subtable >= 0) {
    // A longer Unicode map adds only entries no CID reaches.
    const uint32_t direct = unicodeMap->DirectLength();
    const int count = static_cast<int>(std::min<uint32_t>(direct, kMaxCidGlyphs));
    map = static_cast<uint16_t*>(document::MemAllocArray(count > 0 ? count : 1, sizeof(uint16_t)));
    for (int c = 0; c < count; ++c) {
      uint32_t values[8];
      const int found = unicodeMap->MapCode(static_cast<uint32_t>(c), values, 8);
      map[c] =
          found > 0
              ? static_cast<uint16_t>(parser->MapCodeToGlyph(subtable, static_cast<int>(values[0])))
              : 0;
    }
    *length = count;
  }
  unicodeMap->Release();
  return map;
}

}  // namespace

void RasterDevice::SelectFont(content::GraphicsState* state) {
  fontReloadNeeded = false;
  currentFont = nullptr;
  content::PdfFont* font = state->font;
  if (font == nullptr || font->kind == FontKind::Type3 || fontEngine == nullptr) return;
  const auto* simple = dynamic_cast<const content::SimpleFont*>(font);
  const auto* cid = dynamic_cast<const content::CidFont*>(font);

  auto* key = new PdfFontKey(font->objectNumber, font->generation, -1);
  RasterFontFile* file = fontEngine->FindFontFile(*key);
  if (file != nullptr) {
    delete key;
  } else {
    document::ByteString* tempName = nullptr;
    const char* path = nullptr;
    FontKind kind = font->kind;
    bool fail = false;
    bool fromEntry = false;  // a configured file, not the font's own program
    bool ownProgram = false;
    if (font->embeddedFontFile.number >= 0) {
      tempName = WriteEmbeddedProgram(xref, *font);
      if (tempName != nullptr) {
        ++fontProgramsWritten;
        path = tempName->Data();
        ownProgram = true;
      } else {
        fail = true;
      }
    } else if (font->externalFontPath != nullptr) {
      path = font->externalFontPath->Data();
      ownProgram = true;
    }
    // A font without a program of its own, or whose program does not load,
    // is drawn with a configured file or a substitute.
    auto findStandIn = [&]() {
      document::EngineSettings* settings = document::ActiveEngineSettings;
      path = nullptr;
      fail = false;
      if (cid != nullptr) {
        // A file configured for the CID font's name or character collection.
        const document::ByteString* collection = cid->GetCollection();
        document::FontFileEntry* entry = nullptr;
        if (collection != nullptr && settings != nullptr) {
          entry = settings->FindCidFontFile(font->name, *collection);
        }
        if (entry == nullptr || entry->path == nullptr) {
          document::ReportError(-1, "No font file found for the CID font '%s'",
                                FontNameForReport(*font));
          fail = true;
        } else {
          path = entry->path->Data();
          kind = entry->kind == document::FontFileKind::Type1 ? FontKind::CidType0
                                                              : FontKind::CidType2;
          fromEntry = true;
        }
      } else if (simple == nullptr) {
        document::ReportError(-1, "No font file for the font '%s'", FontNameForReport(*font));
        fail = true;
      } else {
        document::FontFileEntry* entry = nullptr;
        if (settings != nullptr && font->name != nullptr) {
          entry = settings->FindConfiguredFont(*font->name);
        }
        if (entry == nullptr) {
          const int row = SubstituteRow(font->flags);
          key->substituteIndex = row;
          if (settings != nullptr) {
            entry = settings->FindConfiguredFont(document::ByteString(kSubstituteFonts[row].name));
          }
        }
        if (entry == nullptr || entry->path == nullptr) {
          document::ReportError(-1, "No font file found for the font '%s'",
                                FontNameForReport(*font));
          fail = true;
        } else {
          path = entry->path->Data();
          kind =
              entry->kind == document::FontFileKind::Type1 ? FontKind::Type1 : FontKind::TrueType;
        }
      }
    };
    if (!fail && path == nullptr) findStandIn();

    auto load = [&](bool deleteOnRelease) -> RasterFontFile* {
      switch (kind) {
        case FontKind::Type1:
        case FontKind::Type1C:
        case FontKind::OpenTypeCff:
          if (simple != nullptr) {
            const char* names[256];
            CollectGlyphNames(*simple, names);
            return fontEngine->LoadNamedGlyphFontFile(key, path, deleteOnRelease, names);
          }
          return nullptr;
        case FontKind::TrueType:
        case FontKind::OpenTypeTrueType:
          if (simple != nullptr) {
            uint16_t* map = nullptr;
            int length = 0;
            if (content::TrueTypeParser* parser = content::TrueTypeParser::LoadFile(path)) {
              map = simple->BuildTrueTypeGlyphMap(*parser);
              length = 256;
              delete parser;
            }
            return fontEngine->LoadTrueTypeFontFile(key, path, deleteOnRelease, map, length);
          }
          return nullptr;
        case FontKind::CidType0:
        case FontKind::CidType0C:
          return fontEngine->LoadCidCompactFontFile(key, path, deleteOnRelease);
        case FontKind::CidOpenTypeCff:
          if (cid != nullptr) {
            // A Type 2 descendant's CIDToGIDMap holds for its program also
            // when the program has compact outlines.
            int length = 0;
            uint16_t* map = CopyCidToGidMap(*cid, &length);
            return fontEngine->LoadCidOpenTypeFontFile(key, path, deleteOnRelease, map, length);
          }
          return nullptr;
        case FontKind::CidType2:
        case FontKind::CidOpenTypeTrueType:
          if (cid != nullptr) {
            int length = 0;
            uint16_t* map = fromEntry ? BuildUnicodeGlyphMap(*cid, path, &length)
                                      : CopyCidToGidMap(*cid, &length);
            // A CID the font's own CIDToGIDMap sends to glyph 0 is drawn
            // with it: subsets put a real glyph there.
            const bool drawGlyphZero = !fromEntry && map != nullptr;
            return fontEngine->LoadTrueTypeFontFile(key, path, deleteOnRelease, map, length,
                                                    drawGlyphZero);
          }
          return nullptr;
        default:
          // Unknown and Type3 have no program to load.
          return nullptr;
      }
    };

    if (!fail) {
      file = load(tempName != nullptr);
      if (file == nullptr) {
        document::ReportError(-1, "Cannot load the font '%s'", FontNameForReport(*font));
        if (tempName != nullptr) {
          std::remove(tempName->Data());
          delete tempName;
          tempName = nullptr;
        }
        fail = true;
        if (ownProgram) {
          findStandIn();
          if (!fail) {
            file = load(false);
            if (file == nullptr) {
              document::ReportError(-1, "Cannot load the stand-in font for '%s'",
                                    FontNameForReport(*font));
              fail = true;
            }
          }
        }
      }
    }

    if (fail) {
      delete key;
      if (tempName != nullptr) {
        std::remove(tempName->Data());
        delete tempName;
      }
      return;
    }
    // The file owns the key now; a temporary copy stays on disk until the
    // file is released.
    delete tempName;
  }

  // Later pages find the file again even after its sized fonts are gone.
  fontEngine->KeepFontFile(file);

  // The text matrix for the font, with the substitute squeezed to the
  // font's own widths.
  const content::AffineMatrix& t = state->textMatrix;
  const double s = state->fontSize;
  const double h = state->horizontalScaling;
  double textMatrix[4] = {s * h * t.a, s * h * t.b, s * t.c, s * t.d};
  const auto* fileKey = dynamic_cast<const PdfFontKey*>(&file->Key());
  if (fileKey != nullptr && fileKey->substituteIndex >= 0 && simple != nullptr) {
    const double factor = SubstituteWidthFactor(*simple, fileKey->substituteIndex);
    textMatrix[0] *= factor;
    textMatrix[2] *= factor;
  }
  currentFont = fontEngine->GetSizedFont(file, textMatrix, rasterizer->state->matrix);
}

void RasterDevice::DrawGlyph(content::GraphicsState* state, double x, double y, double, double,
                             double originX, double originY, uint32_t code, int, const uint32_t*,
                             int) {
  const int renderMode = state->renderMode;
  if (drawText == 0 || renderMode == 3) return;
  if (fontReloadNeeded) SelectFont(state);
  if (currentFont == nullptr) {
    ++undrawnGlyphs_;
    return;
  }
  const double px = x - originX;
  const double py = y - originY;
  const int glyphCode = static_cast<int>(code);

  if ((renderMode & 1) == 0 && !PaintsNothing(state->FillColorSpace())) {
    rasterizer->DrawGlyph(px, py, glyphCode, currentFont);
  }
  const bool strokes = (renderMode & 3) == 1 || (renderMode & 3) == 2;
  const bool clips = (renderMode & 4) != 0;
  if (strokes && !PaintsNothing(state->StrokeColorSpace())) {
    std::unique_ptr<RasterPath> outline(currentFont->ExtractGlyphOutline(glyphCode));
    if (outline != nullptr) {
      outline->Translate(px, py);
      rasterizer->StrokePath(*outline);
    }
  }
  if (clips) {
    // A glyph without an outline adds nothing to the clip, but the clip is
    // still set: text that clips lets through only what its glyphs cover.
    if (textClip == nullptr) textClip = std::make_unique<RasterPath>();
    std::unique_ptr<RasterPath> outline(currentFont->ExtractGlyphOutline(glyphCode));
    if (outline != nullptr) {
      outline->Translate(px, py);
      textClip->AppendPath(*outline);
    }
  }
}

void RasterDevice::CloseTextObject(content::GraphicsState*) {
  if (textClip == nullptr) return;
  rasterizer->IntersectClip(*textClip, false);
  textClip.reset();
}

}  // namespace morvenda::raster
