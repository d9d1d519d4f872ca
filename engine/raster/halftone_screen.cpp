#include "engine/raster/halftone_screen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morvenda::raster {

namespace {

// Configured limits and gamma may be anything: keep a mapped value a byte
// instead of letting it wrap (1.5 x 255 would become 127).
int ClampToByte(double value) {
  if (!(value > 0.0)) return 0;  // also NaN
  if (value >= 255.0) return 255;
  return static_cast<int>(value);
}

int Wrap(int value, int size) {
  const int rem = value % size;
  return rem < 0 ? rem + size : rem;
}

// The screen generator's own linear congruential sequence, so every build of
// the randomized screen is the same.
class ScreenRandom {
 public:
  explicit ScreenRandom(uint32_t seed) : state_(seed) {}
  int Draw() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 32767u);
  }

 private:
  uint32_t state_;
};

}  // namespace

HalftoneScreen::HalftoneScreen(const HalftoneParams* params) {
  const HalftoneParams defaults;
  const HalftoneParams& p = params ? *params : defaults;
  switch (p.kind) {
    case HalftoneKind::ClusteredDot:
      size = std::clamp(p.size & ~1, 2, kMaxSize);
      thresholds.assign(static_cast<size_t>(size) * size, 0);
      FillClustered();
      break;
    case HalftoneKind::RandomizedClusteredDot: {
      const int radius = std::clamp(p.dotRadius, 0, kMaxSize / 2);
      size = std::clamp(std::max(p.size, 2 * radius), 2, kMaxSize);
      thresholds.assign(static_cast<size_t>(size) * size, 0);
      FillRandomized(radius);
      break;
    }
    case HalftoneKind::DispersedDot:
    default: {
      // Below 2 the threshold formula would divide by zero.
      const int requested = std::clamp(p.size, 2, kMaxSize);
      size = 2;
      while (size < requested) size *= 2;
      thresholds.assign(static_cast<size_t>(size) * size, 0);
      FillDispersed(size / 2, size / 2, 1, size / 2, 1);
      break;
    }
  }
  MapByGammaAndLimits(p);
}

void HalftoneScreen::FillDispersed(int row, int column, int value, int step, int increment) {
  // Depth is log2(size), at most 10.
  while (step != 0) {
    const int half = step / 2;
    const int increment4 = 4 * increment;
    FillDispersed(row, column, value, half, increment4);
    FillDispersed((row + step) % size, (column + step) % size, value + increment, half, increment4);
    FillDispersed((row + step) % size, column, value + 2 * increment, half, increment4);
    row = (row + 2 * step) % size;
    column = (column + step) % size;
    value += 3 * increment;
    step = half;
    increment = increment4;
  }
  thresholds[static_cast<size_t>(row) * size + column] =
      static_cast<uint8_t>((254 * value - 254) / (size * size - 1) + 1);
}

void HalftoneScreen::FillClustered() {
  const int half = size / 2;
  const int cells = size * size - 1;
  // Distance of every left-half cell to its dot centre.
  std::vector<double> distance(static_cast<size_t>(size) * half);
  for (int row = 0; row < size; ++row) {
    for (int j = 0; j < half; ++j) {
      double d;
      if (row < half) {
        const int i = row;
        d = i + j < half - 1
                ? (i + 0.5) * (i + 0.5) + (j + 0.5) * (j + 0.5)
                : (i + 0.5 - half) * (i + 0.5 - half) + (j + 0.5 - half) * (j + 0.5 - half);
      } else {
        const int i = row - half;
        d = j < i ? (i + 0.5 - half) * (i + 0.5 - half) + (j + 0.5) * (j + 0.5)
                  : (i + 0.5) * (i + 0.5) + (j + 0.5 - half) * (j + 0.5 - half);
      }
      distance[static_cast<size_t>(row) * half + j] = d;
    }
  }
  // Cells are taken farthest first, the first in row order among equals: a
  // stable sort gives that order without rescanning the table per cell.
  std::vector<int> order(distance.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return distance[a] > distance[b]; });
  int e = 0;
  for (int index : order) {
    const int row = index / half;
    const int column = index % half;
    thresholds[static_cast<size_t>(row) * size + column] = static_cast<uint8_t>(e / cells + 1);
    const int partnerRow = (row + half) % size;
    thresholds[static_cast<size_t>(partnerRow) * size + column + half] =
        static_cast<uint8_t>((e + 254) / cells + 1);
    e += 508;
  }
}

