// The per-pixel end of all drawing: a cursor that walks one row of a bitmap
// and composites the source colour into every pixel it paints. Fills,
// strokes, glyphs, images and bitmap compositing all paint through it.
#pragma once

#include <cstdint>

#include "engine/raster/blend_functions.h"
#include "engine/raster/raster_bitmap.h"

namespace morvenda::raster {

class HalftoneScreen;
class RasterPattern;

// Rounded division by 255 for 0 <= v <= 65025.
inline int Div255(int v) { return (v + (v >> 8) + 128) >> 8; }

// A position in a bitmap with everything needed to paint there: the source,
// its opacity, and pointers into every plane the pixel touches. Started by
// Rasterizer::StartPaintCursor, moved by Rasterizer::MoveCursor.
struct PaintCursor {
  int x = 0;
  int y = 0;
  // Asked for every pixel's colour; null when the colour was fetched once.
  const RasterPattern* pattern = nullptr;
  // Source opacity 0..1; opacity x 255 when there is no soft mask and shape
  // is used.
  double alpha = 1.0;
  bool useShape = false;
  uint8_t alphaByte = 255;          // floor(opacity x 255 + 0.5): no soft mask, no shape
  const uint8_t* colour = nullptr;  // colourBuffer, or the caller's bytes
  uint8_t colourBuffer[3] = {0, 0, 0};
  const uint8_t* backdropAlpha = nullptr;  // group backdrop's alpha plane, or null
  const uint8_t* softMask = nullptr;       // soft-mask byte, or null
  uint8_t* destination = nullptr;          // the pixel's first byte (Bilevel: its byte)
  int bitMask = 0x80;                      // Bilevel: the pixel's bit in its byte
  uint8_t* destinationAlpha = nullptr;     // bitmap's alpha plane, or null
  double shape = 1.0;                      // set before each pixel when useShape
  bool plain = false;                      // opacity 1, no soft mask, no shape, not in a group
  int variant = 0;                         // compositing variant 0..5

  // Copied from the rasterizer when the cursor is started, so that painting a
  // pixel reads nothing but the cursor.
  BitmapMode mode = BitmapMode::Gray8;
  int bytesPerPixel = 1;  // 0 for Bilevel
  const HalftoneScreen* screen = nullptr;
  BlendFunction blendFunction = nullptr;
};

}  // namespace morvenda::raster
