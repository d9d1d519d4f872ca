// Whole-bitmap operations of the rasterizer: compositing a group bitmap onto
// the bitmap below it, copying a backdrop into a group, and flattening a page
// onto its paper.
#include <algorithm>
#include <cstring>

#include "engine/raster/rasterizer.h"

namespace morvenda::raster {

namespace {

// Narrows a rectangle of width x height at (sx, sy) in a bitmap of sw x sh and
// at (dx, dy) in one of dw x dh to the part that lies inside both; false when
// nothing is left.
bool ClampToBoth(int sw, int sh, int dw, int dh, int* sx, int* sy, int* dx, int* dy, int* width,
                 int* height) {
  auto clampAxis = [](int sourceSize, int destSize, int* s, int* d, int* n) {
    // In 64 bits: a rectangle from a caller may sit anywhere in int range.
    int64_t s0 = *s, d0 = *d, count = *n;
    const int64_t shiftIn = std::max<int64_t>({0, -s0, -d0});
    s0 += shiftIn;
    d0 += shiftIn;
    count -= shiftIn;
    count = std::min({count, sourceSize - s0, destSize - d0});
    if (count <= 0) return false;
    *s = static_cast<int>(s0);
    *d = static_cast<int>(d0);
    *n = static_cast<int>(count);
    return true;
  };
  return clampAxis(sw, dw, sx, dx, width) && clampAxis(sh, dh, sy, dy, height);
}

inline uint8_t ClampToByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A non-isolated group's pixel holds its content already composited over the
// backdrop (colour backdrop, alpha backdropAlpha). Before the group is
// composited like an isolated one, the backdrop's share comes out again:
// C = Cn + (Cn - C0) x (a0 / ag - a0), with ag the group's own alpha.
inline void RemoveBackdrop(uint8_t* colour, const uint8_t* backdrop, int backdropAlpha,
                           int groupAlpha, int components) {
  if (groupAlpha == 0 || backdropAlpha == 0 || groupAlpha == 255) return;
  const int scale = backdropAlpha * (255 - groupAlpha);
  const int divisor = groupAlpha * 255;
  for (int i = 0; i < components; ++i) {
    const int c = colour[i];
    colour[i] = ClampToByte(c + ((c - backdrop[i]) * scale) / divisor);
  }
}

// Pixels [0, count) of a byte-mode row over the paper under (memory order):
// Div255((255 - a) x paper + a x colour). The one formula leaves an opaque
// pixel as it is and makes a transparent one the paper exactly, since
// Div255(255 x v) is v; without a branch per pixel the edges of glyphs,
// where alpha changes from pixel to pixel, flatten quickly.
template <int kBytes>
inline void FlattenPixels(uint8_t* p, const uint8_t* alpha, int count, const uint8_t* under) {
  for (int i = 0; i < count; ++i, p += kBytes) {
    const int a = alpha[i];
    for (int k = 0; k < kBytes; ++k) {
      p[k] = static_cast<uint8_t>(Div255((255 - a) * under[k] + a * p[k]));
    }
  }
}

// One row, eight alpha bytes at a time: opaque groups are stepped over,
// transparent ones take the paper, mixed ones are worked out.
template <int kBytes>
void FlattenRow(uint8_t* row, const uint8_t* alpha, int width, const uint8_t* under) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t word;
    std::memcpy(&word, alpha + x, 8);
    if (word == ~uint64_t{0}) continue;
    uint8_t* p = row + static_cast<ptrdiff_t>(x) * kBytes;
    if (word == 0) {
      for (int i = 0; i < 8; ++i, p += kBytes) {
        for (int k = 0; k < kBytes; ++k) p[k] = under[k];
      }
    } else {
      FlattenPixels<kBytes>(p, alpha + x, 8, under);
    }
  }
  FlattenPixels<kBytes>(row + static_cast<ptrdiff_t>(x) * kBytes, alpha + x, width - x, under);
}

}  // namespace

