// Octree colour quantizer: picks at most a given number of colours that
// represent a picture, for the palette formats.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/raster_image.h"

namespace morvenda::imaging {

// Colours are sorted into an octree colourBits levels deep; while there are
// more leaves than allowed, the deepest branch folds into one colour (the
// mean of what it held).
class ColorQuantizer {
 public:
  // maxColors 1..256, colorBits 1..8.
  ColorQuantizer(int maxColors, int colorBits);

  // Adds every pixel of the picture.
  void Process(const RasterImage& image);
  // Number of colours found (at most maxColors).
  int ColorCount() const;
  // Writes maxColors entries of 4 bytes (blue, green, red, 0); entries past
  // ColorCount are black.
  void GetPalette(uint8_t* buffer) const;
  // The same colours as red, green, blue.
  std::vector<RgbColor> Colors() const;

 private:
  struct Node {
    uint64_t red = 0, green = 0, blue = 0, count = 0;
    int32_t children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool leaf = false;
  };

  void Add(const uint8_t* rgb, uint64_t count);
  void ReduceOne();
  void CollectLeaves(int32_t node, std::vector<RgbColor>& out) const;

  int maxColors_;
  int depth_;
  int leafCount_ = 0;
  std::vector<Node> nodes_;
  // Branch nodes not yet folded, by level.
  std::vector<std::vector<int32_t>> reducible_;
  // Folded leaves, reused: a picture of millions of colours keeps folding and
  // growing branches, and without reuse the tree would grow with every one.
  std::vector<int32_t> freeNodes_;
};

}  // namespace morvenda::imaging
