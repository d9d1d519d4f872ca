// Rendered Type 3 glyphs of the raster device: one cache per font and 2 x 2
// matrix, whose cells hold glyph bitmaps by character code, and the record
// of a glyph whose procedure is being drawn into a cell.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/raster_bitmap.h"
#include "engine/raster/rasterizer.h"

namespace morvenda::raster {

// The label of one cell: the code it holds and how recently its way was
// filled.
struct Type3GlyphTag {
  uint16_t code = 0;
  // Bit 15 (kInUse): the cell holds a glyph. Low 15 bits: the way's age in
  // its set, 0 newest to 7 oldest.
  uint16_t age = 0;
};

// Where a cache cell lies relative to the glyph origin, in device pixels.
struct Type3CellGeometry {
  int x = 0;  // left column and top row, from the origin
  int y = 0;
  int width = 0;
  int height = 0;
};

// Glyph bitmaps of one Type 3 font at one 2 x 2 matrix, in sets of eight
// ways picked by the character code.
class Type3GlyphCache {
 public:
  static constexpr int kWayCount = 8;
  static constexpr uint16_t kInUse = 0x8000;
  static constexpr uint16_t kAgeMask = 0x7fff;
  // Cells whose pixel box passes this many pixels from the origin, or whose
  // data would pass kMaxDataBytes, are not made: such glyphs are drawn
  // straight onto the page every time instead.
  static constexpr double kMaxCellReach = 1 << 16;
  static constexpr int64_t kMaxDataBytes = int64_t{16} << 20;

  // The cell of a device box (xMin..xMax, yMin..yMax) around the origin
  // (tx, ty), with a three-pixel margin. False, with nothing set, when the
  // box is not finite, reaches too far, or its cells would be too large.
  static bool CellForDeviceBox(double xMin, double yMin, double xMax, double yMax, double tx,
                               double ty, bool antiAliased, Type3CellGeometry* cell);

  // A cache without cells (cell null) draws nothing from memory: every
  // glyph of its font and matrix runs its procedure. The data block is
  // allocated when the first cell is reserved, so that a font whose glyphs
  // all paint in colour costs nothing.
  Type3GlyphCache(int fontObjectNumber, int fontGeneration, const double* matrix,
                  const Type3CellGeometry* cell, bool hasFontBox, bool antiAliased);
  Type3GlyphCache(const Type3GlyphCache&) = delete;
  Type3GlyphCache& operator=(const Type3GlyphCache&) = delete;

  bool HasCells() const { return setCount > 0; }
  // Same font identity and exactly the same four matrix entries.
  bool Matches(int number, int generation, const double* m) const;
  // The cell index (set x 8 + way) holding code, or -1. Leaves the ages.
  int FindCell(uint32_t code) const;
  // Takes the oldest way of code's set for it: that way becomes the newest,
  // every other way of the set one older. The cell counts as holding the
  // glyph only after MarkFilled, so that a nested use of the same code never
  // draws a cell whose pixels are still being made. -1 without cells.
  int ReserveCell(uint32_t code);
  void MarkFilled(int cell);
  uint8_t* CellData(int cell) {
    return data.data() + static_cast<size_t>(cell) * static_cast<size_t>(glyphBytes);
  }
  const uint8_t* CellData(int cell) const {
    return data.data() + static_cast<size_t>(cell) * static_cast<size_t>(glyphBytes);
  }
  // Whether the glyph box (relative to the origin) lies inside the cell.
  bool GlyphFits(double xMin, double yMin, double xMax, double yMax) const;

  int fontNumber;
  int fontGeneration;
  double matrix[4];
  int cellX = 0;
  int cellY = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  bool hasFontBox;
  bool antiAliased;
  int glyphBytes = 0;  // of one cell
  int setCount = 0;    // 8, 4, 2 or 1 by glyphBytes; 0 without cells
  int wayCount = kWayCount;
  std::vector<uint8_t> data;  // setCount x 8 cells, once a cell was reserved
  std::vector<Type3GlyphTag> tags;
};

// One Type 3 glyph whose procedure runs, from BeginType3Glyph to
// EndType3Glyph. Records nest (newest first) when a procedure shows Type 3
// text itself.
struct Type3GlyphRecord {
  uint32_t code = 0;
  // Shared with the device's list: a procedure that shows text in eight
  // other fonts pushes the cache out of the list while this record still
  // writes into it.
  std::shared_ptr<Type3GlyphCache> cache;
  int cell = -1;  // the reserved cell, or -1 while the glyph draws straight
  // The glyph box was seen: a second one (a malformed procedure) changes
  // nothing.
  bool boxSeen = false;
  // Open groups when the cell was reserved: tells a page cut short which of
  // the two record kinds holds the page bitmap.
  int groupDepth = 0;
  double savedOriginX = 0;  // the translation when the glyph box was set
  double savedOriginY = 0;
  double deviceShiftX = 0;  // moved onto the glyph bitmap's pixel grid by this
  double deviceShiftY = 0;
  RasterBitmap* glyphBitmap = nullptr;  // not owned: the device's bitmap meanwhile
  // Declared in this order so that the rasterizer goes before its bitmap.
  std::unique_ptr<RasterBitmap> savedBitmap;
  std::unique_ptr<Rasterizer> savedRasterizer;
  std::unique_ptr<Type3GlyphRecord> next;
};

}  // namespace morvenda::raster
