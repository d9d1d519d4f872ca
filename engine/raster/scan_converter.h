// Curve flattening and scan conversion: a RasterPath carried into device
// space as straight segments (FlatPath), and the row-by-row inside test of
// such a path under the non-zero or even-odd rule (PathScanner), in whole or
// in quarter pixels for anti-aliasing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster/raster_path.h"

namespace morvenda::raster {

class RasterBitmap;

// Bits of FlatSegment::flags.
enum FlatSegmentFlag : int32_t {
  kSegmentHorizontal = 16,  // y0 == y1
  kSegmentVertical = 32,    // x0 == x1 (a single point is both)
  kSegmentUpward = 64,      // y1 < y0: the top is (x1, y1)
};

// One straight segment in device pixels (quarter pixels once scaled), in the
// direction of the path.
struct FlatSegment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double dxdy = 0;  // (x1 - x0) / (y1 - y0); 0 for horizontal and vertical
  int32_t flags = 0;

  double TopY() const { return (flags & kSegmentUpward) ? y1 : y0; }
  double TopX() const { return (flags & kSegmentUpward) ? x1 : x0; }
  double BottomY() const { return (flags & kSegmentUpward) ? y0 : y1; }
};

// Coordinates are clamped to this many device pixels either side of the
// origin as they are transformed, so that every later floor() fits an int
// even after the x4 anti-aliasing scale; no page comes near it.
constexpr double kDeviceCoordinateLimit = 67108864.0;  // 2^26

// Greatest number of straight pieces one curve is cut into.
constexpr int kMaxCurveSegments = 1024;

// A RasterPath in device space with its curves cut into segments and its
// stroke-adjust hints applied.
class FlatPath {
 public:
  // matrix: a, b, c, d, e, f (x' = a x + c y + e, y' = b x + d y + f).
  // flatness: device pixels a curve piece may stray from its chord.
  FlatPath(const RasterPath& path, const double* matrix, double flatness, bool closeSubpaths);
  FlatPath(const FlatPath& other);
  FlatPath& operator=(const FlatPath&) = delete;
  ~FlatPath();

  void ScaleForAntialias();
  // By top y, then top x; equal keys keep no particular order.
  void SortSegments();

  // Cuts the cubic p0..p3 (device space) into 1 to kMaxCurveSegments segments
  // by halving, in order along the curve.
  void FlattenCurve(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2,
                    const PathPoint& p3, double flatness);

  // Appends one segment. A segment with a NaN end is dropped: it has no place
  // on any row.
  void AddSegment(double x0, double y0, double x1, double y1);

  FlatSegment* segments = nullptr;  // owned
  int count = 0;
  int capacity = 0;  // 0, then 32, doubled

 private:
  void ApplyStrokeHints(const RasterPath& path, PathPoint* devicePoints) const;
};

// First and last pixel column an edge touches in one row, and its winding.
struct Crossing {
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t winding = 0;
};

// Walks a sorted FlatPath row by row (rows in the path's own units: pixels,
// or quarter pixels after ScaleForAntialias) and answers what is inside.
// Edges are inclusive: a pixel touched by an edge is inside.
class PathScanner {
 public:
  // flatPath must stay alive and sorted while the scanner is used.
  PathScanner(const FlatPath* flatPath, bool evenOdd);
  PathScanner(const PathScanner&) = delete;
  PathScanner& operator=(const PathScanner&) = delete;

  void ComputeRowCrossings(int y);
  // The next inside span of row y, left to right; false when there is none.
  bool ScanSpan(int y, int* x0, int* x1);
  bool TestPoint(int x, int y);
  // Whether every pixel x0..x1 (inclusive) of row y is inside.
  bool TestSpan(int x0, int x1, int y);
  // The box in device pixels of a path held in quarter pixels (truncation
  // towards zero).
  void GetBoundsAntialiased(int* outXMin, int* outYMin, int* outXMax, int* outYMax) const;

  // Writes sub-rows 4y..4y+3 of device row y into the four-row Bilevel buffer
  // and answers the device columns that may be covered (xMin > xMax when
  // none). Only the bytes of those columns are meaningful afterwards: the
  // buffer is cleared over the path's box, not over its whole width.
  void RenderAntialiasRow(RasterBitmap* buffer, int* outXMin, int* outXMax, int y);
  // Clears the sub-pixels of device row y, columns x0..x1, outside the path.
  void ClipAntialiasRow(RasterBitmap* buffer, int x0, int x1, int y);

  const FlatPath* path;
  bool evenOdd;
  int xMin = 1, yMin = 1, xMax = 0, yMax = 0;
  int currentRow = 0;
  int cursor = 0;
  int winding = 0;
  std::vector<Crossing> crossings;

 private:
  bool CountsInside(int total) const { return evenOdd ? (total & 1) != 0 : total != 0; }
  // Crossings of row y with the cursor at the row's start.
  void RestartRow(int y);

  // Segments (indices into path) that may still reach rows from currentRow
  // on; replaces a walk from firstSegment, which turns quadratic when one
  // tall segment sits early in the order (clip paths of many glyphs).
  std::vector<int> active_;
  int nextSegment_ = 0;  // first segment not yet taken into active_
};

// Sets bits [start, end) of a Bilevel row, most significant bit first.
void SetBitRun(uint8_t* row, int start, int end);
// Clears bits [start, end) of a Bilevel row.
void ClearBitRun(uint8_t* row, int start, int end);

}  // namespace morvenda::raster
