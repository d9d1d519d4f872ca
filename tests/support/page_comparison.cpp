/*
 * Turns PNG files and BMP blocks into grey pictures and measures how far two pictures differ. Both
 * readers reduce colour through the same Luma, so a colour picture gives equal levels from either
 * format. PictureDifference resizes the reference when its size is not ours, blurs both pictures
 * and counts the pixels that lie further apart than the threshold. Resizing works in two passes,
 * one for each axis, with weights from TriangleWeights.
 */
#include "tests/support/page_comparison.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace morvenda::testing {
namespace {

uint8_t Luma(uint8_t red, uint8_t green, uint8_t blue) {
  // The weights are 0.299, 0.587 and 0.114 in 16-bit fixed point. They add up to 65536, so a grey
  // pixel keeps its level, and 0x8000 rounds to nearest. Pure red gives 255 * 19595 + 32768 =
  // 5029493, which shifted by 16 is 76.
  return static_cast<uint8_t>((red * 19595 + green * 38470 + blue * 7471 + 0x8000) >> 16);
}

uint32_t Le32(const uint8_t* p) {
  // The last byte is made unsigned first, as a shift by 24 could reach the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Weights of one axis of a resampling: for every output position the first
// input index and the normalised weights from there.
struct AxisWeights {
  std::vector<int> first;
  std::vector<std::vector<double>> weights;
};

// Weighs the inputs around each output centre by a triangle. When shrinking, the triangle widens
// with the scale so that no input is skipped; when enlarging, its half-width stays 1 and
// neighbours are interpolated. From 4 to 2 the scale is 2 and the first centre 1: inputs 0, 1 and
// 2 get 0.75, 0.75 and 0.25, normalised to 3/7, 3/7 and 1/7.
AxisWeights TriangleWeights(int in, int out) {
  AxisWeights axis;
  const double scale = static_cast<double>(in) / out;
  const double widen = std::max(scale, 1.0);
  const double support = widen;
  for (int o = 0; o < out; ++o) {
    const double center = (o + 0.5) * scale;
    const int lo = std::max(static_cast<int>(center - support + 0.5), 0);
    const int hi = std::min(static_cast<int>(center + support + 0.5), in);
    std::vector<double> w;
    double total = 0;
    for (int i = lo; i < hi; ++i) {
      const double t = std::fabs((i - center + 0.5) / widen);
      w.push_back(t < 1 ? 1 - t : 0);
      total += w.back();
    }
    // Dividing by the total keeps flat areas flat, even at the edges, where part of the triangle
    // is cut off.
    for (double& v : w) v = total > 0 ? v / total : 0;
    axis.first.push_back(lo);
    axis.weights.push_back(std::move(w));
  }
  return axis;
}

// Clamps before narrowing, as a value outside 0 to 255 would wrap in a uint8_t.
uint8_t ClampLevel(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Mean of every pixel's 3x3 neighbourhood, edges repeated outwards.
std::vector<float> BoxBlur(const GreyPicture& p) {
  std::vector<float> out(p.levels.size());
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        const int yy = std::clamp(y + dy, 0, p.height - 1);
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = std::clamp(x + dx, 0, p.width - 1);
          sum += p.levels[static_cast<size_t>(yy) * p.width + xx];
        }
      }
      // Repeated edges mean that nine samples are summed at every position, so the divisor is the
      // same everywhere. One black pixel in a white area lowers the mean to 8 * 255 / 9, about
      // 226.7.
      out[static_cast<size_t>(y) * p.width + x] = sum / 9.0f;
    }
  }
  return out;
}

}  // namespace

