/*
 * Keeps a clip as one rectangle in doubles plus a list of flattened paths, and a pixel is inside
 * only when the rectangle and every path accept it. IntersectRect and IntersectPath narrow the
 * clip and never widen it; a path that is just an upright rectangle shrinks the bounds instead of
 * joining the list. The queries try the cheap bounds first and then ask the scanners, one for each
 * path. The whole-pixel bounds are derived from the doubles, so each change to those must end in
 * UpdatePixelBounds.
 */
#include "engine/raster/clip_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_path.h"

namespace morvenda::raster {

namespace {

// Small enough that a saturated quarter coordinate plus 3, as in ClassifySpan, still fits an int.
constexpr int kPixelLimit = 1073741824;  // 2^30

// A bound can come straight from a file (1e30 through IntersectRect), so the
// pixel bounds saturate instead of converting out of range.
int SaturatedFloor(double v) {
  // The negated comparison also catches NaN, which must not reach the cast.
  if (!(v > -kPixelLimit)) return -kPixelLimit;
  if (v >= kPixelLimit) return kPixelLimit;
  return static_cast<int>(std::floor(v));
}

// A device coordinate in quarter pixels, for the paths of an anti-aliased
// region (which the flattening clamped far inside this range).
int Quarter(int v) {
  return static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(v) * 4, -kPixelLimit, kPixelLimit));
}

// Bit index of the anti-aliasing buffer for a double, kept to [lo, hi].
int64_t BitIndex(double v, int64_t lo, int64_t hi) {
  // NaN ends up at lo, again through the negated comparison.
  if (!(v > static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(std::floor(v));
}

bool IsVertical(const FlatSegment& s) { return s.x0 == s.x1; }
bool IsHorizontal(const FlatSegment& s) { return s.y0 == s.y1; }

// Four segments s0..s3 tracing an axis-aligned rectangle, starting with a
// vertical side (exact comparison: only a rectangle that is exactly one).
bool TracesRectangleVerticalFirst(const FlatSegment* s) {
  // Only equalities are compared, so either direction around the rectangle passes. Segments must
  // still be in drawing order, hence before SortSegments.
  return IsVertical(s[0]) && s[0].x0 == s[1].x0 && s[0].x0 == s[3].x1 &&  //
         IsVertical(s[2]) && s[2].x0 == s[1].x1 && s[2].x0 == s[3].x0 &&  //
         IsHorizontal(s[1]) && s[1].y0 == s[0].y1 && s[1].y0 == s[2].y0 && IsHorizontal(s[3]) &&
         s[3].y0 == s[0].y0 && s[3].y0 == s[2].y1;
}

bool TracesRectangleHorizontalFirst(const FlatSegment* s) {
  return IsHorizontal(s[0]) && s[0].y0 == s[1].y0 && s[0].y0 == s[3].y1 && IsHorizontal(s[2]) &&
         s[2].y0 == s[1].y1 && s[2].y0 == s[3].y0 && IsVertical(s[1]) && s[1].x0 == s[0].x1 &&
         s[1].x0 == s[2].x0 &&  //
         IsVertical(s[3]) && s[3].x0 == s[0].x0 && s[3].x0 == s[2].x1;
}

}  // namespace

ClipRegion::ClipRegion(double x0, double y0, double x1, double y1, bool antialias)
    : antialias(antialias) {
  // A NaN corner makes an empty region, since no pixel lies between 0 and -1.
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
    xMin = yMin = 0;
    xMax = yMax = -1;
  } else {
    xMin = std::min(x0, x1);
    xMax = std::max(x0, x1);
    yMin = std::min(y0, y1);
    yMax = std::max(y0, y1);
  }
  UpdatePixelBounds();
}

ClipRegion::ClipRegion(const ClipRegion& other)
    : antialias(other.antialias),
      xMin(other.xMin),
      yMin(other.yMin),
      xMax(other.xMax),
      yMax(other.yMax),
      xMinPixel(other.xMinPixel),
      yMinPixel(other.yMinPixel),
      xMaxPixel(other.xMaxPixel),
      yMaxPixel(other.yMaxPixel) {
  // Each path is copied and gets a new scanner through AddPath, because a scanner points at its
  // own region's path. The copied paths are already scaled and sorted, so neither step is
  // repeated.
  for (size_t i = 0; i < other.paths.size(); ++i) {
    AddPath(std::make_unique<FlatPath>(*other.paths[i]), other.evenOdd[i] != 0);
  }
}

ClipRegion::~ClipRegion() {
  // Scanners point into the paths: drop them first.
  scanners.clear();
  paths.clear();
}

// Both ends are inclusive pixels. Flooring matters below zero: -0.5 belongs to pixel -1, where a
// plain cast would give 0.
void ClipRegion::UpdatePixelBounds() {
  xMinPixel = SaturatedFloor(xMin);
  yMinPixel = SaturatedFloor(yMin);
  xMaxPixel = SaturatedFloor(xMax);
  yMaxPixel = SaturatedFloor(yMax);
}

// The three lists run in parallel by index. The scanner takes the raw pointer before the move; it
// stays valid because moving a unique_ptr leaves the path where it is.
void ClipRegion::AddPath(std::unique_ptr<FlatPath> path, bool pathEvenOdd) {
  scanners.push_back(std::make_unique<PathScanner>(path.get(), pathEvenOdd));
  paths.push_back(std::move(path));
  evenOdd.push_back(pathEvenOdd ? 1 : 0);
}

