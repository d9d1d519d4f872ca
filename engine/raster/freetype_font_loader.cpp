/*
 * Opens font files through FreeType and turns glyph outlines into raster paths. The loader owns
 * the library handle; its Load methods pick or build a map from character code to glyph index,
 * open a face and wrap both in a font file. That font file owns the face and the map, creates
 * sized fonts and answers their code lookups. TrueType input takes a longer way: it is parsed,
 * rewritten to a temporary file and opened from there. Outlines travel separately, through
 * callbacks that FreeType calls for each segment and that share one sink.
 */
#include "engine/raster/freetype_font_loader.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include FT_OUTLINE_H

#include "engine/content/cff_parser.h"
#include "engine/content/truetype_parser.h"
#include "engine/document/byte_string.h"
#include "engine/document/file_helpers.h"
#include "engine/document/memory.h"
#include "engine/raster/freetype_font.h"
#include "engine/raster/raster_path.h"

namespace morvenda::raster {

namespace {

using document::ByteString;

// What the decomposition callbacks share.
struct OutlineSink {
  RasterPath* path;
  double scale;
  // True once the current contour has a segment, so a contour of a lone move is never closed.
  bool needsClose;
};

// FreeType gives outline coordinates in 26.6 fixed point, hence the 64: a value of 128 at scale
// 0.5 becomes 1.0.
double Scaled(FT_Pos value, double scale) { return static_cast<double>(value) * scale / 64.0; }

int MoveToPoint(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  // FreeType reports no end of contour, so the previous one is closed when the next begins;
  // DecomposeOutline closes the last.
  if (sink->needsClose) {
    sink->path->CloseSubpath();
    sink->needsClose = false;
  }
  sink->path->MoveTo(Scaled(to->x, sink->scale), Scaled(to->y, sink->scale));
  return 0;
}

int LineToPoint(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  sink->path->LineTo(Scaled(to->x, sink->scale), Scaled(to->y, sink->scale));
  sink->needsClose = true;
  return 0;
}

int ConicToPoint(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  double x0, y0;
  // Without a current point the curve has no start; it is dropped, and returning 0 lets the
  // decomposition go on.
  if (!sink->path->GetCurrentPoint(&x0, &y0)) return 0;
  const double qx = Scaled(control->x, sink->scale), qy = Scaled(control->y, sink->scale);
  const double px = Scaled(to->x, sink->scale), py = Scaled(to->y, sink->scale);
  // The path takes only cubics, so the quadratic is raised by a degree: each control point lies
  // two thirds of the way from an end point to the quadratic's control. With x values 0, 3 and 6
  // the cubic's controls are at 2 and 4.
  sink->path->CurveTo((x0 + 2 * qx) / 3, (y0 + 2 * qy) / 3, (2 * qx + px) / 3, (2 * qy + py) / 3,
                      px, py);
  sink->needsClose = true;
  return 0;
}

int CubicToPoint(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                 void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  sink->path->CurveTo(Scaled(control1->x, sink->scale), Scaled(control1->y, sink->scale),
                      Scaled(control2->x, sink->scale), Scaled(control2->y, sink->scale),
                      Scaled(to->x, sink->scale), Scaled(to->y, sink->scale));
  sink->needsClose = true;
  return 0;
}

// Where the rewritten font goes; a short write must fail the load, or FreeType
// would be handed a truncated font.
struct CopyTarget {
  std::FILE* file;
  // Once false it stays false, and the remaining pieces are ignored.
  bool ok;
};

void AppendPiece(void* data, const char* bytes, int length) {
  auto* target = static_cast<CopyTarget*>(data);
  if (!target->ok || length <= 0) return;
  if (std::fwrite(bytes, 1, static_cast<size_t>(length), target->file) !=
      static_cast<size_t>(length)) {
    target->ok = false;
  }
}

// Writes the repaired copy of a parsed TrueType font to a new exclusive
// temporary file; the new name, or null (nothing left on disk).
ByteString* WriteRepairedCopy(const content::TrueTypeParser& parser) {
  ByteString* name = nullptr;
  std::FILE* file = nullptr;
  if (!document::CreateUniqueTempFile(&name, &file, "wb", nullptr)) return nullptr;
  CopyTarget target{file, true};
  parser.WriteFont(AppendPiece, &target);
  // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
  // write. The close comes before any unlink or reopening by name.
  const bool closed = std::fclose(file) == 0;
  if (!target.ok || !closed) {
    unlink(name->Data());
    delete name;
    return nullptr;
  }
  return name;
}

}  // namespace

// Appends the outline to path. On false the path may already hold some of the contours, so the
// caller has to discard it.
bool DecomposeOutline(FT_Outline* outline, double scale, RasterPath* path) {
  static const FT_Outline_Funcs kFunctions = {MoveToPoint,  LineToPoint, ConicToPoint,
                                              CubicToPoint, 0,           0};
  OutlineSink sink{path, scale, false};
  const FT_Error error = FT_Outline_Decompose(outline, &kFunctions, &sink);
  if (sink.needsClose) path->CloseSubpath();
  return error == 0;
}

// Takes over the face and the map, which must be a block that MemFree can release. A null map or a
// negative length is stored as length 0, so lookups never touch the pointer.
FreeTypeFontFile::FreeTypeFontFile(FontFileKey* key, const char* path, bool deleteOnRelease,
                                   FreeTypeFontLoader* loader, FT_Face face, uint16_t* codeToGlyph,
                                   int length, bool trueType)
    : RasterFontFile(key, path, deleteOnRelease),
      loader_(loader),
      face_(face),
      codeToGlyph_(codeToGlyph),
      codeToGlyphLength_(codeToGlyph && length > 0 ? length : 0),
      trueType_(trueType) {}

FreeTypeFontFile::~FreeTypeFontFile() {
  FT_Done_Face(face_);
  document::MemFree(codeToGlyph_);
}

RasterFont* FreeTypeFontFile::InstantiateFont(const double deviceMatrix[4],
                                              const double textMatrix[4]) {
  // The result is never null: if FreeType refused the size, the font still comes back and IsUsable
  // is false.
  auto* font = new FreeTypeFont(this, deviceMatrix, textMatrix);
  font->SetUpGlyphCache();
  return font;
}

// Codes past the end of the map stand for themselves. With a map of {0, 5, 9}, code 1 gives 5 and
// code 7 gives 7. Code 0 gives glyph 0, which becomes -1 for a TrueType face, so that nothing is
// drawn, and stays 0 otherwise.
int FreeTypeFontFile::MapCodeToGlyphIndex(int code) const {
  if (code < 0) return -1;
  const int glyph = code < codeToGlyphLength_ ? codeToGlyph_[code] : code;
  if (glyph == 0 && trueType_) return -1;
  return glyph;
}

FreeTypeFontLoader::FreeTypeFontLoader(bool antiAliasGlyphs, FT_Library library)
    : antiAliasGlyphs_(antiAliasGlyphs), library_(library) {
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library_, &major, &minor, &patch);
  // True from 2.1.8 on: 2.1.7 fails the patch test, while 2.2.0 passes on its minor number.
  newerLibrary_ = major > 2 || (major == 2 && (minor > 1 || (minor == 1 && patch > 7)));
}

