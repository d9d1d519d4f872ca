// Path filling and the pixel pipeline: every painted pixel of the renderer
// goes through Composite() below.
#include "engine/raster/pixel_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/raster/halftone_screen.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/scan_converter.h"

namespace morvenda::raster {

namespace {

// Bits set in a nibble: the covered sub-pixels of one sub-row of a 4 x 4 cell.
constexpr uint8_t kNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Opacities come from the file through the graphics state; keep them in
// 0..1 so that every byte derived from them is a byte. NaN counts as opaque,
// as if the bad value had not been set.
double ClampOpacity(double v) {
  if (std::isnan(v)) return 1.0;
  return std::clamp(v, 0.0, 1.0);
}

// floor(v + 0.5) as a byte; v is a product of opacities, shapes and bytes.
int RoundToByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<int>(v + 0.5);
}

// Normal blending of one byte component outside a group: source s at alpha a
// over d of alpha dA, the result of alpha aR = a + dA - a x dA. Over a
// transparent pixel the source comes out as it is, with no division (the edge
// pixels of glyphs on a blank page); an opaque result divides by the
// constant 255, which compiles to a multiply. Inline: the painting loops call
// it per component.
inline uint8_t NormalOver(int d, int s, int a, int dA, int aR) {
  if (dA == 0) return static_cast<uint8_t>(a != 0 ? s : 0);  // aR is a
  if (aR == 255) return static_cast<uint8_t>(((255 - a) * d + a * s) / 255);
  return static_cast<uint8_t>(((aR - a) * d + a * s) / aR);  // aR >= dA > 0
}

// Moves the cursor one pixel right, with every plane pointer that is set.
inline void Advance(PaintCursor& c) {
  ++c.x;
  if (c.softMask != nullptr) ++c.softMask;
  if (c.destinationAlpha != nullptr) ++c.destinationAlpha;
  if (c.backdropAlpha != nullptr) ++c.backdropAlpha;
  if (c.bytesPerPixel == 0) {
    c.bitMask >>= 1;
    if (c.bitMask == 0) {
      c.bitMask = 0x80;
      ++c.destination;
    }
  } else {
    c.destination += c.bytesPerPixel;
  }
}

// Stores a result colour (gray, or red, green, blue) in the mode's memory
// order; Bilevel goes through the halftone screen.
inline void WriteColour(PaintCursor& c, int c0, int c1, int c2) {
  switch (c.mode) {
    case BitmapMode::Bilevel:
      if (c.screen->DecideBit(c.x, c.y, c0)) {
        *c.destination |= static_cast<uint8_t>(c.bitMask);
      } else {
        *c.destination &= static_cast<uint8_t>(~c.bitMask);
      }
      break;
    case BitmapMode::Gray8:
      c.destination[0] = static_cast<uint8_t>(c0);
      break;
    case BitmapMode::Rgb24:
      c.destination[0] = static_cast<uint8_t>(c0);
      c.destination[1] = static_cast<uint8_t>(c1);
      c.destination[2] = static_cast<uint8_t>(c2);
      break;
    case BitmapMode::Bgr24:
      c.destination[0] = static_cast<uint8_t>(c2);
      c.destination[1] = static_cast<uint8_t>(c1);
      c.destination[2] = static_cast<uint8_t>(c0);
      break;
  }
}

// Hot path: one call per painted pixel that is not part of a plain solid run.
// It reads only the cursor: no virtual call except a non-uniform pattern's
// ColorAt, no allocation, no lookup in the rasterizer.
inline void Composite(PaintCursor& c) {
  if (c.pattern != nullptr) c.pattern->ColorAt(c.x, c.y, c.colourBuffer);
  const uint8_t* s = c.colour;

  if (c.plain && c.blendFunction == nullptr) {
    WriteColour(c, s[0], s[1], s[2]);
    if (c.destinationAlpha != nullptr) *c.destinationAlpha = 255;
    Advance(c);
    return;
  }

  // The edges of glyphs and anti-aliased fills: Normal blending without a
  // soft mask or a group backdrop, in a byte mode. The arithmetic of
  // variants 2 and 3 below, worked on the bytes in memory order.
  if (c.blendFunction == nullptr && c.softMask == nullptr && c.backdropAlpha == nullptr &&
      c.bytesPerPixel != 0) {
    const int a = c.useShape ? RoundToByte(c.shape * c.alpha) : c.alphaByte;
    const int dA = c.destinationAlpha != nullptr ? *c.destinationAlpha : 255;
    const int aR = a + dA - Div255(a * dA);
    const bool bgr = c.mode == BitmapMode::Bgr24;
    uint8_t* p = c.destination;
    for (int k = 0; k < c.bytesPerPixel; ++k) {
      p[k] = NormalOver(p[k], s[bgr ? 2 - k : k], a, dA, aR);
    }
    if (c.destinationAlpha != nullptr) *c.destinationAlpha = static_cast<uint8_t>(aR);
    Advance(c);
    return;
  }

  uint8_t d[3];
  switch (c.mode) {
    case BitmapMode::Bilevel:
      d[0] = d[1] = d[2] = (*c.destination & c.bitMask) ? 255 : 0;
      break;
    case BitmapMode::Gray8:
      d[0] = d[1] = d[2] = c.destination[0];
      break;
    case BitmapMode::Rgb24:
      d[0] = c.destination[0];
      d[1] = c.destination[1];
      d[2] = c.destination[2];
      break;
    case BitmapMode::Bgr24:
      d[0] = c.destination[2];
      d[1] = c.destination[1];
      d[2] = c.destination[0];
      break;
  }
  const int dA = c.destinationAlpha != nullptr ? *c.destinationAlpha : 255;

  uint8_t blended[3] = {0, 0, 0};
  if (c.blendFunction != nullptr) c.blendFunction(s, d, blended, c.mode);

  int a;
  if (c.softMask == nullptr) {
    a = c.useShape ? RoundToByte(c.shape * c.alpha) : c.alphaByte;
  } else {
    const int m = *c.softMask;
    a = c.useShape ? RoundToByte(m * c.shape * c.alpha) : RoundToByte(m * c.alpha);
  }

  int aR, aT;
  // The alpha the source is blended against: inside a non-isolated group
  // the colour under the source is the group's backdrop as well as what the
  // group drew, so a blend mode sees both (else a multiply over the page's
  // text inside such a group would hide the text).
  int blendAlpha = dA;
  if (c.plain) {
    aR = aT = 255;
  } else {
    aR = a + dA - Div255(a * dA);
    if (c.backdropAlpha != nullptr) {
      const int b = *c.backdropAlpha;
      aT = b + aR - Div255(b * aR);
      blendAlpha = b + dA - Div255(b * dA);
    } else {
      aT = aR;
    }
  }

  const int n = c.bytesPerPixel == 3 ? 3 : 1;
  int out[3] = {0, 0, 0};
  switch (c.variant) {
    case 0:
    case 1:
      for (int i = 0; i < n; ++i) out[i] = Div255((255 - dA) * s[i] + dA * blended[i]);
      break;
    case 2:
    case 3:
      // Over a transparent pixel outside a group aT is a and (aT - a) is 0:
      // the source comes out as it is, with no division (the edge pixels of
      // glyphs on a blank page). An opaque result is the next common case
      // (opaque page, or full coverage); its division by the constant 255
      // compiles to a multiply.
      if (dA == 0 && c.backdropAlpha == nullptr) {
        if (a != 0) {
          for (int i = 0; i < n; ++i) out[i] = s[i];
        }
      } else if (aT == 255) {
        for (int i = 0; i < n; ++i) out[i] = ((255 - a) * d[i] + a * s[i]) / 255;
      } else if (aT != 0) {
        for (int i = 0; i < n; ++i) out[i] = ((aT - a) * d[i] + a * s[i]) / aT;
      }
      break;
    default:
      if (aT != 0) {
        for (int i = 0; i < n; ++i) {
          out[i] = ((((255 - blendAlpha) * s[i] + blendAlpha * blended[i]) * a) / 255 +
                    (aT - a) * d[i]) /
                   aT;
        }
      }
      break;
  }

  WriteColour(c, out[0], out[1], out[2]);
  if (c.destinationAlpha != nullptr) *c.destinationAlpha = static_cast<uint8_t>(aR);
  Advance(c);
}

// A plain cursor without a blend function writes the source as it is, so a
// run of such pixels is stored as a whole: memset where the bytes allow it,
// one tight loop otherwise. The cursor ends one past the run.
void WritePlainRun(PaintCursor& c, int count) {
  if (count <= 0) return;
  if (c.pattern != nullptr) {
    for (int i = 0; i < count; ++i) Composite(c);
    return;
  }
  const uint8_t* s = c.colour;
  switch (c.mode) {
    case BitmapMode::Bilevel: {
      uint8_t* row = c.destination - (c.x >> 3);
      const int value = s[0];
      if (value < c.screen->minThreshold) {
        ClearBitRun(row, c.x, c.x + count);
      } else if (value >= c.screen->maxThreshold) {
        SetBitRun(row, c.x, c.x + count);
      } else {
        for (int i = 0; i < count; ++i) {
          const int x = c.x + i;
          const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
          if (c.screen->DecideBit(x, c.y, value)) {
            row[x >> 3] |= bit;
          } else {
            row[x >> 3] &= static_cast<uint8_t>(~bit);
          }
        }
      }
      const int end = c.x + count;
      c.destination = row + (end >> 3);
      c.bitMask = 0x80 >> (end & 7);
      break;
    }
    case BitmapMode::Gray8:
      std::memset(c.destination, s[0], static_cast<size_t>(count));
      c.destination += count;
      break;
    case BitmapMode::Rgb24:
    case BitmapMode::Bgr24: {
      const bool bgr = c.mode == BitmapMode::Bgr24;
      const uint8_t p0 = bgr ? s[2] : s[0], p1 = s[1], p2 = bgr ? s[0] : s[2];
      if (p0 == p1 && p1 == p2) {
        std::memset(c.destination, p0, 3 * static_cast<size_t>(count));
        c.destination += 3 * static_cast<size_t>(count);
      } else {
        uint8_t* d = c.destination;
        for (int i = 0; i < count; ++i, d += 3) {
          d[0] = p0;
          d[1] = p1;
          d[2] = p2;
        }
        c.destination = d;
      }
      break;
    }
  }
  if (c.destinationAlpha != nullptr) {
    std::memset(c.destinationAlpha, 255, static_cast<size_t>(count));
    c.destinationAlpha += count;
  }
  c.x += count;
}

// A cursor whose every pixel composites the same source with the same a:
// a uniform colour, no soft mask, backdrop or blend function.
bool IsConstantAlphaCursor(const PaintCursor& c) {
  return c.pattern == nullptr && c.softMask == nullptr && c.backdropAlpha == nullptr &&
         c.blendFunction == nullptr;
}

// Composite() for a run of a constant-alpha cursor (not plain) in a byte
// mode, with the per-pixel branches on mode, pattern and mask taken out:
// the arithmetic of variants 2 and 3 with aT = aR. The components are
// independent, so they are worked in memory order.
template <int kBytes>
void CompositeConstantRunOf(PaintCursor& c, int count, int a) {
  uint8_t s[3] = {c.colour[0], c.colour[1], c.colour[2]};
  if (c.mode == BitmapMode::Bgr24) std::swap(s[0], s[2]);
  uint8_t* d = c.destination;
  uint8_t* alphaPlane = c.destinationAlpha;
  for (int i = 0; i < count; ++i, d += kBytes) {
    const int dA = alphaPlane != nullptr ? alphaPlane[i] : 255;
    const int aR = a + dA - Div255(a * dA);
    for (int k = 0; k < kBytes; ++k) d[k] = NormalOver(d[k], s[k], a, dA, aR);
    if (alphaPlane != nullptr) alphaPlane[i] = static_cast<uint8_t>(aR);
  }
  c.destination = d;
  if (alphaPlane != nullptr) c.destinationAlpha = alphaPlane + count;
  c.x += count;
}

void CompositeConstantRun(PaintCursor& c, int count, int a) {
  if (count <= 0) return;
  switch (c.mode) {
    case BitmapMode::Gray8:
      CompositeConstantRunOf<1>(c, count, a);
      break;
    case BitmapMode::Rgb24:
    case BitmapMode::Bgr24:
      CompositeConstantRunOf<3>(c, count, a);
      break;
    case BitmapMode::Bilevel:
      // Halftoned pixel by pixel; callers keep Bilevel away from here.
      for (int i = 0; i < count; ++i) Composite(c);
      break;
  }
}

}  // namespace

