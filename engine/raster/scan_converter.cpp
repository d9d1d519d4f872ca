/*
 * Carries a path into device space as straight segments and answers, row by row, which pixels or
 * quarter pixels lie inside it. The order of calls matters: a FlatPath is built, scaled by 4 if
 * anti-aliasing is wanted, and sorted, and only then handed to a PathScanner, which caches the
 * path's box and relies on the sort. The scanner keeps the crossings of one current row, and its
 * span and point queries share them, recomputing when asked for another row. Rows asked for in
 * rising order are cheap; going back rebuilds the active list from the first segment. For
 * anti-aliasing, one call renders four sub-rows into a bit buffer and another can then clear what
 * a clip path leaves outside.
 */
#include "engine/raster/scan_converter.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/document/memory.h"
#include "engine/raster/curve_halving.h"
#include "engine/raster/raster_bitmap.h"

namespace morvenda::raster {

namespace {

using document::GMemException;

// Transformed coordinates come from the file and the CTM (1e30, infinity);
// clamping here keeps every floor() of the scan conversion inside an int.
// NaN passes through and is dropped when its segment is added.
double ClampCoordinate(double v) {
  if (v > kDeviceCoordinateLimit) return kDeviceCoordinateLimit;
  if (v < -kDeviceCoordinateLimit) return -kDeviceCoordinateLimit;
  return v;
}

// floor() as an int for values the clamp already bounded; saturates rather
// than overflow should a path be scaled more than once.
int FloorToInt(double v) {
  // The coordinate limit of 2^26 times 4 is 2^28, so a path scaled once stays well inside this
  // bound.
  constexpr double kLimit = 1073741824.0;  // 2^30
  // Written as a negated comparison so that NaN also lands here instead of reaching the cast,
  // where it would be undefined.
  if (!(v > -kLimit)) return -1073741824;
  if (v >= kLimit) return 1073741824;
  return static_cast<int>(std::floor(v));
}

// Row index of a sub-row, saturated like FloorToInt.
int SubRow(int deviceRow, int i) {
  int64_t row = static_cast<int64_t>(deviceRow) * 4 + i;
  return static_cast<int>(std::clamp<int64_t>(row, -1073741824, 1073741824));
}

bool HasNan(const PathPoint& p) { return std::isnan(p.x) || std::isnan(p.y); }

}  // namespace

// The end is exclusive and nothing is checked against the row's size, so callers clip first. Bits
// 3 to 13 (start 3, end 14) give firstMask 0x1F for byte 0 and lastMask 0xFC for byte 1.
void SetBitRun(uint8_t* row, int start, int end) {
  if (start >= end) return;
  const int firstByte = start >> 3, lastByte = (end - 1) >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (start & 7));
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  // Both ends in one byte need the masks combined: start 2, end 5 gives 0x3F & 0xF8 = 0x38.
  // Falling through would set bits outside the run and hand memset a negative length turned huge.
  if (firstByte == lastByte) {
    row[firstByte] |= firstMask & lastMask;
    return;
  }
  row[firstByte] |= firstMask;
  std::memset(row + firstByte + 1, 0xFF, static_cast<size_t>(lastByte - firstByte - 1));
  row[lastByte] |= lastMask;
}

// Uses the masks of SetBitRun inverted, so neighbouring bits in the two end bytes survive. An
// empty or reversed run changes nothing, which ClipAntialiasRow relies on.
void ClearBitRun(uint8_t* row, int start, int end) {
  if (start >= end) return;
  const int firstByte = start >> 3, lastByte = (end - 1) >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (start & 7));
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  if (firstByte == lastByte) {
    row[firstByte] &= static_cast<uint8_t>(~(firstMask & lastMask));
    return;
  }
  row[firstByte] &= static_cast<uint8_t>(~firstMask);
  std::memset(row + firstByte + 1, 0, static_cast<size_t>(lastByte - firstByte - 1));
  row[lastByte] &= static_cast<uint8_t>(~lastMask);
}

