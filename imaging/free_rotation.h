// Geometry of turning a picture by any angle about its centre, shared by the
// picture classes so that they turn pixels the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace morvenda::imaging {

// Size of a picture turned clockwise by an angle, and where each of its pixels
// comes from in the unturned picture.
class FreeRotation {
 public:
  FreeRotation(double degrees, int width, int height) : sourceWidth_(width), sourceHeight_(height) {
    if (!std::isfinite(degrees)) return;
    finite_ = true;
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    if (turn == 0) {
      wholeTurn_ = true;
      return;
    }
    // Exact values for quarter turns, so that they move whole pixels.
    if (turn == 90) {
      sine_ = 1;
    } else if (turn == 180) {
      cosine_ = -1;
    } else if (turn == 270) {
      sine_ = -1;
    } else {
      const double radians = turn * (std::numbers::pi / 180.0);
      sine_ = std::sin(radians);
      cosine_ = std::cos(radians);
    }
    const double w = width;
    const double h = height;
    // The small tolerance keeps rounding noise from adding a column or row.
    const double turnedWidth = std::ceil(std::fabs(w * cosine_) + std::fabs(h * sine_) - 1e-6);
    const double turnedHeight = std::ceil(std::fabs(w * sine_) + std::fabs(h * cosine_) - 1e-6);
    width_ = std::max<int64_t>(1, static_cast<int64_t>(turnedWidth));
    height_ = std::max<int64_t>(1, static_cast<int64_t>(turnedHeight));
  }

  // False for an angle that is not a number or infinite.
  bool IsFinite() const { return finite_; }
  // True when the angle is a whole number of turns: nothing moves.
  bool IsWholeTurn() const { return wholeTurn_; }
  // Size of the turned picture (only meaningful when finite and not a whole turn).
  int64_t Width() const { return width_; }
  int64_t Height() const { return height_; }

  // Calls visit(x, y, sourceX, sourceY) for every pixel of the turned picture,
  // rows top to bottom, with sourceX = sourceY = -1 where the pixel falls
  // outside the source. Each target pixel centre is turned back into the
  // source; nothing but arithmetic here, it runs once per pixel of a page.
  template <typename Visit>
  void ForEachPixel(Visit&& visit) const {
    const double w = sourceWidth_;
    const double h = sourceHeight_;
    const double halfNewWidth = width_ / 2.0;
    const double halfNewHeight = height_ / 2.0;
    for (int64_t y = 0; y < height_; ++y) {
      const double dy = y + 0.5 - halfNewHeight;
      for (int64_t x = 0; x < width_; ++x) {
        const double dx = x + 0.5 - halfNewWidth;
        const double sx = std::floor(dx * cosine_ + dy * sine_ + w / 2);
        const double sy = std::floor(-dx * sine_ + dy * cosine_ + h / 2);
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
          visit(x, y, int64_t{-1}, int64_t{-1});
        } else {
          visit(x, y, static_cast<int64_t>(sx), static_cast<int64_t>(sy));
        }
      }
    }
  }

 private:
  int sourceWidth_;
  int sourceHeight_;
  bool finite_ = false;
  bool wholeTurn_ = false;
  double sine_ = 0;
  double cosine_ = 0;
  int64_t width_ = 0;
  int64_t height_ = 0;
};

}  // namespace morvenda::imaging