RasterResult Rasterizer::CompositeBitmap(const RasterBitmap& source, int sourceX, int sourceY,
                                         int x, int y, int width, int height, bool noClip,
                                         bool groupCorrection) {
  if (source.mode != bitmap->mode) return RasterResult::ModeDiffers;
  bitmap->AssertDrawable();
  source.AssertDrawable();
  if (!ClampToBoth(source.width, source.height, bitmap->width, bitmap->height, &sourceX, &sourceY,
                   &x, &y, &width, &height)) {
    return RasterResult::Ok;
  }
  // A soft mask or backdrop smaller than this bitmap would be read past its
  // end; such a pairing is refused as a whole, as fills refuse it.
  if (!PlanesCoverBitmap()) return RasterResult::Ok;

  ClipRegion& clip = *state->clip;
  int yFirst = y, yLast = y + height - 1;
  int xFirst = x, xLast = x + width - 1;
  if (!noClip) {
    if (clip.ClassifyRect(xFirst, yFirst, xLast, yLast) == kClipAllOutside) {
      return RasterResult::Ok;
    }
    yFirst = std::max(yFirst, clip.yMinPixel);
    yLast = std::min(yLast, clip.yMaxPixel);
    xFirst = std::max(xFirst, clip.xMinPixel);
    xLast = std::min(xLast, clip.xMaxPixel);
    if (yFirst > yLast || xFirst > xLast) return RasterResult::Ok;
  }

  const BitmapMode mode = bitmap->mode;
  const int components = ColorComponentCount(mode);
  const bool useShape = source.alpha != nullptr;
  // The backdrop is read from this bitmap only for the group correction.
  const bool correct = groupCorrection && useShape;
  uint8_t colour[3] = {0, 0, 0};
  PaintCursor cursor;
  StartPaintCursor(&cursor, xFirst, yFirst, nullptr, colour, state->fillAlpha, useShape);
  // A transparent source pixel leaves an opaque-enough destination as it is
  // (alpha and colour); only a destination of alpha 0 with no backdrop
  // changes (its colour becomes 0), so only such pixels need painting. The
  // halftone of a Bilevel bitmap is left to decide every pixel.
  const bool skipTransparent = useShape && mode != BitmapMode::Bilevel;

  for (int dy = yFirst; dy <= yLast; ++dy) {
    int spanClass = kClipAllInside;
    if (!noClip) {
      spanClass = clip.ClassifySpan(xFirst, xLast, dy);
      if (spanClass == kClipAllOutside) continue;
    }
    const int sy = sourceY + (dy - y);
    const uint8_t* sourceRow = source.rows + static_cast<ptrdiff_t>(sy) * source.stride;
    const uint8_t* sourceAlpha =
        useShape ? source.alpha + static_cast<ptrdiff_t>(sy) * source.width : nullptr;
    const uint8_t* destAlpha = bitmap->alpha != nullptr
                                   ? bitmap->alpha + static_cast<ptrdiff_t>(dy) * bitmap->width
                                   : nullptr;
    MoveCursor(&cursor, xFirst, dy);
    for (int dx = xFirst; dx <= xLast; ++dx) {
      const int sx = sourceX + (dx - x);
      if (spanClass == kClipPartial && !clip.TestPixel(dx, dy)) {
        SkipPixel(&cursor);
        continue;
      }
      int groupAlpha = 255;
      if (useShape) {
        groupAlpha = sourceAlpha[sx];
        if (groupAlpha == 0 && skipTransparent && cursor.backdropAlpha == nullptr &&
            (destAlpha == nullptr || destAlpha[dx] != 0)) {
          SkipPixel(&cursor);
          continue;
        }
        cursor.shape = groupAlpha / 255.0;
      }
      ReadRowPixel(sourceRow, mode, sx, colour);
      if (correct) {
        const int backdropAlpha = destAlpha != nullptr ? destAlpha[dx] : 255;
        uint8_t backdrop[3] = {0, 0, 0};
        bitmap->ReadPixel(dx, dy, backdrop);
        RemoveBackdrop(colour, backdrop, backdropAlpha, groupAlpha, components);
      }
      PaintPixel(&cursor);
    }
  }
  return RasterResult::Ok;
}