// ---------------------------------------------------------------------------
// FlatPath

FlatPath::FlatPath(const RasterPath& path, const double* matrix, double flatness,
                   bool closeSubpaths) {
  const int n = path.count;
  if (n == 0) return;
  // The points are transformed into a copy before any segment is made, because the hints compare
  // neighbouring points and move them in place; the source path stays as it was.
  std::vector<PathPoint> device(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const PathPoint& p = path.points[i];
    device[i].x = ClampCoordinate(matrix[0] * p.x + matrix[2] * p.y + matrix[4]);
    device[i].y = ClampCoordinate(matrix[1] * p.x + matrix[3] * p.y + matrix[5]);
  }
  if (path.hintCount > 0) ApplyStrokeHints(path, device.data());

  PathPoint current{}, start{};
  bool haveCurrent = false;
  for (int i = 0; i < n; ++i) {
    const uint8_t f = path.flags[i];
    if (f & kPathFirst) {
      current = start = device[i];
      haveCurrent = true;
      continue;
    }
    // Points ahead of the first subpath start have nothing to connect to and are skipped.
    if (!haveCurrent) continue;
    int end = i;
    if (f & kPathControl) {
      // A curve needs two more points after this one. If the path ends too early the walk stops,
      // keeping the segments already added.
      if (i + 2 >= n) break;
      FlattenCurve(current, device[i], device[i + 1], device[i + 2], flatness);
      end = i + 2;
      i += 2;
    } else {
      AddSegment(current.x, current.y, device[i].x, device[i].y);
    }
    current = device[end];
    // The closing segment is left out when the subpath already ends on its start, which would only
    // add a single-point segment.
    if ((path.flags[end] & kPathLast) && closeSubpaths &&
        (current.x != start.x || current.y != start.y)) {
      AddSegment(current.x, current.y, start.x, start.y);
    }
  }
}

// The copy's capacity is exactly its count, so the next AddSegment on it reallocates.
FlatPath::FlatPath(const FlatPath& other) : count(other.count), capacity(other.count) {
  if (count == 0) {
    capacity = 0;
    return;
  }
  segments = static_cast<FlatSegment*>(
      document::MemAllocArray(count, static_cast<int>(sizeof(FlatSegment))));
  std::memcpy(segments, other.segments, sizeof(FlatSegment) * static_cast<size_t>(count));
}

FlatPath::~FlatPath() { document::MemFree(segments); }

