// Which cells of a tiling pattern cover a clip box: the column and row range
// that the tiling-pattern fill runs (or hands to the device).
#pragma once

#include <cstdint>

#include "engine/content/affine_matrix.h"

namespace morvenda::content {

// Columns firstColumn..endColumn-1 and rows firstRow..endRow-1.
struct TileRange {
  int32_t firstColumn = 0;
  int32_t firstRow = 0;
  int32_t endColumn = 0;
  int32_t endRow = 0;
};

enum class TileRangeResult {
  Ok,
  EmptyClip,  // nothing can be painted
  BadStep,    // a zero or non-finite step: no finite tiling
  TooMany,    // more tiles than kMaxPatternTiles: running them would hang the page
};

// A fine pattern under a page-size clip can ask for billions of cell runs.
constexpr int64_t kMaxPatternTiles = 1000000;

// clip: device-space xMin, yMin, xMax, yMax; deviceToPattern maps device
// space into pattern space; cell: the pattern's box x1, y1, x2, y2. The sign
// of a step does not matter. Every double is checked and clamped before it
// becomes an integer.
TileRangeResult ComputeTileRange(const AffineMatrix& deviceToPattern, const double* clip,
                                 const double* cell, double xStep, double yStep, TileRange* range);

}  // namespace morvenda::content
