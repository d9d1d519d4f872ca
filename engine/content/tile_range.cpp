/*
 * Turns a device-space clip box into half-open ranges of the tile columns and rows whose cells
 * touch it. The clip and steps are checked first, then the clip's corners go through the matrix,
 * and the bounds found there are divided by the step sizes. The caller's range is written only on
 * Ok.
 */
#include "engine/content/tile_range.h"

#include <algorithm>
#include <cmath>

#include "engine/content/number_conversion.h"

namespace morvenda::content {

TileRangeResult ComputeTileRange(const AffineMatrix& deviceToPattern, const double* clip,
                                 const double* cell, double xStep, double yStep, TileRange* range) {
  // Written as negated comparisons so that a NaN bound is rejected too; a clip of zero width or
  // height passes.
  if (!(clip[0] <= clip[2]) || !(clip[1] <= clip[3])) return TileRangeResult::EmptyClip;
  double xs = std::fabs(xStep);
  double ys = std::fabs(yStep);
  if (!(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys)) {
    return TileRangeResult::BadStep;
  }
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  const double corners[4][2] = {
      {clip[0], clip[1]}, {clip[2], clip[1]}, {clip[0], clip[3]}, {clip[2], clip[3]}};
  // Under rotation or skew any corner can hold an extreme, so all four are mapped.
  for (int i = 0; i < 4; ++i) {
    double x, y;
    deviceToPattern.Apply(corners[i][0], corners[i][1], &x, &y);
    if (i == 0) {
      xMin = xMax = x;
      yMin = yMax = y;
    } else {
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
  }
  // Tile i spans cell[0] + i * xs to cell[2] + i * xs. With a cell of 0..10, a step of 10 and
  // bounds 25..42, i0 is ceil(1.5) = 2 and i1 is floor(4.2) + 1 = 5, giving columns 2, 3 and 4.
  double i0 = std::ceil((xMin - cell[2]) / xs);
  double i1 = std::floor((xMax - cell[0]) / xs) + 1;
  double j0 = std::ceil((yMin - cell[3]) / ys);
  double j1 = std::floor((yMax - cell[1]) / ys) + 1;
  // A NaN anywhere (from the matrix or the cell) leaves no sensible range.
  if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) {
    return TileRangeResult::TooMany;
  }
  double columns = std::max(0.0, i1 - i0);
  double rows = std::max(0.0, j1 - j0);
  if (columns * rows > static_cast<double>(kMaxPatternTiles)) return TileRangeResult::TooMany;
  range->firstColumn = ClampToInt32(i0);
  range->endColumn = ClampToInt32(i1);
  range->firstRow = ClampToInt32(j0);
  range->endRow = ClampToInt32(j1);
  return TileRangeResult::Ok;
}

}  // namespace morvenda::content