int ClipRegion::IntersectRect(double x0, double y0, double x1, double y1) {
  // Comparisons written so that a NaN corner narrows nothing.
  const double xLo = std::min(x0, x1), xHi = std::max(x0, x1);
  const double yLo = std::min(y0, y1), yHi = std::max(y0, y1);
  if (xLo > xMin) xMin = xLo;
  if (xHi < xMax) xMax = xHi;
  if (yLo > yMin) yMin = yLo;
  if (yHi < yMax) yMax = yHi;
  UpdatePixelBounds();
  return 0;
}

int ClipRegion::IntersectPath(const RasterPath& path, const double* matrix, double flatness,
                              bool pathEvenOdd) {
  auto flat = std::make_unique<FlatPath>(path, matrix, flatness, true);
  if (flat->count == 0) {
    // An empty path clips everything away, so the bounds are turned inside out.
    xMax = xMin - 1;
    yMax = yMin - 1;
    // At a magnitude where subtracting 1 changes nothing, still end empty.
    if (!(xMax < xMin)) xMin = 0, xMax = -1;
    if (!(yMax < yMin)) yMin = 0, yMax = -1;
    UpdatePixelBounds();
    return 0;
  }
  // Tested before scaling, because the bounds are in whole pixels while an anti-aliased path is in
  // quarters. The starts of segments 0 and 2 are opposite corners: (10, 20), (10, 80), (50, 80),
  // (50, 20) yields (10, 20) and (50, 80).
  if (flat->count == 4 && (TracesRectangleVerticalFirst(flat->segments) ||
                           TracesRectangleHorizontalFirst(flat->segments))) {
    const FlatSegment* s = flat->segments;
    IntersectRect(s[0].x0, s[0].y0, s[2].x0, s[2].y0);
    return 0;
  }
  if (antialias) flat->ScaleForAntialias();
  flat->SortSegments();
  AddPath(std::move(flat), pathEvenOdd);
  return 0;
}

bool ClipRegion::TestPixel(int x, int y) {
  if (x < xMinPixel || x > xMaxPixel || y < yMinPixel || y > yMaxPixel) return false;
  for (auto& scanner : scanners) {
    const bool inside =
        antialias ? scanner->TestPoint(Quarter(x), Quarter(y)) : scanner->TestPoint(x, y);
    if (!inside) return false;
  }
  return true;
}

int ClipRegion::ClassifyRect(int x0, int y0, int x1, int y1) const {
  const double left = x0, top = y0;
  // Pixel x1 reaches to x1 + 1, added as a double so that it cannot overflow. With xMax = 100,
  // pixels 90..99 can be wholly inside, but 90..100 are partial.
  const double right = static_cast<double>(x1) + 1, bottom = static_cast<double>(y1) + 1;
  if (right <= xMin || left > xMax || bottom <= yMin || top > yMax) return kClipAllOutside;
  // Scanners are not asked here, so a region with any path answers partial at best.
  if (xMin <= left && right <= xMax && yMin <= top && bottom <= yMax && paths.empty()) {
    return kClipAllInside;
  }
  return kClipPartial;
}

int ClipRegion::ClassifySpan(int x0, int x1, int y) {
  const double left = x0, top = y;
  const double right = static_cast<double>(x1) + 1, bottom = static_cast<double>(y) + 1;
  if (right <= xMin || left > xMax || bottom <= yMin || top > yMax) return kClipAllOutside;
  if (left < xMin || right > xMax || top < yMin || bottom > yMax) return kClipPartial;
  for (auto& scanner : scanners) {
    // With anti-aliasing only the span's top sub-row is asked.
    const bool inside = antialias ? scanner->TestSpan(Quarter(x0), Quarter(x1) + 3, Quarter(y))
                                  : scanner->TestSpan(x0, x1, y);
    // A refusal may mean partly or wholly outside, so the answer is the cautious one.
    if (!inside) return kClipPartial;
  }
  return kClipAllInside;
}

void ClipRegion::ClipAntialiasRow(RasterBitmap* buffer, int* x0, int* x1, int y) {
  const int64_t bufferWidth = buffer->width;
  auto clearRuns = [&](int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, bufferWidth);
    if (from >= to) return;
    for (int i = 0; i < 4; ++i) {
      ClearBitRun(buffer->rows + i * buffer->stride, static_cast<int>(from), static_cast<int>(to));
    }
  };
  // Four bits stand for one pixel and limit is exclusive: pixels 2..5 are bits 8..23.
  const int64_t first = static_cast<int64_t>(*x0) * 4;
  const int64_t limit = static_cast<int64_t>(*x1) * 4 + 4;
  // A row outside the rectangle keeps nothing (callers normally never ask).
  if (y < yMinPixel || y > yMaxPixel) {
    clearRuns(first, limit);
    *x1 = *x0 - 1;
    return;
  }
  // With xMin = 3.5 the edge is bit 14: bits 8..13 are cleared and the span starts at pixel 3,
  // which keeps bits 14 and 15.
  const int64_t left = BitIndex(4 * xMin, -1, bufferWidth);
  if (first < left) {
    // The double remainder keeps the step back correct for a negative first, where % alone gives a
    // negative result.
    clearRuns(first - (((first % 8) + 8) % 8), left);  // from a whole byte
    *x0 = xMinPixel;
  }
  // The cap lies above any possible limit. Capping at the buffer width instead could make a span
  // running past the buffer look clipped and change x1 wrongly.
  const int64_t right = BitIndex(4 * xMax, -1, int64_t{1} << 40) + 1;
  if (right < limit) {
    clearRuns(right, limit);
    *x1 = xMaxPixel;
  }
  if (*x0 > *x1) return;
  // Each scanner works on the bits the earlier ones left, so the row ends as the intersection of
  // all paths.
  for (auto& scanner : scanners) scanner->ClipAntialiasRow(buffer, *x0, *x1, y);
}

}  // namespace morvenda::raster