// Moves the edges of hinted strokes to whole pixels so that equal widths draw equally wide. All
// snaps are worked out from unmoved points first; the second loop then shifts points, and a point
// covered by several hints is tested at the position an earlier hint gave it.
void FlatPath::ApplyStrokeHints(const RasterPath& path, PathPoint* p) const {
  struct Snap {
    bool vertical;
    double lo, hi, mid, sLo, sHi, sMid;
  };
  const int n = path.count;
  std::vector<Snap> snaps(static_cast<size_t>(path.hintCount));
  // Every hint is checked before any is applied: one hint that is not
  // axis-aligned (or names a point the path lacks) disables them all.
  for (int h = 0; h < path.hintCount; ++h) {
    const StrokeHint& hint = path.hints[h];
    if (hint.edge1 < 0 || hint.edge1 + 1 >= n || hint.edge2 < 0 || hint.edge2 + 1 >= n) return;
    const PathPoint &e1 = p[hint.edge1], &e1Next = p[hint.edge1 + 1];
    const PathPoint &e2 = p[hint.edge2], &e2Next = p[hint.edge2 + 1];
    Snap& s = snaps[h];
    double a, b;
    // The comparison is exact, so a slightly rotated matrix disables the hints. An edge whose two
    // points coincide passes both tests and counts as vertical if the other edge allows it.
    if (e1.x == e1Next.x && e2.x == e2Next.x) {
      s.vertical = true;
      a = e1.x;
      b = e2.x;
    } else if (e1.y == e1Next.y && e2.y == e2Next.y) {
      s.vertical = false;
      a = e1.y;
      b = e2.y;
    } else {
      return;
    }
    s.lo = std::min(a, b);
    s.hi = std::max(a, b);
    s.mid = (s.lo + s.hi) / 2;
    // Edges at 10.3 and 12.6 give width 2, sLo 10, sHi 11.99 and sMid 10.995. Width 0 becomes 1 so
    // that a thin stroke keeps one pixel.
    double width = std::floor(s.hi - s.lo + 0.5);
    if (width == 0) width = 1;
    s.sLo = std::floor(s.lo + 0.5);
    // Touched pixels count as inside, so an edge at exactly 12 would also paint column 12; taking
    // 0.01 off makes it end in column 11.
    s.sHi = s.sLo + width - 0.01;
    s.sMid = (s.sLo + s.sHi) / 2;
  }
  for (int h = 0; h < path.hintCount; ++h) {
    const StrokeHint& hint = path.hints[h];
    const Snap& s = snaps[h];
    const int last = std::min(hint.lastPoint, n - 1);
    for (int k = std::max(hint.firstPoint, 0); k <= last; ++k) {
      double& v = s.vertical ? p[k].x : p[k].y;
      // The first match wins, so in a stroke thinner than the tolerance a point goes to the low
      // edge. Points near none of the three positions stay where they are.
      if (s.lo - 0.01 < v && v < s.lo + 0.01) {
        v = s.sLo;
      } else if (s.mid - 0.01 < v && v < s.mid + 0.01) {
        v = s.sMid;
      } else if (s.hi - 0.01 < v && v < s.hi + 0.01) {
        v = s.sHi;
      }
    }
  }
}

void FlatPath::AddSegment(double x0, double y0, double x1, double y1) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
  if (count == capacity) {
    int64_t grown = capacity > 0 ? static_cast<int64_t>(capacity) * 2 : 32;
    // Checked in 64 bits before narrowing, since the doubled capacity may exceed an int.
    if (grown > INT_MAX) throw GMemException();
    segments = static_cast<FlatSegment*>(document::MemReallocArray(
        segments, static_cast<int>(grown), static_cast<int>(sizeof(FlatSegment))));
    capacity = static_cast<int>(grown);
  }
  FlatSegment& s = segments[count++];
  s.x0 = ClampCoordinate(x0);
  s.y0 = ClampCoordinate(y0);
  s.x1 = ClampCoordinate(x1);
  s.y1 = ClampCoordinate(y1);
  s.flags = 0;
  s.dxdy = 0;
  // The slope is computed only when both coordinates differ, which keeps the division away from
  // zero. The flags are set after clamping, because clamping can make a slanted segment horizontal
  // or vertical.
  if (s.y0 == s.y1) {
    s.flags |= kSegmentHorizontal;
    if (s.x0 == s.x1) s.flags |= kSegmentVertical;
  } else if (s.x0 == s.x1) {
    s.flags |= kSegmentVertical;
  } else {
    s.dxdy = (s.x1 - s.x0) / (s.y1 - s.y0);
  }
  if (s.y1 < s.y0) s.flags |= kSegmentUpward;
}

void FlatPath::FlattenCurve(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2,
                            const PathPoint& p3, double flatness) {
  // A NaN anywhere would only yield segments that are dropped.
  if (HasNan(p0) || HasNan(p1) || HasNan(p2) || HasNan(p3)) return;
  // Halving stops at one slot, so at most kMaxCurveSegments pieces.
  const double flatness2 = flatness * flatness;
  HalveCurve(
      p0, p1, p2, p3,
      [flatness2](const PathPoint& start, const PathPoint& control1, const PathPoint& control2,
                  const PathPoint& end) {
        // A piece is flat when both control points lie within flatness of the chord's midpoint,
        // compared as squares to avoid roots. This is stricter than distance from the chord: a
        // straight curve 60 pixels long with controls at its thirds has them 10 pixels from the
        // midpoint and is still halved at flatness 1.
        const PathPoint mid = Midpoint(start, end);
        return SquaredDistance(control1, mid) <= flatness2 &&
               SquaredDistance(control2, mid) <= flatness2;
      },
      [this](const PathPoint& start, const PathPoint& end) {
        AddSegment(start.x, start.y, end.x, end.y);
      });
}

