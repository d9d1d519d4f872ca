// A sized font that renders glyph bitmaps and outlines through its own
// FreeType size object on the file's shared face.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/raster/raster_font.h"

namespace morvenda::raster {

class FreeTypeFontFile;

// RasterFont over FreeType. A font whose size object could not be made has
// no matrices and fails every glyph and outline request.
class FreeTypeFont : public RasterFont {
 public:
  FreeTypeFont(FreeTypeFontFile* file, const double deviceMatrix[4], const double textMatrix[4]);
  ~FreeTypeFont() override;

  // Sub-pixel positions in y are not used: the y fraction is always 0.
  bool FetchGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) override;
  bool RenderGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) override;
  RasterPath* ExtractGlyphOutline(int code) override;

  bool IsUsable() const { return size_ != nullptr; }
  double TextScale() const { return textScale_; }

  // Rendered bitmaps past these limits are refused before anything is
  // allocated, so a runaway matrix cannot ask for gigabytes.
  static constexpr int kMaxGlyphDimension = 8192;
  static constexpr int64_t kMaxGlyphBytes = int64_t{16} << 20;

 private:
  void ComputeGlyphBox(double pixelSize);
  // Activates the size and loads the glyph of code under matrix (with the
  // 26.6 x shift); false on any refusal or FreeType error.
  bool LoadGlyph(int code, const FT_Matrix& matrix, int xShift, FT_Int32 loadFlags);

  FreeTypeFontFile* ftFile_;
  FT_Size size_ = nullptr;
  FT_Matrix glyphMatrix_{};
  FT_Matrix outlineMatrix_{};
  double textScale_ = 0;
};

}  // namespace morvenda::raster
