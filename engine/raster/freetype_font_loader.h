// FreeType back end of the raster font engine: starts and stops the library,
// opens font files as faces by path, builds the code-to-glyph maps, repairs
// TrueType files before FreeType sees them, and turns outlines into paths.
#pragma once

#include <ft2build.h>

#include <cstdint>
#include FT_FREETYPE_H

#include "engine/raster/raster_font.h"

namespace morvenda::raster {

class FreeTypeFontLoader;

// A font file opened as one FreeType face. The code-to-glyph map (MemAlloc
// block, may be null) turns the codes the device passes into glyph indices;
// codes at or past its length are glyph indices already.
class FreeTypeFontFile : public RasterFontFile {
 public:
  RasterFont* InstantiateFont(const double deviceMatrix[4], const double textMatrix[4]) override;

  FreeTypeFontLoader* Loader() const { return loader_; }
  FT_Face Face() const { return face_; }
  bool IsTrueType() const { return trueType_; }
  const uint16_t* CodeToGlyph() const { return codeToGlyph_; }
  int CodeToGlyphLength() const { return codeToGlyphLength_; }

  // The glyph index of code, or -1 when the font refuses it: TrueType files
  // refuse glyph 0 so that no notdef box is drawn.
  int MapCodeToGlyphIndex(int code) const;

 private:
  friend class FreeTypeFontLoader;
  // Takes ownership of key, face and codeToGlyph.
  FreeTypeFontFile(FontFileKey* key, const char* path, bool deleteOnRelease,
                   FreeTypeFontLoader* loader, FT_Face face, uint16_t* codeToGlyph, int length,
                   bool trueType);
  ~FreeTypeFontFile() override;

  FreeTypeFontLoader* loader_;
  FT_Face face_;
  uint16_t* codeToGlyph_;
  int codeToGlyphLength_;
  bool trueType_;
};

// Owner of the FreeType library handle. Every Load operation takes ownership
// of key on success only; on failure the caller still owns (and deletes) it.
class FreeTypeFontLoader {
 public:
  // Null when FreeType cannot start.
  static FreeTypeFontLoader* Create(bool antiAliasGlyphs);
  ~FreeTypeFontLoader();
  FreeTypeFontLoader(const FreeTypeFontLoader&) = delete;
  FreeTypeFontLoader& operator=(const FreeTypeFontLoader&) = delete;

  // Closes the library; every face must be closed before.
  void Shutdown();

  // Type 1, bare CFF and OpenType CFF programs with 256 glyph names (null
  // where a code has none).
  FreeTypeFontFile* LoadNamedGlyphFontFile(FontFileKey* key, const char* path, bool deleteOnRelease,
                                           const char* const* names);
  FreeTypeFontFile* LoadCidCompactFontFile(FontFileKey* key, const char* path,
                                           bool deleteOnRelease);
  // map (a MemAlloc block the file owns on success, freed on failure), when
  // given, maps CIDs to glyphs instead of the program's own CID map.
  FreeTypeFontFile* LoadCidOpenTypeFontFile(FontFileKey* key, const char* path,
                                            bool deleteOnRelease, uint16_t* map = nullptr,
                                            int length = 0);
  // Parses and rewrites the file into a temporary copy that FreeType opens.
  // On success the file owns map (a MemAlloc block); on failure map stays
  // with the caller. A set deleteOnRelease removes the caller's file once the
  // copy has opened, since only the copy is used from then on. Glyph 0 is
  // not drawn unless drawGlyphZero: codes that map to it have no glyph.
  FreeTypeFontFile* LoadTrueTypeFontFile(FontFileKey* key, const char* path, bool deleteOnRelease,
                                         uint16_t* map, int length, bool drawGlyphZero = false);

  FreeTypeFontFile* OpenNamedGlyphFace(FontFileKey* key, const char* path, bool deleteOnRelease,
                                       const char* const* names);
  FreeTypeFontFile* OpenFaceWithCodeMap(FontFileKey* key, const char* path, bool deleteOnRelease,
                                        uint16_t* map, int length);
  FreeTypeFontFile* OpenTrueTypeFace(FontFileKey* key, const char* path, bool deleteOnRelease,
                                     uint16_t* map, int length);

  bool AntiAliasGlyphs() const { return antiAliasGlyphs_; }
  // Set for libraries above 2.1.7, which map the CIDs of bare compact fonts
  // themselves (not of OpenType-wrapped ones).
  bool IsNewerLibrary() const { return newerLibrary_; }
  FT_Library Library() const { return library_; }

 private:
  FreeTypeFontLoader(bool antiAliasGlyphs, FT_Library library);
  FreeTypeFontFile* OpenFace(FontFileKey* key, const char* path, bool deleteOnRelease,
                             uint16_t* map, int length, bool trueType);

  bool antiAliasGlyphs_;
  FT_Library library_;
  bool newerLibrary_ = false;
};

// Appends the outline to path, every coordinate scaled by scale / 64 (FreeType
// gives 26.6 units); conics become cubics. Closes every subpath. False when
// FreeType rejects the outline.
bool DecomposeOutline(FT_Outline* outline, double scale, RasterPath* path);

}  // namespace morvenda::raster