void Rasterizer::StartPaintCursor(PaintCursor* cursor, int x, int y, const RasterPattern* pattern,
                                  const uint8_t* colour, double opacity, bool useShape) {
  bitmap->AssertDrawable();
  PaintCursor& c = *cursor;
  c.mode = bitmap->mode;
  c.bytesPerPixel = c.mode == BitmapMode::Bilevel ? 0 : (c.mode == BitmapMode::Gray8 ? 1 : 3);
  c.screen = state->screen.get();
  c.blendFunction = state->blendFunction;
  MoveCursor(cursor, x, y);

  if (pattern == nullptr) {
    c.pattern = nullptr;
    c.colour = colour;
  } else if (pattern->IsUniform()) {
    pattern->ColorAt(x, y, c.colourBuffer);
    c.pattern = nullptr;
    c.colour = c.colourBuffer;
  } else {
    c.pattern = pattern;
    c.colour = c.colourBuffer;
  }

  opacity = ClampOpacity(opacity);
  c.alpha = opacity;
  c.useShape = useShape;
  c.shape = 1.0;
  c.alphaByte = 255;
  if (state->softMask == nullptr) {
    if (useShape) {
      c.alpha = opacity * 255;
    } else {
      c.alphaByte = static_cast<uint8_t>(RoundToByte(opacity * 255));
    }
  }
  c.plain = opacity == 1.0 && state->softMask == nullptr && !useShape && !state->inGroup;
  const bool colourMode = c.bytesPerPixel == 3;
  if (c.plain) {
    c.variant = colourMode ? 0 : 1;
  } else if (state->blendFunction == nullptr) {
    c.variant = colourMode ? 3 : 2;
  } else {
    c.variant = colourMode ? 5 : 4;
  }
}