bool ReadPngAsGrey(const std::string& path, GreyPicture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two read calls, this makes libpng convert palette, grey and 16-bit files to
  // 8-bit RGB, so the loop below finds three bytes for every pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->levels.resize(static_cast<size_t>(out->width) * out->height);
  for (size_t i = 0; i < out->levels.size(); ++i) {
    out->levels[i] = Luma(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  }
  return true;
}

bool GreyFromBmp(const uint8_t* block, size_t size, GreyPicture* out) {
  // 54 bytes are the 14-byte file header and the 40-byte information header, so the field reads
  // below stay inside the block.
  if (size < 54 || block[0] != 'B' || block[1] != 'M') return false;
  const uint32_t offset = Le32(block + 10);
  const int width = static_cast<int>(Le32(block + 18));
  const int rawHeight = static_cast<int>(Le32(block + 22));
  const int bits = block[28] | (block[29] << 8);
  if (width < 0 || (bits != 1 && bits != 8 && bits != 24) || Le32(block + 30) != 0) return false;
  const int height = std::abs(rawHeight);
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 is 3, so a row
  // takes 12 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Dividing the bytes left by the stride avoids a product that could overflow; the 1 covers a
  // width of 0, whose stride is 0.
  if (offset > size || (size - offset) / (stride ? stride : 1) < static_cast<size_t>(height)) {
    return false;
  }
  out->width = width;
  out->height = height;
  out->levels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // A positive height means that the bottom row is stored first: with height 2, picture row 0 is
    // memory row 1.
    const int memoryRow = rawHeight > 0 ? height - 1 - y : y;
    const uint8_t* row = block + offset + stride * memoryRow;
    uint8_t* level = &out->levels[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      if (bits == 24) {
        // BMP stores blue, green, red, so the indices run backwards.
        level[x] = Luma(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      } else if (bits == 8) {
        // The colour table is not consulted: the index itself is the level here, and a set bit is
        // white below.
        level[x] = row[x];
      } else {
        level[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
    }
  }
  return true;
}

GreyPicture CropPicture(const GreyPicture& picture, const PictureBox& box) {
  GreyPicture out;
  // A reversed box gives an empty picture instead of a negative size.
  out.width = std::max(box.right - box.left, 0);
  out.height = std::max(box.bottom - box.top, 0);
  out.levels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y) {
    const int sy = box.top + y;
    if (sy < 0 || sy >= picture.height) continue;
    for (int x = 0; x < out.width; ++x) {
      const int sx = box.left + x;
      if (sx < 0 || sx >= picture.width) continue;
      out.levels[static_cast<size_t>(y) * out.width + x] =
          picture.levels[static_cast<size_t>(sy) * picture.width + sx];
    }
  }
  return out;
}

GreyPicture ResizePicture(const GreyPicture& picture, int width, int height) {
  // Rows first, then columns, each pass rounded to levels.
  GreyPicture wide;
  wide.width = width;
  wide.height = picture.height;
  wide.levels.resize(static_cast<size_t>(width) * picture.height);
  const AxisWeights horizontal = TriangleWeights(picture.width, width);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* row = &picture.levels[static_cast<size_t>(y) * picture.width];
    for (int x = 0; x < width; ++x) {
      double v = 0;
      const std::vector<double>& w = horizontal.weights[x];
      for (size_t k = 0; k < w.size(); ++k) v += w[k] * row[horizontal.first[x] + k];
      wide.levels[static_cast<size_t>(y) * width + x] = ClampLevel(v);
    }
  }
  GreyPicture out;
  out.width = width;
  out.height = height;
  out.levels.resize(static_cast<size_t>(width) * height);
  const AxisWeights vertical = TriangleWeights(picture.height, height);
  for (int y = 0; y < height; ++y) {
    const std::vector<double>& w = vertical.weights[y];
    for (int x = 0; x < width; ++x) {
      double v = 0;
      for (size_t k = 0; k < w.size(); ++k) {
        v += w[k] * wide.levels[static_cast<size_t>(vertical.first[y] + k) * width + x];
      }
      out.levels[static_cast<size_t>(y) * width + x] = ClampLevel(v);
    }
  }
  return out;
}

double PictureDifference(const GreyPicture& ours, const GreyPicture& reference, double threshold) {
  if (std::abs(ours.width - reference.width) > 2 || std::abs(ours.height - reference.height) > 2) {
    return -1;
  }
  // Without pixels the share at the end would divide by zero.
  if (ours.levels.empty()) return 0;
  const GreyPicture theirs = (reference.width == ours.width && reference.height == ours.height)
                                 ? reference
                                 : ResizePicture(reference, ours.width, ours.height);
  const std::vector<float> a = BoxBlur(ours);
  const std::vector<float> b = BoxBlur(theirs);
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i] - b[i]) > threshold) ++differing;
  }
  return 100.0 * static_cast<double>(differing) / static_cast<double>(a.size());
}

}  // namespace morvenda::testing
