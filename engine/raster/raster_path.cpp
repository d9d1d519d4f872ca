/*
 * Builds a path as two parallel arrays, points and flags, that grow together and share one count.
 * The flags mark where a subpath begins and ends, which points are curve controls, and whether the
 * subpath is closed. subpathStart is the index where the current subpath begins; closing sets it
 * to count, so a new MoveTo is needed before more segments. Drawing calls report a wrong order
 * through their result, whereas a path too large for int throws.
 */
#include "engine/raster/raster_path.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/document/memory.h"

namespace morvenda::raster {

namespace {

using document::GMemException;

// 0, then first, doubled until needed fits; computed in 64 bits so that a
// runaway path throws instead of wrapping to a small capacity.
int GrownCapacity(int current, int needed, int first) {
  // Growing from 32 to hold 100 points goes 32, 64, 128. As the capacities are powers of two, a
  // need above 2^30 doubles to 2^31, which no longer fits an int and throws.
  int64_t capacity = current > 0 ? current : first;
  while (capacity < needed) capacity *= 2;
  if (capacity > INT_MAX) throw GMemException();
  return static_cast<int>(capacity);
}

}  // namespace

RasterPath::~RasterPath() {
  document::MemFree(points);
  document::MemFree(flags);
  document::MemFree(hints);
}

void RasterPath::GrowBy(int extraPoints) {
  const int64_t needed = static_cast<int64_t>(count) + extraPoints;
  if (needed > INT_MAX) throw GMemException();
  if (needed <= capacity) return;
  const int newCapacity = GrownCapacity(capacity, static_cast<int>(needed), 32);
  points = static_cast<PathPoint*>(
      document::MemReallocArray(points, newCapacity, static_cast<int>(sizeof(PathPoint))));
  flags = static_cast<uint8_t*>(document::MemReallocArray(flags, newCapacity, 1));
  // Set only after both arrays have been resized, since this one number stands for the size of
  // each.
  capacity = newCapacity;
}

void RasterPath::AppendPoint(double x, double y, uint8_t pointFlags) {
  GrowBy(1);
  points[count] = PathPoint{x, y};
  flags[count] = pointFlags;
  ++count;
}

RasterResult RasterPath::MoveTo(double x, double y) {
  // The current subpath is still a lone point, so a second MoveTo is refused and the first point
  // stays.
  if (count == subpathStart + 1) return RasterResult::MoveToRepeated;
  subpathStart = count;
  // A lone point is both ends of its subpath; the next segment takes the last mark away and leaves
  // the first.
  AppendPoint(x, y, kPathFirst | kPathLast);
  return RasterResult::Ok;
}

RasterResult RasterPath::LineTo(double x, double y) {
  if (!HasCurrentPoint()) return RasterResult::PointMissing;
  flags[count - 1] &= static_cast<uint8_t>(~kPathLast);
  AppendPoint(x, y, kPathLast);
  return RasterResult::Ok;
}

RasterResult RasterPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (!HasCurrentPoint()) return RasterResult::PointMissing;
  // Room for all three points is made before any flag changes, so a path that would grow too large
  // throws with its old end still marked. The AppendPoint calls below then find enough capacity.
  GrowBy(3);
  flags[count - 1] &= static_cast<uint8_t>(~kPathLast);
  AppendPoint(x1, y1, kPathControl);
  AppendPoint(x2, y2, kPathControl);
  AppendPoint(x3, y3, kPathLast);
  return RasterResult::Ok;
}

RasterResult RasterPath::CloseSubpath() {
  if (!HasCurrentPoint()) return RasterResult::PointMissing;
  // Copied by value because LineTo below may reallocate the array.
  const PathPoint first = points[subpathStart];
  const PathPoint last = points[count - 1];
  // An open run (0,0), (10,0), (10,10) gets a fourth point at (0,0); one that already ends exactly
  // there gets none. A lone point is doubled, so that even it has a segment to close.
  if (count == subpathStart + 1 || last.x != first.x || last.y != first.y) {
    LineTo(first.x, first.y);
  }
  flags[subpathStart] |= kPathClosed;
  flags[count - 1] |= kPathClosed;
  subpathStart = count;
  return RasterResult::Ok;
}

int RasterPath::AppendPath(const RasterPath& other) {
  // These are read before anything changes, because other may be this path and its count would
  // then move along with ours.
  const int oldCount = count;
  const int added = other.count;
  const int otherStart = other.subpathStart;
  if (added == 0) {  // an empty path may have no arrays to copy from
    subpathStart = otherStart + oldCount;
    return 0;
  }
  GrowBy(added);
  // other may be this path: read its arrays only after they have grown.
  std::memmove(points + oldCount, other.points, sizeof(PathPoint) * static_cast<size_t>(added));
  std::memmove(flags + oldCount, other.flags, static_cast<size_t>(added));
  count = oldCount + added;
  // The last subpath of other becomes the current one: if it starts at index 4 there and this path
  // had 10 points, it starts at 14 here. Stroke hints of other are not copied.
  subpathStart = otherStart + oldCount;
  return added;
}

void RasterPath::RecordStrokeHint(int edge1, int edge2, int firstPoint, int lastPoint) {
  // Hints have a capacity of their own, starting at 8 and doubling, independent of the points.
  if (hintCount == hintCapacity) {
    const int64_t needed = static_cast<int64_t>(hintCount) + 1;
    if (needed > INT_MAX) throw GMemException();
    hintCapacity = GrownCapacity(hintCapacity, static_cast<int>(needed), 8);
    hints = static_cast<StrokeHint*>(
        document::MemReallocArray(hints, hintCapacity, static_cast<int>(sizeof(StrokeHint))));
  }
  hints[hintCount++] = StrokeHint{edge1, edge2, firstPoint, lastPoint};
}

void RasterPath::Translate(double dx, double dy) {
  // Stroke hints hold integers rather than coordinates, so moving the points leaves them
  // unchanged.
  for (int i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
}

bool RasterPath::GetCurrentPoint(double* x, double* y) const {
  // Without a current point x and y are left untouched, so the result has to be checked before
  // they are used.
  if (!HasCurrentPoint()) return false;
  *x = points[count - 1].x;
  *y = points[count - 1].y;
  return true;
}

}  // namespace morvenda::raster