void Rasterizer::MoveCursor(PaintCursor* cursor, int x, int y) {
  PaintCursor& c = *cursor;
  c.x = x;
  c.y = y;
  uint8_t* row = bitmap->rows + static_cast<ptrdiff_t>(y) * bitmap->stride;
  switch (bitmap->mode) {
    case BitmapMode::Bilevel:
      c.destination = row + (x >> 3);
      c.bitMask = 0x80 >> (x & 7);
      break;
    case BitmapMode::Gray8:
      c.destination = row + x;
      break;
    case BitmapMode::Rgb24:
    case BitmapMode::Bgr24:
      c.destination = row + 3 * static_cast<ptrdiff_t>(x);
      break;
  }
  c.destinationAlpha = bitmap->alpha != nullptr
                           ? bitmap->alpha + static_cast<ptrdiff_t>(y) * bitmap->width + x
                           : nullptr;
  // Every painted pixel is reached through a cursor moved to its row.
  if (bitmap->touchedRows != nullptr &&
      static_cast<unsigned>(y) < static_cast<unsigned>(bitmap->height)) {
    bitmap->touchedRows[y] = 1;
  }
  const RasterBitmap* mask = state->softMask;
  c.softMask =
      mask != nullptr ? mask->rows + static_cast<ptrdiff_t>(y) * mask->stride + x : nullptr;
  if (state->inGroup && backdropBitmap != nullptr && backdropBitmap->alpha != nullptr) {
    c.backdropAlpha = backdropBitmap->alpha +
                      static_cast<ptrdiff_t>(y + backdropY) * backdropBitmap->width + x + backdropX;
  } else {
    c.backdropAlpha = nullptr;
  }
}

