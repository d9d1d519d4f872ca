#include "imaging/raster_image.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "imaging/dib_image.h"
#include "imaging/free_rotation.h"

namespace morvenda::imaging {

namespace {

int DpiFromPixelsPerMetre(int32_t ppm) {
  if (ppm <= 0) return 96;
  return static_cast<int>(std::floor(ppm * 0.0254 + 0.5));
}

int PaletteEntries(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : 256; }

// Remembers recent nearest-colour answers. Pages hold few distinct colours
// (paper, ink, a few fills), so nearly every pixel is a hit and the exact
// search over up to 256 entries runs only once per colour.
class NearestColorCache {
 public:
  explicit NearestColorCache(const std::vector<RgbColor>& palette) : palette_(palette) {
    keys_.assign(kSlots, kEmpty);
    values_.assign(kSlots, 0);
  }

  uint8_t Find(const RgbColor& c) {
    const uint32_t key = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    const uint32_t slot = (key * 2654435761u) >> (32 - kSlotBits);
    if (keys_[slot] == key) return values_[slot];
    uint8_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < palette_.size(); ++i) {
      const int64_t dr = int{c[0]} - palette_[i][0];
      const int64_t dg = int{c[1]} - palette_[i][1];
      const int64_t db = int{c[2]} - palette_[i][2];
      const int64_t distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<uint8_t>(i);
        if (distance == 0) break;
      }
    }
    keys_[slot] = key;
    values_[slot] = best;
    return best;
  }

 private:
  static constexpr int kSlotBits = 16;
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;  // never a 24-bit key
  const std::vector<RgbColor>& palette_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
};

}  // namespace

int64_t PixelBytesFor(int64_t width, int64_t height, int bytesPerPixel) {
  if (width <= 0 || height <= 0 || width > RasterImage::kMaxPixelBytes ||
      height > RasterImage::kMaxPixelBytes) {
    return -1;
  }
  const int64_t rowBytes = width * bytesPerPixel;
  if (rowBytes > RasterImage::kMaxPixelBytes / height) return -1;
  return rowBytes * height;
}

bool RasterImage::CreateFromDib(const DibImage& dib) {
  if (!dib.IsValid()) return false;
  const DibView view = dib.View();
  const int width = dib.Width();
  const int height = dib.Height();
  const int64_t bytes = PixelBytesFor(width, height, 3);
  if (bytes < 0) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  // BMP rows are bottom first and blue, green, red.
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = view.bits + static_cast<size_t>(height - 1 - y) * dib.RowStride();
    uint8_t* out = pixels.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  width_ = width;
  height_ = height;
  bitsPerPixel_ = 24;
  pixels_ = std::move(pixels);
  palette_.clear();
  xDpi_ = DpiFromPixelsPerMetre(dib.XPixelsPerMetre());
  yDpi_ = DpiFromPixelsPerMetre(dib.YPixelsPerMetre());
  return true;
}

bool RasterImage::CreateFromPixels(int width, int height, int bitsPerPixel,
                                   std::vector<uint8_t> pixels, std::vector<RgbColor> palette) {
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) {
    return false;
  }
  const int64_t bytes = PixelBytesFor(width, height, bitsPerPixel == 24 ? 3 : 1);
  if (bytes < 0 || pixels.size() != static_cast<size_t>(bytes)) return false;
  if (bitsPerPixel == 24) {
    palette.clear();
  } else {
    const size_t entries = static_cast<size_t>(PaletteEntries(bitsPerPixel));
    if (palette.empty() || palette.size() > entries) return false;
    for (uint8_t index : pixels) {
      if (index >= palette.size()) return false;
    }
    palette.resize(entries, RgbColor{0, 0, 0});
  }
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;
  pixels_ = std::move(pixels);
  palette_ = std::move(palette);
  return true;
}

bool RasterImage::IsGrayRamp() const {
  if (bitsPerPixel_ != 8 || palette_.size() != 256) return false;
  for (size_t i = 0; i < 256; ++i) {
    if (palette_[i][0] != i || palette_[i][1] != i || palette_[i][2] != i) return false;
  }
  return true;
}

RgbColor RasterImage::ColorAt(int x, int y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= width_ || y >= height_) return RgbColor{0, 0, 0};
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
  if (bitsPerPixel_ == 24) return RgbColor{p[0], p[1], p[2]};
  return palette_[*p];
}