// Slope, flags and sort order stay valid because x and y grow alike. Call it once, and before a
// PathScanner is built, since the scanner stores its box at construction.
void FlatPath::ScaleForAntialias() {
  for (int i = 0; i < count; ++i) {
    segments[i].x0 *= 4;
    segments[i].y0 *= 4;
    segments[i].x1 *= 4;
    segments[i].y1 *= 4;
  }
}

// PathScanner takes its top row from the first segment and stops gathering at the first one that
// starts below the row, so an unsorted path would lose edges.
void FlatPath::SortSegments() {
  std::sort(segments, segments + count, [](const FlatSegment& a, const FlatSegment& b) {
    const double ay = a.TopY(), by = b.TopY();
    if (ay != by) return ay < by;
    return a.TopX() < b.TopX();
  });
}

// ---------------------------------------------------------------------------
// PathScanner

PathScanner::PathScanner(const FlatPath* flatPath, bool evenOdd)
    : path(flatPath), evenOdd(evenOdd) {
  // An empty path keeps the header's defaults, a box whose minimum exceeds its maximum.
  if (path->count > 0) {
    double lowX = path->segments[0].x0, highX = lowX, highY = path->segments[0].BottomY();
    for (int i = 0; i < path->count; ++i) {
      const FlatSegment& s = path->segments[i];
      lowX = std::min({lowX, s.x0, s.x1});
      highX = std::max({highX, s.x0, s.x1});
      highY = std::max(highY, s.BottomY());
    }
    xMin = FloorToInt(lowX);
    xMax = FloorToInt(highX);
    yMin = FloorToInt(path->segments[0].TopY());
    yMax = FloorToInt(highY);
  }
  // The row just above the path has no crossings, so the empty list is already its right answer
  // and the first row inside the path triggers a computation.
  currentRow = yMin - 1;
}

// Gathers the segments touching row y and turns each into a range of columns plus a winding. The
// active list carries over between rows, so a downward walk takes in each segment once.
void PathScanner::ComputeRowCrossings(int y) {
  const FlatSegment* segs = path->segments;
  const double top = y, bottom = static_cast<double>(y) + 1;
  // Going up may need segments already discarded, so gathering restarts from the first one.
  if (y < currentRow) {
    active_.clear();
    nextSegment_ = 0;
  }
  // Segments whose bottom lies above the row never reach it again (rows only
  // go down between restarts).
  active_.erase(std::remove_if(active_.begin(), active_.end(),
                               [&](int i) { return segs[i].BottomY() < top; }),
                active_.end());
  // The sort by top y means no segment after the first that starts at or
  // below the row's bottom line can reach the row.
  while (nextSegment_ < path->count && segs[nextSegment_].TopY() < bottom) {
    // A segment that ended above a skipped-to row is passed over for good, as lower rows cannot
    // reach it either.
    if (segs[nextSegment_].BottomY() >= top) active_.push_back(nextSegment_);
    ++nextSegment_;
  }

  crossings.clear();
  for (int i : active_) {
    const FlatSegment& s = segs[i];
    Crossing c;
    if (s.flags & kSegmentHorizontal) {
      c.x0 = FloorToInt(std::min(s.x0, s.x1));
      c.x1 = FloorToInt(std::max(s.x0, s.x1));
    } else if (s.flags & kSegmentVertical) {
      c.x0 = c.x1 = FloorToInt(s.x0);
    } else {
      const double lo = std::min(s.x0, s.x1), hi = std::max(s.x0, s.x1);
      // The line is extended to the row's top and bottom, then held to the segment's own ends.
      // From (0, 0.5) to (10, 0.7) the slope is 50, so row 0 yields -25 and 25, clamped to 0 and
      // 10.
      const double xa = std::clamp(s.x0 + (top - s.y0) * s.dxdy, lo, hi);
      const double xb = std::clamp(s.x0 + (bottom - s.y0) * s.dxdy, lo, hi);
      c.x0 = FloorToInt(std::min(xa, xb));
      c.x1 = FloorToInt(std::max(xa, xb));
    }
    // The winding is counted along the row's top line: a segment counts when
    // top.y <= y < bottom.y, so a shape's bottom row is still reached by its
    // edges but not filled past them.
    if (!(s.flags & kSegmentHorizontal) && s.TopY() <= top && top < s.BottomY()) {
      c.winding = evenOdd ? 1 : ((s.flags & kSegmentUpward) ? 1 : -1);
    }
    crossings.push_back(c);
  }
  // ScanSpan and TestPoint walk left to right and rely on this order by x0; x1 may still go up and
  // down.
  std::sort(crossings.begin(), crossings.end(),
            [](const Crossing& a, const Crossing& b) { return a.x0 < b.x0; });
  currentRow = y;
  cursor = 0;
  winding = 0;
}