void Rasterizer::PaintPixel(PaintCursor* cursor) { Composite(*cursor); }

void Rasterizer::SkipPixel(PaintCursor* cursor) { Advance(*cursor); }

void Rasterizer::PaintPixelAt(PaintCursor* cursor, int x, int y, bool noClipTest) {
  if (!noClipTest && !state->clip->TestPixel(x, y)) return;
  // Callers that skip the clip test pass pixels of a box the clip admitted;
  // a rounding step past the bitmap's edge must still not write outside it.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(bitmap->width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(bitmap->height)) {
    return;
  }
  MoveCursor(cursor, x, y);
  Composite(*cursor);
}

void Rasterizer::PaintRun(PaintCursor* cursor, int x0, int x1, int y) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, bitmap->width - 1);
  if (x0 > x1 || y < 0 || y >= bitmap->height) return;
  MoveCursor(cursor, x0, y);
  PaintCursor& c = *cursor;
  const int count = x1 - x0 + 1;
  if (c.plain && c.blendFunction == nullptr) {
    WritePlainRun(c, count);
  } else if (!c.plain && !c.useShape && IsConstantAlphaCursor(c) && c.mode != BitmapMode::Bilevel) {
    CompositeConstantRun(c, count, c.alphaByte);
  } else {
    for (int i = 0; i < count; ++i) Composite(c);
  }
}