void RasterImage::GrayScale() {
  if (!IsValid() || IsGrayRamp()) return;
  std::vector<RgbColor> ramp(256);
  for (int i = 0; i < 256; ++i) {
    ramp[i] = RgbColor{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  }
  auto level = [](const uint8_t* c) {
    return static_cast<uint8_t>((77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8);
  };
  if (bitsPerPixel_ == 24) {
    std::vector<uint8_t> gray(pixels_.size() / 3);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = level(&pixels_[3 * i]);
    pixels_ = std::move(gray);
  } else {
    uint8_t table[256] = {};
    for (size_t i = 0; i < palette_.size(); ++i) table[i] = level(palette_[i].data());
    for (uint8_t& index : pixels_) index = table[index];
  }
  bitsPerPixel_ = 8;
  palette_ = std::move(ramp);
}

bool RasterImage::DecreaseBpp(int bits, const RgbColor* palette, int colors) {
  if (!IsValid() || (bits != 1 && bits != 4 && bits != 8)) return false;
  const int entries = PaletteEntries(bits);
  if (colors < 1 || colors > entries) return false;
  std::vector<RgbColor> target;
  if (palette) {
    target.assign(palette, palette + colors);
  } else if (bits == 1) {
    target = {RgbColor{0, 0, 0}, RgbColor{255, 255, 255}};
  } else {
    for (int i = 0; i < entries; ++i) {
      const uint8_t v = static_cast<uint8_t>(i * 255 / (entries - 1));
      target.push_back(RgbColor{v, v, v});
    }
  }
  NearestColorCache nearest(target);
  std::vector<uint8_t> indices(static_cast<size_t>(width_) * height_);
  if (bitsPerPixel_ == 24) {
    for (size_t i = 0; i < indices.size(); ++i) {
      const uint8_t* p = &pixels_[3 * i];
      indices[i] = nearest.Find(RgbColor{p[0], p[1], p[2]});
    }
  } else {
    uint8_t table[256] = {};
    for (size_t i = 0; i < palette_.size(); ++i) table[i] = nearest.Find(palette_[i]);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = table[pixels_[i]];
  }
  target.resize(static_cast<size_t>(entries), RgbColor{0, 0, 0});
  bitsPerPixel_ = bits;
  pixels_ = std::move(indices);
  palette_ = std::move(target);
  return true;
}

void RasterImage::RotateRight() { TurnQuarter(true); }

void RasterImage::RotateLeft() { TurnQuarter(false); }

void RasterImage::TurnQuarter(bool clockwise) {
  if (!IsValid()) return;
  const size_t bpp = BytesPerPixel();
  const int newWidth = height_;
  const int newHeight = width_;
  std::vector<uint8_t> turned(pixels_.size());
  // Clockwise: new (x, y) shows old (y, oldHeight - 1 - x); counter-clockwise:
  // new (x, y) shows old (oldWidth - 1 - y, x).
  for (int y = 0; y < newHeight; ++y) {
    uint8_t* out = turned.data() + static_cast<size_t>(y) * newWidth * bpp;
    const size_t column = static_cast<size_t>(clockwise ? y : width_ - 1 - y) * bpp;
    for (int x = 0; x < newWidth; ++x, out += bpp) {
      std::memcpy(out, Row(clockwise ? height_ - 1 - x : x) + column, bpp);
    }
  }
  pixels_ = std::move(turned);
  width_ = newWidth;
  height_ = newHeight;
  std::swap(xDpi_, yDpi_);
}

uint8_t RasterImage::NearestIndex(const RgbColor& c) const {
  NearestColorCache nearest(palette_);
  return nearest.Find(c);
}

bool RasterImage::Rotate(double degrees) {
  if (!IsValid()) return false;
  const FreeRotation rotation(degrees, width_, height_);
  if (!rotation.IsFinite()) return false;
  if (rotation.IsWholeTurn()) return true;
  const int64_t newWidth = rotation.Width();
  const int64_t newHeight = rotation.Height();
  const size_t bpp = BytesPerPixel();
  const int64_t bytes = PixelBytesFor(newWidth, newHeight, static_cast<int>(bpp));
  if (bytes < 0) return false;

  uint8_t white[3] = {255, 255, 255};
  if (bpp == 1) white[0] = NearestIndex(RgbColor{255, 255, 255});
  std::vector<uint8_t> turned(static_cast<size_t>(bytes));
  rotation.ForEachPixel([&](int64_t x, int64_t y, int64_t sx, int64_t sy) {
    uint8_t* out = turned.data() + static_cast<size_t>(y * newWidth + x) * bpp;
    if (sx < 0) {
      std::memcpy(out, white, bpp);
      return;
    }
    std::memcpy(out, Row(static_cast<int>(sy)) + static_cast<size_t>(sx) * bpp, bpp);
  });
  pixels_ = std::move(turned);
  width_ = static_cast<int>(newWidth);
  height_ = static_cast<int>(newHeight);
  return true;
}

bool RasterImage::Resample(int width, int height) {
  if (!IsValid()) return false;
  if (width == width_ && height == height_) return true;
  const size_t bpp = BytesPerPixel();
  const int64_t bytes = PixelBytesFor(width, height, static_cast<int>(bpp));
  if (bytes < 0) return false;
  std::vector<size_t> sourceColumn(static_cast<size_t>(width));
  for (int64_t x = 0; x < width; ++x) {
    sourceColumn[x] = static_cast<size_t>(x * width_ / width) * bpp;
  }
  std::vector<uint8_t> scaled(static_cast<size_t>(bytes));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* in = Row(static_cast<int>(y * height_ / height));
    uint8_t* out = scaled.data() + static_cast<size_t>(y * width) * bpp;
    for (int x = 0; x < width; ++x, out += bpp) std::memcpy(out, in + sourceColumn[x], bpp);
  }
  pixels_ = std::move(scaled);
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace morvenda::imaging