FreeTypeFontLoader* FreeTypeFontLoader::Create(bool antiAliasGlyphs) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  return new FreeTypeFontLoader(antiAliasGlyphs, library);
}

FreeTypeFontLoader::~FreeTypeFontLoader() { Shutdown(); }

void FreeTypeFontLoader::Shutdown() {
  // FT_Done_FreeType also destroys faces that are still open, so font files must be gone before
  // this runs. Clearing the handle makes a second call harmless and later opens return null.
  if (library_) FT_Done_FreeType(library_);
  library_ = nullptr;
}

FreeTypeFontFile* FreeTypeFontLoader::LoadNamedGlyphFontFile(FontFileKey* key, const char* path,
                                                             bool deleteOnRelease,
                                                             const char* const* names) {
  return OpenNamedGlyphFace(key, path, deleteOnRelease, names);
}

FreeTypeFontFile* FreeTypeFontLoader::LoadCidCompactFontFile(FontFileKey* key, const char* path,
                                                             bool deleteOnRelease) {
  uint16_t* map = nullptr;
  int length = 0;
  // A newer library takes the CIDs of a bare compact font directly, so the map stays null and
  // codes pass through unchanged.
  if (!newerLibrary_) {
    std::unique_ptr<content::CffParser> parser(content::CffParser::LoadFile(path));
    if (parser) map = parser->GetCidToGidMap(&length);
  }
  FreeTypeFontFile* file = OpenFaceWithCodeMap(key, path, deleteOnRelease, map, length);
  if (!file) document::MemFree(map);
  return file;
}