bool Rasterizer::PlanesCoverBitmap() const {
  const RasterBitmap* mask = state->softMask;
  if (mask != nullptr && (mask->mode != BitmapMode::Gray8 || mask->width < bitmap->width ||
                          mask->height < bitmap->height)) {
    return false;
  }
  if (state->inGroup && backdropBitmap != nullptr && backdropBitmap->alpha != nullptr) {
    if (backdropX < 0 || backdropY < 0 ||
        static_cast<int64_t>(backdropX) + bitmap->width > backdropBitmap->width ||
        static_cast<int64_t>(backdropY) + bitmap->height > backdropBitmap->height) {
      return false;
    }
  }
  return true;
}

RasterResult Rasterizer::FillPath(const RasterPath& path, bool evenOdd) {
  return FillPathWith(path, evenOdd, state->fillPattern.get(), state->fillAlpha);
}

RasterResult Rasterizer::FillPathWith(const RasterPath& path, bool evenOdd,
                                      const RasterPattern* pattern, double opacity) {
  if (path.count == 0) return RasterResult::PathEmpty;
  // A soft mask or backdrop smaller than this bitmap would be read past its
  // end; such a pairing is refused as a whole rather than pixel by pixel.
  if (pattern == nullptr || bitmap->width <= 0 || bitmap->height <= 0 || !PlanesCoverBitmap()) {
    return RasterResult::Ok;
  }
  ClipRegion& clip = *state->clip;

  FlatPath flat(path, state->matrix, state->flatness, true);
  if (vectorAntialias) flat.ScaleForAntialias();
  flat.SortSegments();
  PathScanner scanner(&flat, evenOdd);

  int xMin = scanner.xMin, yMin = scanner.yMin, xMax = scanner.xMax, yMax = scanner.yMax;
  if (vectorAntialias) scanner.GetBoundsAntialiased(&xMin, &yMin, &xMax, &yMax);
  const int boxClass = clip.ClassifyRect(xMin, yMin, xMax, yMax);
  if (boxClass == kClipAllOutside) return RasterResult::Ok;

  // The clip lies inside the bitmap; the bitmap bounds are kept as well so
  // that no row outside it is ever addressed.
  yMin = std::max({yMin, clip.yMinPixel, 0});
  yMax = std::min({yMax, clip.yMaxPixel, bitmap->height - 1});
  if (yMin > yMax) return RasterResult::Ok;

  PaintCursor cursor;
  StartPaintCursor(&cursor, 0, yMin, pattern, nullptr, opacity, vectorAntialias);

  if (vectorAntialias) {
    FillAntialiasedRows(&scanner, boxClass == kClipPartial, yMin, yMax, &cursor);
  } else {
    for (int y = yMin; y <= yMax; ++y) {
      int x0, x1;
      while (scanner.ScanSpan(y, &x0, &x1)) {
        if (boxClass == kClipAllInside) {
          PaintRun(&cursor, x0, x1, y);
          continue;
        }
        x0 = std::max(x0, clip.xMinPixel);
        x1 = std::min(x1, clip.xMaxPixel);
        if (x0 > x1) continue;
        const int spanClass = clip.ClassifySpan(x0, x1, y);
        if (spanClass == kClipAllInside) {
          PaintRun(&cursor, x0, x1, y);
        } else if (spanClass == kClipPartial) {
          x0 = std::max(x0, 0);
          x1 = std::min(x1, bitmap->width - 1);
          if (x0 > x1) continue;
          MoveCursor(&cursor, x0, y);
          for (int x = x0; x <= x1; ++x) {
            if (clip.TestPixel(x, y)) {
              Composite(cursor);
            } else {
              Advance(cursor);
            }
          }
        }
        // All outside: every pixel test would fail, so nothing is painted.
      }
    }
  }
  return RasterResult::Ok;
}

