// Result codes of the rasterizer and of raster paths.
#pragma once

#include <cstdint>

namespace morvenda::raster {

// The value 5 is never produced.
enum class RasterResult : int32_t {
  Ok = 0,
  PointMissing = 1,         // a path operation needs a current point
  PathEmpty = 2,            // a path to fill or stroke has no points
  MoveToRepeated = 3,       // a move-to directly after a move-to
  NoSavedState = 4,         // a pop found only the base state
  GlyphMissing = 6,         // the font could not produce the glyph
  ModeDiffers = 7,          // two bitmaps of different modes were to be combined
  MatrixNotInvertible = 8,  // image matrix determinant below 0.000001 in magnitude
  ScaleOverflow = 9,        // an image row buffer could not be sized
};

}  // namespace morvenda::raster