RasterResult Rasterizer::CopyRect(const RasterBitmap& source, int sourceX, int sourceY, int x,
                                  int y, int width, int height) {
  if (source.mode != bitmap->mode) return RasterResult::ModeDiffers;
  bitmap->AssertDrawable();
  source.AssertDrawable();
  if (!ClampToBoth(source.width, source.height, bitmap->width, bitmap->height, &sourceX, &sourceY,
                   &x, &y, &width, &height)) {
    return RasterResult::Ok;
  }
  const BitmapMode mode = bitmap->mode;
  bitmap->TouchRows(y, y + height - 1);
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = source.rows + static_cast<ptrdiff_t>(sourceY + row) * source.stride;
    uint8_t* to = bitmap->rows + static_cast<ptrdiff_t>(y + row) * bitmap->stride;
    switch (mode) {
      case BitmapMode::Bilevel:
        for (int i = 0; i < width; ++i) {
          const int sx = sourceX + i, dx = x + i;
          const uint8_t bit = static_cast<uint8_t>(0x80 >> (dx & 7));
          if (from[sx >> 3] & (0x80 >> (sx & 7))) {
            to[dx >> 3] |= bit;
          } else {
            to[dx >> 3] &= static_cast<uint8_t>(~bit);
          }
        }
        break;
      case BitmapMode::Gray8:
        std::memcpy(to + x, from + sourceX, static_cast<size_t>(width));
        break;
      case BitmapMode::Rgb24:
      case BitmapMode::Bgr24:
        // Same mode, so the memory order matches: the bytes go as they are.
        std::memcpy(to + 3 * static_cast<ptrdiff_t>(x), from + 3 * static_cast<ptrdiff_t>(sourceX),
                    3 * static_cast<size_t>(width));
        break;
    }
    if (bitmap->alpha != nullptr) {
      std::memset(bitmap->alpha + static_cast<ptrdiff_t>(y + row) * bitmap->width + x, 0,
                  static_cast<size_t>(width));
    }
  }
  return RasterResult::Ok;
}

// Rows that nothing touched since the erase are skipped when the erase left
// them as flattening would: opaque, or transparent over the paper itself.
void Rasterizer::FlattenOntoPaper(const uint8_t* colour) {
  RasterBitmap& b = *bitmap;
  if (b.alpha == nullptr || b.width <= 0 || b.height <= 0) return;
  b.AssertDrawable();
  const BitmapMode mode = b.mode;
  const int w = b.width;

  if (mode == BitmapMode::Bilevel) {
    const int paperGray = colour[0];
    for (int y = 0; y < b.height; ++y) {
      uint8_t* row = b.rows + static_cast<ptrdiff_t>(y) * b.stride;
      const uint8_t* alphaRow = b.alpha + static_cast<ptrdiff_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const int a = alphaRow[x];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        const int pixel = (row[x >> 3] & bit) ? 255 : 0;
        if (Div255(pixel * a + (255 - a) * paperGray) >= 128) {
          row[x >> 3] |= bit;
        } else {
          row[x >> 3] &= static_cast<uint8_t>(~bit);
        }
      }
    }
  } else {
    const int bytesPerPixel = mode == BitmapMode::Gray8 ? 1 : 3;
    // The paper in the mode's memory order.
    uint8_t under[3] = {colour[0], colour[0], colour[0]};
    if (bytesPerPixel == 3) {
      const bool bgr = mode == BitmapMode::Bgr24;
      under[0] = bgr ? colour[2] : colour[0];
      under[1] = colour[1];
      under[2] = bgr ? colour[0] : colour[2];
    }
    const int components = ColorComponentCount(mode);
    const bool erasedAsFlat =
        b.erasedAlpha == 255 ||
        (b.erasedAlpha == 0 && std::memcmp(b.erasedColour, colour, components) == 0);
    const bool skipUntouched = erasedAsFlat && b.touchedRows != nullptr;
    for (int y = 0; y < b.height; ++y) {
      if (skipUntouched && b.touchedRows[y] == 0) continue;
      uint8_t* row = b.rows + static_cast<ptrdiff_t>(y) * b.stride;
      const uint8_t* alphaRow = b.alpha + static_cast<ptrdiff_t>(y) * w;
      if (bytesPerPixel == 1) {
        FlattenRow<1>(row, alphaRow, w, under);
      } else {
        FlattenRow<3>(row, alphaRow, w, under);
      }
    }
  }
  std::memset(b.alpha, 255, static_cast<size_t>(w) * static_cast<size_t>(b.height));
  // Every row now holds its final colour, opaque.
  b.erasedAlpha = 255;
  if (b.touchedRows != nullptr) std::memset(b.touchedRows, 0, static_cast<size_t>(b.height));
}

}  // namespace morvenda::raster