// Hot path of anti-aliased fills: per device row, the coverage of each pixel
// is counted from the four sub-rows of the buffer with a nibble table. Runs
// of fully covered pixels skip the per-pixel shape arithmetic: with shape 1
// the pipeline's a is floor(alpha + 0.5), so a run is either written plain
// (a = 255 without mask, blend or group: the result is the source colour and
// alpha 255 whatever the destination) or composited with that one a.
void Rasterizer::FillAntialiasedRows(PathScanner* scanner, bool clipPartial, int yMin, int yMax,
                                     PaintCursor* cursorIn) {
  PaintCursor& c = *cursorIn;
  RasterBitmap* buffer = antialiasBuffer.get();
  ClipRegion& clip = *state->clip;
  // The buffer no longer holds any clip row once a fill has used it.
  clipMaskRow = -1;

  const int fullAlpha = RoundToByte(c.alpha);
  const bool fullIsPlain = IsConstantAlphaCursor(c) && fullAlpha == 255;
  const bool fullIsConstant =
      IsConstantAlphaCursor(c) && fullAlpha != 255 && c.mode != BitmapMode::Bilevel;
  const bool fullRuns = fullIsPlain || fullIsConstant;
  // Edge cells of such a cursor differ only in a, which depends only on the
  // covered count: a table replaces the per-pixel shape product.
  const bool edgeTable = IsConstantAlphaCursor(c) && c.mode != BitmapMode::Bilevel;
  int edgeAlpha[17];
  for (int i = 0; i <= 16; ++i) edgeAlpha[i] = RoundToByte(shapeRamp[i] * c.alpha);

  const uint8_t* sub[4];
  for (int i = 0; i < 4; ++i) sub[i] = buffer->rows + static_cast<ptrdiff_t>(i) * buffer->stride;

  // The cursor stays at runStart while a run grows; flushing it moves the
  // cursor to the run's end.
  auto flush = [&](int runStart, int end) {
    if (fullIsPlain) {
      WritePlainRun(c, end - runStart);
    } else {
      CompositeConstantRun(c, end - runStart, fullAlpha);
    }
  };

  for (int y = yMin; y <= yMax; ++y) {
    int x0, x1;
    scanner->RenderAntialiasRow(buffer, &x0, &x1, y);
    if (x0 > x1) continue;
    if (clipPartial) clip.ClipAntialiasRow(buffer, &x0, &x1, y);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bitmap->width - 1);
    if (x0 > x1) continue;

    MoveCursor(&c, x0, y);
    int runStart = -1;                   // first pixel of a pending run of full cells
    const int lastByte = (x1 - 1) >> 1;  // last byte with both pixels in range
    for (int x = x0; x <= x1; ++x) {
      if ((x & 1) == 0 && x < x1) {
        // Between the spans of a thin or scattered path most bytes are empty
        // in all four sub-rows; step over them eight bytes at a time.
        int byte = x >> 1;
        const int start = byte;
        while (byte + 7 <= lastByte) {
          uint64_t w0, w1, w2, w3;
          std::memcpy(&w0, sub[0] + byte, 8);
          std::memcpy(&w1, sub[1] + byte, 8);
          std::memcpy(&w2, sub[2] + byte, 8);
          std::memcpy(&w3, sub[3] + byte, 8);
          if ((w0 | w1 | w2 | w3) != 0) break;
          byte += 8;
        }
        while (byte <= lastByte &&
               (sub[0][byte] | sub[1][byte] | sub[2][byte] | sub[3][byte]) == 0) {
          ++byte;
        }
        if (byte > start) {
          if (runStart >= 0) {
            flush(runStart, x);
            runStart = -1;
          }
          x = 2 * byte;
          if (x > x1) break;
          MoveCursor(&c, x, y);
        }
      }
      if (fullRuns && (x & 1) == 0) {
        // Inside a large fill whole bytes (two pixels each) are covered in
        // all four sub-rows; step over them eight bytes at a time.
        int byte = x >> 1;
        const int start = x;
        while (byte + 7 <= lastByte) {
          uint64_t w0, w1, w2, w3;
          std::memcpy(&w0, sub[0] + byte, 8);
          std::memcpy(&w1, sub[1] + byte, 8);
          std::memcpy(&w2, sub[2] + byte, 8);
          std::memcpy(&w3, sub[3] + byte, 8);
          if ((w0 & w1 & w2 & w3) != ~uint64_t{0}) break;
          byte += 8;
        }
        while (byte <= lastByte &&
               (sub[0][byte] & sub[1][byte] & sub[2][byte] & sub[3][byte]) == 0xFF) {
          ++byte;
        }
        if (byte > (start >> 1)) {
          if (runStart < 0) runStart = start;
          x = 2 * byte;
          if (x > x1) break;
        }
      }
      const int byte = x >> 1, shift = (x & 1) ? 0 : 4;
      const int count =
          kNibbleBits[(sub[0][byte] >> shift) & 15] + kNibbleBits[(sub[1][byte] >> shift) & 15] +
          kNibbleBits[(sub[2][byte] >> shift) & 15] + kNibbleBits[(sub[3][byte] >> shift) & 15];
      if (count == 16 && fullRuns) {
        if (runStart < 0) runStart = x;
        continue;
      }
      if (runStart >= 0) {
        flush(runStart, x);
        runStart = -1;
      }
      if (count == 0) {
        Advance(c);
      } else {
        if (edgeTable) {
          CompositeConstantRun(c, 1, edgeAlpha[count]);
        } else {
          c.shape = shapeRamp[count];
          Composite(c);
        }
      }
    }
    if (runStart >= 0) flush(runStart, x1 + 1);
  }
}

}  // namespace morvenda::raster
