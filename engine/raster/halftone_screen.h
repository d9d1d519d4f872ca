// Threshold matrices that turn painted gray values into bits of a Bilevel
// bitmap, tiled over the page.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace morvenda::raster {

enum class HalftoneKind : int32_t {
  DispersedDot = 0,            // ordered recursive pattern
  ClusteredDot = 1,            // growing dots on a square grid
  RandomizedClusteredDot = 2,  // dots around randomly placed centres
};

// What a screen is built from; the defaults are the screen of a bitmap
// drawn without device parameters.
struct HalftoneParams {
  HalftoneKind kind = HalftoneKind::DispersedDot;
  int size = 2;       // cells of the threshold matrix per side
  int dotRadius = 2;  // RandomizedClusteredDot only
  double gamma = 1.0;
  double blackLimit = 0.0;
  double whiteLimit = 1.0;
};

// A square threshold matrix with its smallest and largest entry.
class HalftoneScreen {
 public:
  // Matrices grow with the square of the size and the clustered and randomized
  // builds with more than that, so a configured size is held to this.
  static constexpr int kMaxSize = 1024;

  // params may be null: the defaults above.
  explicit HalftoneScreen(const HalftoneParams* params);
  HalftoneScreen(const HalftoneScreen& other) = default;
  HalftoneScreen& operator=(const HalftoneScreen& other) = default;

  // 1 (set, white) or 0. Called for every painted Bilevel pixel: keep it
  // inline and free of anything but the two bounds and one lookup.
  int DecideBit(int x, int y, int value) const {
    if (value < minThreshold) return 0;
    if (value >= maxThreshold) return 1;
    const int row = std::abs(y % size);
    const int column = std::abs(x % size);
    return value >= thresholds[static_cast<size_t>(row) * size + column] ? 1 : 0;
  }

  std::vector<uint8_t> thresholds;  // row y, column x at y * size + x
  int size = 0;
  uint8_t minThreshold = 0;
  uint8_t maxThreshold = 0;

 private:
  void FillDispersed(int row, int column, int value, int step, int increment);
  void FillClustered();
  void FillRandomized(int radius);
  void MapByGammaAndLimits(const HalftoneParams& params);
};

}  // namespace morvenda::raster