// Rewinds to the row's start even when the row is already current, since an earlier ScanSpan may
// have used up its crossings.
void PathScanner::RestartRow(int y) {
  if (y != currentRow) {
    ComputeRowCrossings(y);
  } else {
    cursor = 0;
    winding = 0;
  }
}

// Crossings 2..3 (+1), 8..9 (-1), 9..12 (+1) and 15..15 (-1) come out as one span 2..15: the walk
// goes on while the winding is inside or the next edge overlaps. Spans that merely adjoin are
// returned separately, and columns may lie outside the bitmap.
bool PathScanner::ScanSpan(int y, int* x0, int* x1) {
  if (y != currentRow) ComputeRowCrossings(y);
  const int n = static_cast<int>(crossings.size());
  if (cursor >= n) return false;
  const Crossing& first = crossings[cursor++];
  int spanStart = first.x0, spanEnd = first.x1;
  winding += first.winding;
  while (cursor < n && (crossings[cursor].x0 <= spanEnd || CountsInside(winding))) {
    spanEnd = std::max(spanEnd, crossings[cursor].x1);
    winding += crossings[cursor].winding;
    ++cursor;
  }
  *x0 = spanStart;
  *x1 = spanEnd;
  return true;
}

// Leaves the scan position alone unless the row changes. With crossings 2..3 (+1) and 8..9 (-1),
// column 5 sums to 1 and is inside, while column 10 sums to 0 and is outside.
bool PathScanner::TestPoint(int x, int y) {
  if (y != currentRow) ComputeRowCrossings(y);
  int total = 0;
  for (const Crossing& c : crossings) {
    if (x < c.x0) break;
    if (x <= c.x1) return true;
    total += c.winding;
  }
  return CountsInside(total);
}

bool PathScanner::TestSpan(int x0, int x1, int y) {
  if (y != currentRow) ComputeRowCrossings(y);
  const size_t n = crossings.size();
  size_t i = 0;
  int total = 0;
  while (i < n && crossings[i].x1 < x0) total += crossings[i++].winding;
  // Held in 64 bits so that x0 - 1 cannot overflow. An empty range, x0 above x1, skips the loop
  // and answers true.
  int64_t covered = static_cast<int64_t>(x0) - 1;  // last pixel known inside
  while (covered < x1) {
    // Past the last crossing nothing counts as inside, whatever the winding, which matches where
    // ScanSpan ends its spans.
    if (i >= n) return false;
    const Crossing& c = crossings[i++];
    if (c.x0 > covered + 1 && !CountsInside(total)) return false;  // a gap
    covered = std::max<int64_t>(covered, c.x1);
    total += c.winding;
  }
  return true;
}