FreeTypeFontFile* FreeTypeFontLoader::LoadCidOpenTypeFontFile(FontFileKey* key, const char* path,
                                                              bool deleteOnRelease, uint16_t* map,
                                                              int length) {
  // Built with every library version: FreeType (2.12 at least) maps CIDs to
  // glyphs itself only for bare compact fonts, and takes the codes of an
  // OpenType-wrapped one as glyph indices.
  if (!map) {
    std::unique_ptr<content::TrueTypeParser> parser(content::TrueTypeParser::LoadFile(path));
    if (parser && parser->IsCffFlavoured()) map = parser->GetCffCidToGidMap(&length);
  }
  FreeTypeFontFile* file = OpenFaceWithCodeMap(key, path, deleteOnRelease, map, length);
  // A failed load frees the map even when the caller supplied it, so the caller must not use it
  // afterwards.
  if (!file) document::MemFree(map);
  return file;
}

FreeTypeFontFile* FreeTypeFontLoader::LoadTrueTypeFontFile(FontFileKey* key, const char* path,
                                                           bool deleteOnRelease, uint16_t* map,
                                                           int length, bool drawGlyphZero) {
  ByteString* copy = nullptr;
  {
    // A file that does not check out never reaches FreeType.
    std::unique_ptr<content::TrueTypeParser> parser(content::TrueTypeParser::LoadFile(path));
    if (!parser) return nullptr;
    copy = WriteRepairedCopy(*parser);
  }
  if (!copy) return nullptr;
  // Both branches open the copy with deletion on release, since it is temporary whatever the
  // caller asked for path. They differ only in whether glyph 0 is drawn or refused.
  FreeTypeFontFile* file = drawGlyphZero ? OpenFaceWithCodeMap(key, copy->Data(), true, map, length)
                                         : OpenTrueTypeFace(key, copy->Data(), true, map, length);
  if (!file) {
    // No font file exists to remove the copy later, so it goes now; the caller's file stays.
    unlink(copy->Data());
  } else if (deleteOnRelease) {
    // The face reads the copy alone, so the original can go at once.
    unlink(path);
  }
  delete copy;
  return file;
}

FreeTypeFontFile* FreeTypeFontLoader::OpenNamedGlyphFace(FontFileKey* key, const char* path,
                                                         bool deleteOnRelease,
                                                         const char* const* names) {
  if (!library_) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library_, path, 0, &face) != 0) return nullptr;
  auto* map = static_cast<uint16_t*>(document::MemAllocArray(256, sizeof(uint16_t)));
  for (int code = 0; code < 256; ++code) {
    const char* name = names ? names[code] : nullptr;
    // A missing name and one the face does not know both give glyph 0, which is still drawn
    // because the file is not marked as TrueType.
    map[code] =
        name ? static_cast<uint16_t>(FT_Get_Name_Index(face, const_cast<FT_String*>(name))) : 0;
  }
  return new FreeTypeFontFile(key, path, deleteOnRelease, this, face, map, 256, false);
}

FreeTypeFontFile* FreeTypeFontLoader::OpenFace(FontFileKey* key, const char* path,
                                               bool deleteOnRelease, uint16_t* map, int length,
                                               bool trueType) {
  if (!library_) return nullptr;
  FT_Face face = nullptr;
  // Opens the first face in the file. On failure the map still belongs to the calling method; on
  // success the font file owns it.
  if (FT_New_Face(library_, path, 0, &face) != 0) return nullptr;
  return new FreeTypeFontFile(key, path, deleteOnRelease, this, face, map, length, trueType);
}

FreeTypeFontFile* FreeTypeFontLoader::OpenFaceWithCodeMap(FontFileKey* key, const char* path,
                                                          bool deleteOnRelease, uint16_t* map,
                                                          int length) {
  return OpenFace(key, path, deleteOnRelease, map, length, false);
}

FreeTypeFontFile* FreeTypeFontLoader::OpenTrueTypeFace(FontFileKey* key, const char* path,
                                                       bool deleteOnRelease, uint16_t* map,
                                                       int length) {
  return OpenFace(key, path, deleteOnRelease, map, length, true);
}

}  // namespace morvenda::raster
