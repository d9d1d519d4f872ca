/*
 * Reduces an image's colours to a limited palette with an octree whose leaves hold weighted colour
 * sums. Process feeds runs of equal pixels to Add, which walks or grows a path and folds branches
 * through ReduceOne while there are too many leaves. The palette calls average the leaves afresh
 * each time, so they reflect whatever has been added so far.
 */
#include "imaging/color_quantizer.h"

#include <algorithm>

namespace morvenda::imaging {

ColorQuantizer::ColorQuantizer(int maxColors, int colorBits)
    : maxColors_(std::clamp(maxColors, 1, 256)), depth_(std::clamp(colorBits, 1, 8)) {
  nodes_.emplace_back();
  reducible_.resize(static_cast<size_t>(depth_));
  // Node 0 is the root and starts as a branch. Leaves are never listed here, so levels 0 to depth_
  // - 1 suffice.
  reducible_[0].push_back(0);
}

void ColorQuantizer::Add(const uint8_t* rgb, uint64_t count) {
  int32_t node = 0;
  for (int level = 0; !nodes_[node].leaf; ++level) {
    const int shift = 7 - level;
    // One bit of each channel, highest first, picks the child. For (200, 100, 50) level 0 gives
    // bits 1, 0, 0, branch 4; level 1 gives 1, 1, 0, branch 6.
    const int branch =
        (((rgb[0] >> shift) & 1) << 2) | (((rgb[1] >> shift) & 1) << 1) | ((rgb[2] >> shift) & 1);
    int32_t child = nodes_[node].children[branch];
    if (child < 0) {
      if (freeNodes_.empty()) {
        child = static_cast<int32_t>(nodes_.size());
        nodes_.emplace_back();
      } else {
        child = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[child] = Node{};
      }
      // Reached by index again, since emplace_back may have moved the nodes.
      nodes_[node].children[branch] = child;
      if (level + 1 == depth_) {
        nodes_[child].leaf = true;
        ++leafCount_;
      } else {
        reducible_[level + 1].push_back(child);
      }
    }
    node = child;
  }
  Node& leaf = nodes_[node];
  leaf.red += rgb[0] * count;
  leaf.green += rgb[1] * count;
  leaf.blue += rgb[2] * count;
  leaf.count += count;
  while (leafCount_ > maxColors_) ReduceOne();
}

void ColorQuantizer::ReduceOne() {
  // The deepest level with branches left: its children are all leaves.
  int level = depth_ - 1;
  while (level > 0 && reducible_[level].empty()) --level;
  // Only when the root itself has become a leaf is nothing left to fold.
  if (reducible_[level].empty()) return;
  const int32_t index = reducible_[level].back();
  reducible_[level].pop_back();
  Node& node = nodes_[index];
  int folded = 0;
  for (int32_t& child : node.children) {
    if (child < 0) continue;
    const Node& leaf = nodes_[child];
    node.red += leaf.red;
    node.green += leaf.green;
    node.blue += leaf.blue;
    node.count += leaf.count;
    // Folded children are leaves, so no reducible_ list still names a slot that Add reuses.
    freeNodes_.push_back(child);
    child = -1;
    ++folded;
  }
  node.leaf = true;
  // Folding three children removes two leaves; folding a single child removes none, so Add keeps
  // calling until the limit holds.
  leafCount_ += 1 - folded;
}

void ColorQuantizer::Process(const RasterImage& image) {
  if (!image.IsValid()) return;
  const size_t bpp = image.BytesPerPixel();
  const std::vector<uint8_t>& pixels = image.Pixels();
  const size_t count = pixels.size() / bpp;
  // Runs of one colour (paper, above all) go in as one weighted colour.
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    // Indexed pixels are compared by index, not by the colour behind it.
    while (i + run < count &&
           std::equal(&pixels[i * bpp], &pixels[i * bpp] + bpp, &pixels[(i + run) * bpp])) {
      ++run;
    }
    if (bpp == 3) {
      Add(&pixels[i * 3], run);
    } else {
      Add(image.Palette()[pixels[i]].data(), run);
    }
    i += run;
  }
}

void ColorQuantizer::CollectLeaves(int32_t index, std::vector<RgbColor>& out) const {
  const Node& node = nodes_[index];
  if (node.leaf) {
    // Without any weight there is no average, and the division below would be by zero.
    if (node.count == 0) return;
    // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3.
    const uint64_t half = node.count / 2;
    out.push_back(RgbColor{static_cast<uint8_t>((node.red + half) / node.count),
                           static_cast<uint8_t>((node.green + half) / node.count),
                           static_cast<uint8_t>((node.blue + half) / node.count)});
    return;
  }
  for (int32_t child : node.children) {
    if (child >= 0) CollectLeaves(child, out);
  }
}

std::vector<RgbColor> ColorQuantizer::Colors() const {
  std::vector<RgbColor> colors;
  CollectLeaves(0, colors);
  if (colors.size() > static_cast<size_t>(maxColors_)) colors.resize(maxColors_);
  return colors;
}

int ColorQuantizer::ColorCount() const { return static_cast<int>(Colors().size()); }

// The buffer needs 4 bytes for each of maxColors_ entries, because unused ones are filled with
// black.
void ColorQuantizer::GetPalette(uint8_t* buffer) const {
  const std::vector<RgbColor> colors = Colors();
  for (int i = 0; i < maxColors_; ++i) {
    uint8_t* entry = buffer + 4 * i;
    const RgbColor c = i < static_cast<int>(colors.size()) ? colors[i] : RgbColor{0, 0, 0};
    entry[0] = c[2];
    entry[1] = c[1];
    entry[2] = c[0];
    entry[3] = 0;
  }
}

}  // namespace morvenda::imaging
