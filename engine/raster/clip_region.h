// The clip of one rasterizer state: a rectangle intersected with any number of
// paths, each under its own fill rule, asked about whole rectangles and spans
// before single pixels.
#pragma once

#include <memory>
#include <vector>

#include "engine/raster/scan_converter.h"

namespace morvenda::raster {

class RasterBitmap;
class RasterPath;

// Answers of ClassifyRect and ClassifySpan.
enum ClipClass : int {
  kClipAllInside = 0,
  kClipAllOutside = 1,
  kClipPartial = 2,
};

// A clip region. A clip path that flattens to an axis-aligned rectangle only
// narrows the rectangle; other paths are kept (in quarter pixels with
// anti-aliasing) and tested row by row.
class ClipRegion {
 public:
  // The rectangle of the two corners in either order, no paths.
  ClipRegion(double x0, double y0, double x1, double y1, bool antialias);
  ClipRegion(const ClipRegion& other);
  ClipRegion& operator=(const ClipRegion&) = delete;
  ~ClipRegion();

  // Only ever narrows. Returns 0.
  int IntersectRect(double x0, double y0, double x1, double y1);
  // path in user space under matrix (a, b, c, d, e, f). Returns 0.
  int IntersectPath(const RasterPath& path, const double* matrix, double flatness, bool evenOdd);

  bool TestPixel(int x, int y);
  // Pixel rectangle with inclusive corners; a ClipClass.
  int ClassifyRect(int x0, int y0, int x1, int y1) const;
  // Pixels x0..x1 of row y; a ClipClass.
  int ClassifySpan(int x0, int x1, int y);
  // Clears the sub-pixels of the anti-aliasing buffer outside the region for
  // device row y between columns x0 and x1, and narrows x0 and x1 to the
  // rectangle.
  void ClipAntialiasRow(RasterBitmap* buffer, int* x0, int* x1, int y);

  bool IsEmpty() const { return xMax < xMin || yMax < yMin; }
  int PathCount() const { return static_cast<int>(paths.size()); }

  bool antialias;
  // Inside when xMin <= x <= xMax and yMin <= y <= yMax (device pixels).
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  // floor() of the four, saturated so that a huge bound from a file stays an
  // ordinary int.
  int xMinPixel = 0, yMinPixel = 0, xMaxPixel = 0, yMaxPixel = 0;
  std::vector<std::unique_ptr<FlatPath>> paths;
  std::vector<uint8_t> evenOdd;
  std::vector<std::unique_ptr<PathScanner>> scanners;

 private:
  void UpdatePixelBounds();
  void AddPath(std::unique_ptr<FlatPath> path, bool pathEvenOdd);
};

}  // namespace morvenda::raster