// Meaningful only if the path was scaled before this scanner was built: quarter pixels 5 to 22
// give columns 1 to 5.
void PathScanner::GetBoundsAntialiased(int* outXMin, int* outYMin, int* outXMax,
                                       int* outYMax) const {
  *outXMin = xMin / 4;
  *outYMin = yMin / 4;
  *outXMax = xMax / 4;
  *outYMax = yMax / 4;
}

// Hot path: one call per device row of an anti-aliased fill. Spans are set
// as whole byte runs; no allocation or virtual call happens per pixel.
void PathScanner::RenderAntialiasRow(RasterBitmap* buffer, int* outXMin, int* outXMax, int y) {
  assert(buffer->mode == BitmapMode::Bilevel && buffer->height >= 4 && buffer->stride > 0);
  const int bufferWidth = buffer->width;
  // Only the path's box can hold spans, so only its bytes need clearing;
  // clearing the whole buffer would cost a page width for every tiny fill.
  const int clearFrom = std::max(xMin, 0), clearTo = std::min(xMax, bufferWidth - 1);
  // When the box misses the buffer nothing is cleared, and the spans below are all clipped away
  // too.
  if (clearFrom <= clearTo) {
    for (int i = 0; i < 4; ++i) {
      std::memset(buffer->rows + i * buffer->stride + (clearFrom >> 3), 0,
                  static_cast<size_t>((clearTo >> 3) - (clearFrom >> 3) + 1));
    }
  }
  // These start so that any span replaces them. Sub-pixels 5 to 10 give leastStart 5 and
  // greatestEnd 11, hence device columns 1 to 2.
  int leastStart = bufferWidth, greatestEnd = -1;
  for (int i = 0; i < 4; ++i) {
    uint8_t* row = buffer->rows + i * buffer->stride;
    RestartRow(SubRow(y, i));
    int x0, x1;
    while (ScanSpan(currentRow, &x0, &x1)) {
      const int start = std::max(x0, 0);
      const int end =
          static_cast<int>(std::min<int64_t>(static_cast<int64_t>(x1) + 1, bufferWidth));
      if (start >= end) continue;
      SetBitRun(row, start, end);
      leastStart = std::min(leastStart, start);
      greatestEnd = std::max(greatestEnd, end);
    }
  }
  if (greatestEnd < 0) {
    *outXMin = 0;
    *outXMax = -1;
    return;
  }
  *outXMin = leastStart / 4;
  *outXMax = (greatestEnd - 1) / 4;
}

// Only clears bits, so run after RenderAntialiasRow on the same buffer and row it leaves the
// intersection of both paths. An empty column range such as 0 to -1 gives no sub-pixels and
// changes nothing.
void PathScanner::ClipAntialiasRow(RasterBitmap* buffer, int x0, int x1, int y) {
  const int bufferWidth = buffer->width;
  const int end =
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(x1) * 4 + 4, 0, bufferWidth));
  const int begin =
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(x0) * 4, 0, bufferWidth));
  for (int i = 0; i < 4; ++i) {
    uint8_t* row = buffer->rows + i * buffer->stride;
    RestartRow(SubRow(y, i));
    // b is the first sub-pixel not yet decided. For columns 1 to 2 the range is 4 to 11; a span
    // 6..9 clears 4 and 5, moves b to 10, and the call after the loop clears 10 and 11.
    int b = begin, spanStart, spanEnd;
    while (b < end && ScanSpan(currentRow, &spanStart, &spanEnd)) {
      ClearBitRun(row, b, std::min(spanStart, end));
      // Spans left of the range must not pull b back, and those beyond it must not push b past
      // end.
      b = static_cast<int>(
          std::max<int64_t>(b, std::min<int64_t>(static_cast<int64_t>(spanEnd) + 1, end)));
    }
    ClearBitRun(row, b, end);
  }
}

}  // namespace morvenda::raster
