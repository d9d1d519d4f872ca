// Glyph drawing: a glyph bitmap from the font engine (or a Type 3 cache cell)
// placed at a device pixel and painted through the pixel pipeline with the
// fill pattern, its coverage as the shape of every pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/document/memory.h"
#include "engine/raster/raster_font.h"
#include "engine/raster/rasterizer.h"

namespace morvenda::raster {

namespace {

// Device positions are held far inside the int range before they become
// pixels, so that a glyph offset added to them cannot overflow.
constexpr double kPositionLimit = 1 << 30;

// The device position of user point (x, y); false when it is not finite.
bool DevicePosition(const double* m, double x, double y, double* dx, double* dy) {
  *dx = m[0] * x + m[2] * y + m[4];
  *dy = m[1] * x + m[3] * y + m[5];
  if (!std::isfinite(*dx) || !std::isfinite(*dy)) return false;
  *dx = std::clamp(*dx, -kPositionLimit, kPositionLimit);
  *dy = std::clamp(*dy, -kPositionLimit, kPositionLimit);
  return true;
}

// The quarter-pixel fraction of v above its floor: 0 to 3 (a tiny negative
// v would otherwise round up to 4).
int QuarterFraction(double v, double whole) {
  return std::clamp(static_cast<int>(std::floor((v - whole) * 4.0)), 0, 3);
}

}  // namespace

RasterResult Rasterizer::DrawGlyph(double x, double y, int code, RasterFont* font) {
  double dx, dy;
  if (font == nullptr) return RasterResult::GlyphMissing;
  if (!DevicePosition(state->matrix, x, y, &dx, &dy)) return RasterResult::Ok;
  const double ix = std::floor(dx), iy = std::floor(dy);
  RenderedGlyph glyph;
  if (!font->FetchGlyph(code, QuarterFraction(dx, ix), QuarterFraction(dy, iy), &glyph)) {
    return RasterResult::GlyphMissing;
  }
  RasterResult result = BlitGlyph(static_cast<int>(ix), static_cast<int>(iy), glyph);
  if (glyph.freeData) document::MemFree(glyph.data);
  return result;
}

RasterResult Rasterizer::DrawGlyphBitmap(double x, double y, const RenderedGlyph& glyph) {
  double dx, dy;
  if (!DevicePosition(state->matrix, x, y, &dx, &dy)) return RasterResult::Ok;
  return BlitGlyph(static_cast<int>(std::floor(dx)), static_cast<int>(std::floor(dy)), glyph);
}

RasterResult Rasterizer::BlitGlyph(int x, int y, const RenderedGlyph& glyph) {
  if (glyph.width <= 0 || glyph.height <= 0 || glyph.data == nullptr) return RasterResult::Ok;
  const RasterPattern* pattern = state->fillPattern.get();
  if (pattern == nullptr || bitmap->width <= 0 || bitmap->height <= 0 || !PlanesCoverBitmap()) {
    return RasterResult::Ok;
  }
  ClipRegion& clip = *state->clip;
  // In 64 bits: the offsets come from the font and the position from the file.
  const int64_t left = int64_t{x} - glyph.xOffset;
  const int64_t top = int64_t{y} - glyph.yOffset;
  const int64_t right = left + glyph.width - 1;
  const int64_t bottom = top + glyph.height - 1;
  auto toInt = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30));
  };
  const int glyphClass = clip.ClassifyRect(toInt(left), toInt(top), toInt(right), toInt(bottom));
  if (glyphClass == kClipAllOutside) return RasterResult::Ok;
  const bool partial = glyphClass == kClipPartial;

  // Only the rows and columns inside the clip's pixel bounds (which lie in
  // the bitmap) can be painted; the rest of the bitmap is stepped over.
  const int64_t x0 = std::max<int64_t>({left, clip.xMinPixel, 0});
  const int64_t x1 = std::min<int64_t>({right, clip.xMaxPixel, bitmap->width - 1});
  const int64_t y0 = std::max<int64_t>({top, clip.yMinPixel, 0});
  const int64_t y1 = std::min<int64_t>({bottom, clip.yMaxPixel, bitmap->height - 1});
  if (x0 > x1 || y0 > y1) return RasterResult::Ok;

  PaintCursor cursor;
  StartPaintCursor(&cursor, static_cast<int>(x0), static_cast<int>(y0), pattern, nullptr,
                   state->fillAlpha, glyph.antiAliased);
  const int rowBytes = GlyphRowBytes(glyph.width, glyph.antiAliased);
  for (int64_t py = y0; py <= y1; ++py) {
    const uint8_t* row = glyph.data + (py - top) * rowBytes;
    MoveCursor(&cursor, static_cast<int>(x0), static_cast<int>(py));
    for (int64_t px = x0; px <= x1; ++px) {
      const int64_t column = px - left;
      if (glyph.antiAliased) {
        const int coverage = row[column];
        if (coverage == 0 ||
            (partial && !clip.TestPixel(static_cast<int>(px), static_cast<int>(py)))) {
          SkipPixel(&cursor);
          continue;
        }
        cursor.shape = coverage / 255.0;
      } else {
        const bool set = (row[column >> 3] & (0x80 >> (column & 7))) != 0;
        if (!set || (partial && !clip.TestPixel(static_cast<int>(px), static_cast<int>(py)))) {
          SkipPixel(&cursor);
          continue;
        }
      }
      PaintPixel(&cursor);
    }
  }
  return RasterResult::Ok;
}

}  // namespace morvenda::raster
