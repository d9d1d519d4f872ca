#include "engine/raster/freetype_font.h"

#include <cmath>
#include <cstring>

#include FT_GLYPH_H
#include FT_SIZES_H
#include FT_OUTLINE_H

#include "engine/document/memory.h"
#include "engine/raster/freetype_font_loader.h"
#include "engine/raster/raster_path.h"

namespace morvenda::raster {

namespace {

// Double to int with the out-of-range (and NaN) cases pinned, since the plain
// conversion is undefined there.
int ClampToInt(double value, double limit) {
  if (!(value > -limit)) return value != value ? 0 : static_cast<int>(-limit);
  if (value > limit) return static_cast<int>(limit);
  return static_cast<int>(value);
}

FT_Fixed ToFixed(double value) {
  // FreeType multiplies 16.16 values in 64 bits; keeping them within 32 bits
  // keeps those products exact.
  return static_cast<FT_Fixed>(ClampToInt(value * 65536.0, 2147483647.0));
}

FT_Matrix MakeMatrix(const double m[4], double divisor) {
  FT_Matrix matrix;
  matrix.xx = ToFixed(m[0] / divisor);
  matrix.xy = ToFixed(m[2] / divisor);
  matrix.yx = ToFixed(m[1] / divisor);
  matrix.yy = ToFixed(m[3] / divisor);
  return matrix;
}

// Copies FreeType's bitmap into a new MemAlloc block in the glyph layout,
// converting between grey and one-bit rows when a face hands over an
// embedded strike of the other kind.
bool CopyBitmap(const FT_Bitmap& bitmap, bool antiAliased, RenderedGlyph* glyph) {
  const int width = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  const bool sourceGrey = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  if (!sourceGrey && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  const int64_t sourceRowBytes = sourceGrey ? width : (width + 7) / 8;
  const int64_t pitch = bitmap.pitch;
  if (rows > 0 && (pitch < 0 ? -pitch : pitch) < sourceRowBytes) return false;
  const int rowBytes = GlyphRowBytes(width, antiAliased);
  const int64_t bytes = static_cast<int64_t>(rowBytes) * rows;
  if (bytes > FreeTypeFont::kMaxGlyphBytes) return false;
  auto* data = static_cast<uint8_t*>(document::MemAlloc(static_cast<int>(bytes)));
  // With a negative pitch the rows are stored bottom-up from buffer.
  const uint8_t* top = bitmap.buffer;
  if (pitch < 0 && rows > 0) top += (rows - 1) * -pitch;
  // A glyph squeezed to no columns comes with rows but no buffer: nothing
  // to copy (and no block to copy into).
  const int copiedRows = bytes > 0 && top != nullptr ? rows : 0;
  for (int y = 0; y < copiedRows; ++y) {
    const uint8_t* source = top + y * pitch;
    uint8_t* target = data + static_cast<int64_t>(y) * rowBytes;
    if (sourceGrey == antiAliased) {
      std::memcpy(target, source, static_cast<size_t>(rowBytes));
    } else if (antiAliased) {
      for (int x = 0; x < width; ++x) target[x] = (source[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else {
      std::memset(target, 0, static_cast<size_t>(rowBytes));
      for (int x = 0; x < width; ++x) {
        if (source[x] >= 128) target[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  }
  *glyph = RenderedGlyph{0, 0, width, rows, antiAliased, data, true};
  return true;
}

}  // namespace

FreeTypeFont::FreeTypeFont(FreeTypeFontFile* file, const double deviceMatrix[4],
                           const double textMatrix[4])
    : RasterFont(file, deviceMatrix, textMatrix, file->Loader()->AntiAliasGlyphs()), ftFile_(file) {
  const double* m = deviceMatrix;
  const double* t = textMatrix;
  FT_Face face = file->Face();
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) return;
  const double pixelSize = std::sqrt(m[2] * m[2] + m[3] * m[3]);
  // FreeType takes pixel sizes up to 0xFFFF; the glyph matrix below still
  // carries the true size.
  const double clamped = pixelSize < 1 ? 1 : pixelSize > 65535 ? 65535 : pixelSize;
  if (FT_Activate_Size(size) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(clamped)) != 0 || !(pixelSize > 0)) {
    FT_Done_Size(size);
    return;
  }
  size_ = size;
  const double textSize = std::sqrt(t[2] * t[2] + t[3] * t[3]);
  textScale_ = textSize / pixelSize;
  ComputeGlyphBox(pixelSize);
  glyphMatrix_ = MakeMatrix(m, pixelSize);
  if (textSize > 0) {
    outlineMatrix_ = MakeMatrix(t, textSize);
  } else {
    // A text matrix without a y column collapses every outline to its origin.
    outlineMatrix_ = FT_Matrix{0x10000, 0, 0, 0x10000};
  }
}

FreeTypeFont::~FreeTypeFont() {
  // The face would otherwise keep every size ever made until it closes.
  if (size_) FT_Done_Size(size_);
}

void FreeTypeFont::ComputeGlyphBox(double pixelSize) {
  FT_Face face = ftFile_->Face();
  const double* m = DeviceMatrix();
  const double units = face->units_per_EM;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  if (units > 0) {
    // Some faces give their box in 16.16 units.
    const double divisor = face->bbox.xMax > 20000 ? units * 65536 : units;
    const double corners[4][2] = {
        {static_cast<double>(face->bbox.xMin), static_cast<double>(face->bbox.yMin)},
        {static_cast<double>(face->bbox.xMin), static_cast<double>(face->bbox.yMax)},
        {static_cast<double>(face->bbox.xMax), static_cast<double>(face->bbox.yMin)},
        {static_cast<double>(face->bbox.xMax), static_cast<double>(face->bbox.yMax)}};
    for (int i = 0; i < 4; ++i) {
      const double x = corners[i][0], y = corners[i][1];
      const int px = ClampToInt((x * m[0] + y * m[2]) / divisor, 1 << 30);
      const int py = ClampToInt((x * m[1] + y * m[3]) / divisor, 1 << 30);
      if (i == 0 || px < xMin) xMin = px;
      if (i == 0 || px > xMax) xMax = px;
      if (i == 0 || py < yMin) yMin = py;
      if (i == 0 || py > yMax) yMax = py;
    }
  }
  if (xMin == xMax) {
    xMin = 0;
    xMax = ClampToInt(pixelSize, 1 << 30);
  }
  if (yMin == yMax) {
    yMin = 0;
    yMax = ClampToInt(1.2 * pixelSize, 1 << 30);
  }
  SetGlyphBox(xMin, yMin, xMax, yMax);
}

bool FreeTypeFont::FetchGlyph(int code, int xFraction, int /*yFraction*/, RenderedGlyph* glyph) {
  return RasterFont::FetchGlyph(code, xFraction, 0, glyph);
}

bool FreeTypeFont::LoadGlyph(int code, const FT_Matrix& matrix, int xShift, FT_Int32 loadFlags) {
  if (!size_) return false;
  const int glyphIndex = ftFile_->MapCodeToGlyphIndex(code);
  if (glyphIndex < 0) return false;
  FT_Face face = ftFile_->Face();
  if (FT_Activate_Size(size_) != 0) return false;
  FT_Matrix transform = matrix;
  FT_Vector delta{xShift, 0};
  FT_Set_Transform(face, &transform, &delta);
  return FT_Load_Glyph(face, static_cast<FT_UInt>(glyphIndex), loadFlags) == 0;
}

bool FreeTypeFont::RenderGlyph(int code, int xFraction, int /*yFraction*/, RenderedGlyph* glyph) {
  const bool antiAliased = IsAntiAliased();
  const FT_Int32 flags = antiAliased ? (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) : 0;
  if (!LoadGlyph(code, glyphMatrix_, xFraction * 16, flags)) return false;
  FT_GlyphSlot slot = ftFile_->Face()->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // FreeType allocates the bitmap itself, so its size is checked first.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const int64_t width = (static_cast<int64_t>(box.xMax) - box.xMin) / 64 + 2;
    const int64_t height = (static_cast<int64_t>(box.yMax) - box.yMin) / 64 + 2;
    if (width > kMaxGlyphDimension || height > kMaxGlyphDimension ||
        width * height > kMaxGlyphBytes) {
      return false;
    }
  }
  if (FT_Render_Glyph(slot, antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
    return false;
  }
  if (!CopyBitmap(slot->bitmap, antiAliased, glyph)) return false;
  glyph->xOffset = -slot->bitmap_left;
  glyph->yOffset = slot->bitmap_top;
  return true;
}

RasterPath* FreeTypeFont::ExtractGlyphOutline(int code) {
  if (!LoadGlyph(code, outlineMatrix_, 0, FT_LOAD_NO_BITMAP)) return nullptr;
  FT_Glyph copy = nullptr;
  if (FT_Get_Glyph(ftFile_->Face()->glyph, &copy) != 0) return nullptr;
  RasterPath* path = nullptr;
  if (copy->format == FT_GLYPH_FORMAT_OUTLINE) {
    path = new RasterPath();
    if (!DecomposeOutline(&reinterpret_cast<FT_OutlineGlyph>(copy)->outline, textScale_, path)) {
      delete path;
      path = nullptr;
    }
  }
  FT_Done_Glyph(copy);
  return path;
}

}  // namespace morvenda::raster