void HalftoneScreen::FillRandomized(int radius) {
  const int n = size * size;
  std::vector<int> cellOrder(n);
  for (int k = 0; k < n; ++k) cellOrder[k] = k;
  ScreenRandom random(123);
  for (int i = 0; i < n; ++i) {
    // 64-bit: draw x (n - i) passes 31 bits above a 256 x 256 screen.
    const int j = i + static_cast<int>(static_cast<int64_t>(random.Draw()) * (n - i) / 32768);
    std::swap(cellOrder[i], cellOrder[j]);
  }

  std::vector<int> centres;
  centres.reserve(32);
  std::vector<bool> covered(n, false);
  for (int cell : cellOrder) {
    if (covered[cell]) continue;
    const int cx = cell % size;
    const int cy = cell / size;
    centres.push_back(cell);
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        covered[static_cast<size_t>(Wrap(cy + dy, size)) * size + Wrap(cx + dx, size)] = true;
      }
    }
  }

  // Every cell lies within radius columns and rows of the centre that covered
  // it, so its nearest centre is no farther than reach = ceil(radius x sqrt 2)
  // in either direction. Each centre therefore only offers itself to the
  // cells of that window; visiting centres in order with a strict comparison
  // lets the earlier centre keep a tie. Same result as testing every centre
  // for every cell, at a fraction of the cost on large screens.
  int reach = 0;
  while (reach * reach < 2 * radius * radius) ++reach;
  const bool useWindow = 2 * reach + 1 <= size;
  std::vector<int> owner(n, -1);
  std::vector<int> ownerDistance(n, INT_MAX);
  auto offer = [&](int centre, int cell, int d) {
    if (d < ownerDistance[cell]) {
      ownerDistance[cell] = d;
      owner[cell] = centre;
    }
  };
  for (int centre = 0; centre < static_cast<int>(centres.size()); ++centre) {
    const int cx = centres[centre] % size;
    const int cy = centres[centre] / size;
    if (useWindow) {
      // Inside the window an offset is also the shortest way round the torus.
      for (int dy = -reach; dy <= reach; ++dy) {
        const int rowBase = Wrap(cy + dy, size) * size;
        for (int dx = -reach; dx <= reach; ++dx) {
          offer(centre, rowBase + Wrap(cx + dx, size), dx * dx + dy * dy);
        }
      }
    } else {
      for (int cell = 0; cell < n; ++cell) {
        int dx = std::abs(cell % size - cx);
        int dy = std::abs(cell / size - cy);
        dx = std::min(dx, size - dx);
        dy = std::min(dy, size - dy);
        offer(centre, cell, dx * dx + dy * dy);
      }
    }
  }

  // Group the cells by centre, each group in row order, then rank each group
  // by distance. The sort is stable so that the screen is reproducible.
  const int centreCount = static_cast<int>(centres.size());
  std::vector<int> groupStart(centreCount + 1, 0);
  for (int k = 0; k < n; ++k) ++groupStart[owner[k] + 1];
  for (int c = 0; c < centreCount; ++c) groupStart[c + 1] += groupStart[c];
  std::vector<int> grouped(n);
  std::vector<int> fill(groupStart.begin(), groupStart.end() - 1);
  for (int k = 0; k < n; ++k) grouped[fill[owner[k]]++] = k;
  for (int c = 0; c < centreCount; ++c) {
    auto first = grouped.begin() + groupStart[c];
    auto last = grouped.begin() + groupStart[c + 1];
    std::stable_sort(first, last,
                     [&](int a, int b) { return ownerDistance[a] < ownerDistance[b]; });
    const int k = static_cast<int>(last - first);
    for (int l = 0; l < k; ++l) {
      const int threshold = k == 1 ? 255 : 255 - (l * 254) / (k - 1);
      thresholds[static_cast<size_t>(first[l])] = static_cast<uint8_t>(threshold);
    }
  }
}

void HalftoneScreen::MapByGammaAndLimits(const HalftoneParams& params) {
  const int black = std::max(1, ClampToByte(std::floor(params.blackLimit * 255.0 + 0.5)));
  const int white = ClampToByte(std::floor(params.whiteLimit * 255.0 + 0.5));
  int lowest = 255;
  int highest = 0;
  for (uint8_t& entry : thresholds) {
    int e = ClampToByte(std::floor(std::pow(entry / 255.0, params.gamma) * 255.0 + 0.5));
    if (e < black) {
      e = black;
    } else if (e >= white) {
      e = white;
    }
    entry = static_cast<uint8_t>(e);
    lowest = std::min(lowest, e);
    highest = std::max(highest, e);
  }
  minThreshold = static_cast<uint8_t>(lowest);
  maxThreshold = static_cast<uint8_t>(highest);
}

}  // namespace morvenda::raster
