// The renderer's own vector path: a flat array of points with one flag byte
// per point, in user space, optionally carrying stroke-adjust hints.
#pragma once

#include <cstdint>

#include "engine/raster/raster_result.h"

namespace morvenda::raster {

// One point of a raster path.
struct PathPoint {
  double x = 0;
  double y = 0;
};

// Bits of a point's flag byte. The flags are the whole structure of a path:
// a subpath runs from a First point to the next Last point, and a curve is
// two Control points followed by their end point.
enum PathPointFlag : uint8_t {
  kPathFirst = 1,
  kPathLast = 2,
  kPathClosed = 4,  // on the first and last point of a closed subpath
  kPathControl = 8,
};

// Ties outline points to two straight stroke sides so that flattening can
// snap those sides to whole pixels. edge1 and edge2 each begin one side (the
// side runs to the next point); firstPoint..lastPoint may be moved.
struct StrokeHint {
  int edge1 = 0;
  int edge2 = 0;
  int firstPoint = 0;
  int lastPoint = 0;
};

// A path as fills, strokes, clips and glyph outlines hand it to the
// rasterizer. Users read the arrays directly and change them only through the
// methods, which keep flags and subpathStart consistent.
class RasterPath {
 public:
  RasterPath() = default;
  ~RasterPath();
  RasterPath(const RasterPath&) = delete;
  RasterPath& operator=(const RasterPath&) = delete;

  RasterResult MoveTo(double x, double y);
  RasterResult LineTo(double x, double y);
  RasterResult CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  RasterResult CloseSubpath();

  // Copies the points and flags of other (not its hints); an open last
  // subpath of other stays open here. Returns the number of points appended.
  int AppendPath(const RasterPath& other);

  void RecordStrokeHint(int edge1, int edge2, int firstPoint, int lastPoint);
  void Translate(double dx, double dy);

  // False without a current point; otherwise the path's last point.
  bool GetCurrentPoint(double* x, double* y) const;

  bool HasCurrentPoint() const { return count > subpathStart; }

  PathPoint* points = nullptr;  // owned, capacity entries
  uint8_t* flags = nullptr;     // owned, one per point
  int count = 0;
  int capacity = 0;      // 0, then 32, doubled until a request fits
  int subpathStart = 0;  // == count when there is no current point

  StrokeHint* hints = nullptr;  // owned
  int hintCount = 0;
  int hintCapacity = 0;  // 0, then 8, doubled

 private:
  void GrowBy(int extraPoints);
  void AppendPoint(double x, double y, uint8_t pointFlags);
};

}  // namespace morvenda::raster
