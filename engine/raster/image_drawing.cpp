// Image drawing: stencil masks painted with the fill pattern and sampled
// images whose samples are colours, placed by an image matrix, scaled to
// their device area by averaging (shrinking) or repeating (enlarging)
// samples, and sheared or turned as the matrix says.
//
// Only the output cells that can land inside the clip's pixel bounds are
// computed: an image matrix far larger than the page costs the visible area,
// not the image's device area. Rows are still read in order, one at a time,
// and averages are kept as running sums per visible output column, so the
// work is one pass over the samples plus the visible cells.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/raster/rasterizer.h"

namespace morvenda::raster {

namespace {

// Device coordinates are held inside +-2^30 before they become pixels.
constexpr double kCoordinateLimit = 1 << 30;
// Shears beyond this put every image row on its own device columns anyway.
constexpr double kShearLimit = 1099511627776.0;  // 2^40
// Working buffers (one row of samples, or the running sums of the visible
// output columns) above this are refused: only a damaged width asks for
// that much.
constexpr int64_t kMaxWorkBytes = int64_t{1} << 30;
// The anti-aliased clip coverage of the image's device box is kept whole up
// to this size; beyond it one device row at a time.
constexpr int64_t kMaxCoverageCacheBytes = int64_t{16} << 20;

int64_t FloorClamped(double v, double limit) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::floor(std::clamp(v, -limit, limit)));
}

int64_t CeilClamped(double v, double limit) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::ceil(std::clamp(v, -limit, limit)));
}

int ToPixelInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

// Where the output cells of an image land. Cell (i, j) runs along the
// image's columns (i) and rows (j).
struct ImageGeometry {
  bool transposed = false;  // the image's columns run along device y
  int64_t x0 = 0, y0 = 0;   // device pixel of cell (0, 0) before shifts
  int64_t sw = 0, sh = 0;   // output cells across and down
  int xSign = 1, ySign = 1;
  double rowShear = 0, columnShear = 0;
  double bias = 0;  // 0.999 when the column shear runs against xSign
  bool sheared = false;

  int64_t RowShift(int64_t j) const {
    if (rowShear == 0) return 0;  // the usual upright image
    return FloorClamped(static_cast<double>(j * ySign) * rowShear + 0.5, 1e15);
  }
  // X: the cell's shifted column offset, RowShift(j) + i x xSign.
  int64_t Shift(int64_t j, int64_t x) const {
    if (columnShear == 0) return j * ySign;  // bias is 0 then
    const double v = static_cast<double>(j * ySign) + static_cast<double>(x) * columnShear + bias;
    return static_cast<int64_t>(std::trunc(std::clamp(v, -1e15, 1e15)));
  }
  void Pixel(int64_t i, int64_t j, int64_t* px, int64_t* py) const {
    const int64_t x = RowShift(j) + i * xSign;
    const int64_t t = Shift(j, x);
    if (transposed) {
      *px = x0 + t;
      *py = y0 - x;
    } else {
      *px = x0 + x;
      *py = y0 + t;
    }
  }
};

// Device extent of one axis from its origin and signed length.
void AxisExtent(double origin, double length, bool type3Glyph, int64_t* start, int64_t* end) {
  const double far = origin + length;
  if (type3Glyph) {
    // Inside a glyph the edges round to the nearest pixel boundary, so that
    // neighbouring glyph strokes do not overlap.
    if (length >= 0) {
      *start = FloorClamped(origin + 0.5, kCoordinateLimit);
      *end = FloorClamped(far + 0.5, kCoordinateLimit) - 1;
    } else {
      *start = FloorClamped(origin + 0.5, kCoordinateLimit) - 1;
      *end = FloorClamped(far + 0.5, kCoordinateLimit);
    }
  } else if (length >= 0) {
    // Every pixel the image touches by more than a rounding error: an image
    // on pixel boundaries covers exactly its own pixels, not one more on
    // each side.
    *start = FloorClamped(origin + 0.01, kCoordinateLimit);
    *end = std::max(*start, -FloorClamped(0.01 - far, kCoordinateLimit) - 1);
  } else {
    *start = -FloorClamped(0.01 - origin, kCoordinateLimit) - 1;
    *end = std::min(*start, FloorClamped(far + 0.01, kCoordinateLimit));
  }
}

bool ComputeImageGeometry(const double* m, bool type3Glyph, ImageGeometry* g) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  const double det = a * d - b * c;
  if (!(std::fabs(det) >= 0.000001) || !std::isfinite(det) || !std::isfinite(e) ||
      !std::isfinite(f)) {
    return false;
  }
  double w, h;
  if (std::fabs(b) <= std::fabs(a)) {
    w = a;
    h = d - c * b / a;
    g->rowShear = c / h;
    g->columnShear = b / a;
  } else {
    g->transposed = true;
    w = -b;
    h = c - a * d / b;
    g->rowShear = -(d / h);
    g->columnShear = -(a / b);
  }
  if (!std::isfinite(w) || !std::isfinite(h) || !(g->rowShear == g->rowShear) ||
      !(g->columnShear == g->columnShear)) {
    return false;
  }
  g->rowShear = std::clamp(g->rowShear, -kShearLimit, kShearLimit);
  g->columnShear = std::clamp(g->columnShear, -kShearLimit, kShearLimit);
  int64_t x1, y1;
  if (!g->transposed) {
    AxisExtent(e, w, type3Glyph, &g->x0, &x1);
    AxisExtent(f, h, type3Glyph, &g->y0, &y1);
    g->sw = std::llabs(x1 - g->x0) + 1;
    g->sh = std::llabs(y1 - g->y0) + 1;
  } else {
    // The image's rows run along device x and its columns along device y,
    // so each device axis takes its extent from the length that runs along
    // it; otherwise the edges of a turned image are a pixel off.
    AxisExtent(e, h, type3Glyph, &g->x0, &x1);
    AxisExtent(f, -w, type3Glyph, &g->y0, &y1);
    g->sw = std::llabs(y1 - g->y0) + 1;
    g->sh = std::llabs(x1 - g->x0) + 1;
  }
  g->xSign = w >= 0 ? 1 : -1;
  g->ySign = h >= 0 ? 1 : -1;
  g->bias = g->xSign * g->columnShear < 0 ? 0.999 : 0;
  g->sheared = b != 0 || c != 0;
  return true;
}

// Inclusive pixel box.
struct PixelBox {
  int64_t x0, y0, x1, y1;
  bool Empty() const { return x0 > x1 || y0 > y1; }
};

// The box of the four corner cells; sheared and turned images are widened
// by a pixel, since their rounded inner cells can step one pixel past it.
PixelBox CornerBox(const ImageGeometry& g) {
  PixelBox box{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  const int64_t is[2] = {0, g.sw - 1};
  const int64_t js[2] = {0, g.sh - 1};
  for (int64_t i : is) {
    for (int64_t j : js) {
      int64_t px, py;
      g.Pixel(i, j, &px, &py);
      box.x0 = std::min(box.x0, px);
      box.y0 = std::min(box.y0, py);
      box.x1 = std::max(box.x1, px);
      box.y1 = std::max(box.y1, py);
    }
  }
  if (g.sheared) {
    box.x0 -= 1;
    box.y0 -= 1;
    box.x1 += 1;
    box.y1 += 1;
  }
  return box;
}

// Pulls image rows in order and keeps, per output column of a window, the
// sum of its block of samples over the rows of the current output row's
// block. The column boxes are summed once per block, however many output
// rows share it, so the work is one pass over the samples plus the output
// cells, and the memory one row of samples plus the window.
class ImageSampler {
 public:
  ImageSampler(StencilRowCallback stencil, ImageRowCallback sampled, void* context, int width,
               int components, bool hasAlpha)
      : stencil_(stencil),
        sampled_(sampled),
        context_(context),
        width_(width),
        components_(components),
        hasAlpha_(hasAlpha),
        row_(static_cast<size_t>(width) * components),
        alphaRow_(hasAlpha ? static_cast<size_t>(width) : 0) {}

  // Bytes of the row buffers for an image of this width.
  static int64_t RowBytes(int64_t width, int components, bool hasAlpha) {
    return width * (components + (hasAlpha ? 1 : 0));
  }
  // Bytes of the sums for a window of this many output columns.
  static int64_t WindowBytes(int64_t columns, int components, bool hasAlpha) {
    return columns * (components + (hasAlpha ? 1 : 0)) * static_cast<int64_t>(sizeof(uint64_t));
  }

  // The output columns [first, last] of sw across the image's width whose
  // sums are kept.
  void SetWindow(int64_t first, int64_t last, int64_t sw) {
    windowFirst_ = first;
    sw_ = sw;
    const size_t cells = static_cast<size_t>(last - first + 1);
    sums_.assign(cells * components_, 0);
    alphaSums_.assign(hasAlpha_ ? cells : 0, 0);
  }

  // Makes the sums cover image rows [start, end).
  void LoadRows(int64_t start, int64_t end) {
    if (start == sumsStart_ && end == sumsEnd_) return;
    if (start < rowsRead_) return;  // never happens: blocks only move forward
    while (rowsRead_ < start) ReadRow();
    std::fill(sums_.begin(), sums_.end(), 0);
    std::fill(alphaSums_.begin(), alphaSums_.end(), 0);
    while (rowsRead_ < end) {
      ReadRow();
      AddRow();
    }
    sumsStart_ = start;
    sumsEnd_ = end;
  }

  // The sums of output column i (inside the window).
  const uint64_t* Sums(int64_t i) const {
    return sums_.data() + static_cast<size_t>(i - windowFirst_) * components_;
  }
  uint64_t AlphaSum(int64_t i) const { return alphaSums_[static_cast<size_t>(i - windowFirst_)]; }
  int64_t Steps() const { return steps_; }

 private:
  // Adds the row's samples to the window's column boxes, stepped as the
  // cells step along the image's columns.
  void AddRow() {
    const int64_t width = width_, cells = static_cast<int64_t>(sums_.size()) / components_;
    const int64_t xStep = width / sw_, xRem = width % sw_;
    int64_t colStart = windowFirst_ * width / sw_;
    int64_t colAcc = windowFirst_ * width % sw_;
    for (int64_t n = 0; n < cells; ++n) {
      int64_t nextAcc = colAcc + xRem;
      int64_t nextStart = colStart + xStep;
      if (nextAcc >= sw_) {
        nextAcc -= sw_;
        ++nextStart;
      }
      const int64_t first = std::min(colStart, width - 1);
      const int64_t last = std::min(std::max(nextStart, colStart + 1), width);
      colStart = nextStart;
      colAcc = nextAcc;
      steps_ += last - first + 1;
      uint64_t* sums = sums_.data() + n * components_;
      if (components_ == 1) {
        uint64_t sum = 0;
        for (int64_t k = first; k < last; ++k) sum += row_[k];
        sums[0] += sum;
      } else {
        const uint8_t* p = row_.data() + first * components_;
        const uint8_t* end = row_.data() + last * components_;
        for (; p < end; p += components_) {
          for (int comp = 0; comp < components_; ++comp) sums[comp] += p[comp];
        }
      }
      if (hasAlpha_) {
        uint64_t sum = 0;
        for (int64_t k = first; k < last; ++k) sum += alphaRow_[k];
        alphaSums_[n] += sum;
      }
    }
  }

  void ReadRow() {
    ++rowsRead_;
    if (!exhausted_) {
      const bool delivered = stencil_ != nullptr ? stencil_(context_, row_.data())
                                                 : sampled_(context_, row_.data(),
                                                            hasAlpha_ ? alphaRow_.data() : nullptr);
      if (delivered) {
        // Any set stencil byte counts as one sample, so that a block's
        // coverage never passes 1.
        if (stencil_ != nullptr) {
          for (uint8_t& sample : row_) sample = sample != 0;
        }
        return;
      }
      exhausted_ = true;
    }
    // Past the source's last row: empty samples.
    std::fill(row_.begin(), row_.end(), 0);
    std::fill(alphaRow_.begin(), alphaRow_.end(), 0);
  }

  StencilRowCallback stencil_;
  ImageRowCallback sampled_;
  void* context_;
  int width_;
  int components_;
  bool hasAlpha_;
  bool exhausted_ = false;
  int64_t rowsRead_ = 0;
  int64_t sumsStart_ = -1, sumsEnd_ = -1;
  int64_t windowFirst_ = 0, sw_ = 1;
  int64_t steps_ = 0;  // samples summed, plus one per window cell and row
  std::vector<uint8_t> row_;
  std::vector<uint8_t> alphaRow_;
  std::vector<uint64_t> sums_;       // components per window column
  std::vector<uint64_t> alphaSums_;  // one per window column
};

// Covered sub-pixels (0..16) of the clip for the pixels of a box, computed
// once per device row in the rasterizer's anti-aliasing buffer.
class ClipCoverage {
 public:
  ClipCoverage(Rasterizer* rasterizer, const PixelBox& box)
      : r_(rasterizer), box_(box), width_(box.x1 - box.x0 + 1) {
    const int64_t rows = box.y1 - box.y0 + 1;
    whole_ = width_ * rows <= kMaxCoverageCacheBytes;
    counts_.assign(static_cast<size_t>(whole_ ? width_ * rows : width_), 0);
    if (whole_) ready_.assign(static_cast<size_t>(rows), 0);
  }

  int Count(int64_t x, int64_t y) {
    if (x < box_.x0 || x > box_.x1 || y < box_.y0 || y > box_.y1) return 0;
    uint8_t* row;
    if (whole_) {
      row = counts_.data() + (y - box_.y0) * width_;
      if (!ready_[static_cast<size_t>(y - box_.y0)]) {
        FillRow(static_cast<int>(y), row);
        ready_[static_cast<size_t>(y - box_.y0)] = 1;
      }
    } else {
      row = counts_.data();
      if (currentRow_ != y) {
        FillRow(static_cast<int>(y), row);
        currentRow_ = y;
      }
    }
    return row[x - box_.x0];
  }

 private:
  void FillRow(int y, uint8_t* counts) {
    RasterBitmap* buffer = r_->antialiasBuffer.get();
    const int x0 = static_cast<int>(box_.x0), x1 = static_cast<int>(box_.x1);
    // Every sub-pixel of the pixels asked for starts covered; the clip then
    // clears what lies outside it.
    for (int k = 0; k < 4; ++k) {
      std::memset(buffer->rows + static_cast<ptrdiff_t>(k) * buffer->stride + (x0 >> 1), 0xFF,
                  static_cast<size_t>((x1 >> 1) - (x0 >> 1) + 1));
    }
    int inside0 = x0, inside1 = x1;
    r_->state->clip->ClipAntialiasRow(buffer, &inside0, &inside1, y);
    r_->clipMaskRow = y;
    for (int x = x0; x <= x1; ++x) {
      int count = 0;
      if (x >= inside0 && x <= inside1) {
        const int shift = (x & 1) ? 0 : 4;
        for (int k = 0; k < 4; ++k) {
          const uint8_t byte = buffer->rows[static_cast<ptrdiff_t>(k) * buffer->stride + (x >> 1)];
          count += __builtin_popcount((byte >> shift) & 0x0F);
        }
      }
      counts[x - x0] = static_cast<uint8_t>(count);
    }
  }

  Rasterizer* r_;
  PixelBox box_;
  int64_t width_;
  bool whole_;
  std::vector<uint8_t> counts_;
  std::vector<uint8_t> ready_;
  int64_t currentRow_ = -1;
};

// What one image draw needs besides the geometry.
struct ImageJob {
  ImageSampler* sampler;
  int width, height;
  int components;  // colour bytes per sample (0 for a stencil)
  bool hasAlpha;
  bool stencil;
  int imageClass;
  bool antialiasClip;  // anti-aliased clip coverage for pixels not all inside
  PaintCursor* cursor;
  uint8_t* colour;  // the cursor's colour bytes (sampled images)
};

// The output cells' range that can reach the clip's pixel box, and the
// painting of those cells. False when the sums those cells need are too
// large to keep.
bool DrawCells(Rasterizer* r, const ImageGeometry& g, const PixelBox& visible,
               const PixelBox& imageBox, ImageJob& job) {
  ClipRegion& clip = *r->state->clip;
  // Constraints on X (the shifted column offset) and T (the row offset).
  int64_t aLo, aHi, tLo, tHi;
  if (g.transposed) {
    aLo = g.y0 - visible.y1;
    aHi = g.y0 - visible.y0;
    tLo = visible.x0 - g.x0;
    tHi = visible.x1 - g.x0;
  } else {
    aLo = visible.x0 - g.x0;
    aHi = visible.x1 - g.x0;
    tLo = visible.y0 - g.y0;
    tHi = visible.y1 - g.y0;
  }
  const double cs = g.columnShear;
  const double pMin = std::min(aLo * cs, aHi * cs), pMax = std::max(aLo * cs, aHi * cs);
  const double jLoSigned = static_cast<double>(tLo) - 2 - g.bias - pMax;
  const double jHiSigned = static_cast<double>(tHi) + 2 - g.bias - pMin;
  int64_t jLo, jHi;
  if (g.ySign > 0) {
    jLo = CeilClamped(jLoSigned, 1e15);
    jHi = FloorClamped(jHiSigned, 1e15);
  } else {
    jLo = CeilClamped(-jHiSigned, 1e15);
    jHi = FloorClamped(-jLoSigned, 1e15);
  }
  jLo = std::max<int64_t>(jLo, 0);
  jHi = std::min<int64_t>(jHi, g.sh - 1);

  // The output columns of row j that can reach the visible box.
  auto columnRange = [&](int64_t j, int64_t* lo, int64_t* hi) {
    const int64_t rs = g.RowShift(j);
    int64_t iLo, iHi;
    if (g.xSign > 0) {
      iLo = aLo - rs;
      iHi = aHi - rs;
    } else {
      iLo = rs - aHi;
      iHi = rs - aLo;
    }
    if (std::fabs(cs) > 1e-9) {
      // Cells whose T leaves the visible rows need not be visited.
      const double base = static_cast<double>(j * g.ySign) + g.bias;
      double tl = (static_cast<double>(tLo) - 2 - base) / cs;
      double th = (static_cast<double>(tHi) + 2 - base) / cs;
      if (tl > th) std::swap(tl, th);
      const int64_t xLo = FloorClamped(tl, 1e15) - 1, xHi = CeilClamped(th, 1e15) + 1;
      if (g.xSign > 0) {
        iLo = std::max(iLo, xLo - rs);
        iHi = std::min(iHi, xHi - rs);
      } else {
        iLo = std::max(iLo, rs - xHi);
        iHi = std::min(iHi, rs - xLo);
      }
    }
    *lo = std::max<int64_t>(iLo, 0);
    *hi = std::min<int64_t>(iHi, g.sw - 1);
  };
  // The sampler keeps sums for the columns any visible row needs.
  int64_t windowLo = INT64_MAX, windowHi = INT64_MIN;
  for (int64_t j = jLo; j <= jHi; ++j) {
    int64_t iLo, iHi;
    columnRange(j, &iLo, &iHi);
    if (iLo > iHi) continue;
    windowLo = std::min(windowLo, iLo);
    windowHi = std::max(windowHi, iHi);
  }
  if (windowLo > windowHi) return true;
  if (ImageSampler::WindowBytes(windowHi - windowLo + 1, job.stencil ? 1 : job.components,
                                job.hasAlpha) > kMaxWorkBytes) {
    return false;
  }
  job.sampler->SetWindow(windowLo, windowHi, g.sw);

  std::unique_ptr<ClipCoverage> coverage;
  if (job.antialiasClip) {
    PixelBox box{std::max(visible.x0, imageBox.x0 - 1), std::max(visible.y0, imageBox.y0 - 1),
                 std::min(visible.x1, imageBox.x1 + 1), std::min(visible.y1, imageBox.y1 + 1)};
    if (!box.Empty()) coverage = std::make_unique<ClipCoverage>(r, box);
  }

  const int64_t width = job.width, height = job.height;
  const int64_t xStep = width / g.sw, xRem = width % g.sw;
  PaintCursor& cursor = *job.cursor;

  for (int64_t j = jLo; j <= jHi; ++j) {
    int64_t iLo, iHi;
    columnRange(j, &iLo, &iHi);
    if (iLo > iHi) continue;

    // A row whose cells all lie on one device row is classified once.
    int rowClass = job.imageClass;
    if (!g.transposed && rowClass != kClipAllInside) {
      int64_t fx, fy, lx, ly;
      g.Pixel(0, j, &fx, &fy);
      g.Pixel(g.sw - 1, j, &lx, &ly);
      if (fy == ly) {
        rowClass = clip.ClassifySpan(ToPixelInt(std::min(fx, lx)), ToPixelInt(std::max(fx, lx)),
                                     ToPixelInt(fy));
        if (rowClass == kClipAllOutside) continue;
      }
    }

    // The image rows of this output row: a block when shrinking, the one
    // row last read when enlarging.
    const int64_t rowStart = j * height / g.sh;
    const int64_t rowEnd = std::max((j + 1) * height / g.sh, rowStart + 1);
    job.sampler->LoadRows(rowStart, rowEnd);
    const int64_t blockRows = rowEnd - rowStart;

    int64_t colStart = iLo * width / g.sw;
    int64_t colAcc = iLo * width % g.sw;
    for (int64_t i = iLo; i <= iHi; ++i) {
      int64_t nextAcc = colAcc + xRem;
      int64_t nextStart = colStart + xStep;
      if (nextAcc >= g.sw) {
        nextAcc -= g.sw;
        ++nextStart;
      }
      const int64_t first = std::min(colStart, width - 1);
      const int64_t last = std::min(std::max(nextStart, colStart + 1), width);
      colStart = nextStart;
      colAcc = nextAcc;

      ++r->imageSteps;
      int64_t px, py;
      g.Pixel(i, j, &px, &py);
      if (px < visible.x0 || px > visible.x1 || py < visible.y0 || py > visible.y1) continue;

      const double blockSize = static_cast<double>(blockRows * (last - first));
      double shape;
      const uint64_t* sums = job.sampler->Sums(i);
      if (job.stencil) {
        const uint64_t sum = sums[0];
        if (sum == 0) continue;
        shape = static_cast<double>(sum) == blockSize ? 1.0 : static_cast<double>(sum) / blockSize;
      } else {
        const double scale = 1.0 / blockSize;
        for (int comp = 0; comp < job.components; ++comp) {
          job.colour[comp] =
              static_cast<uint8_t>(std::min(255.0, static_cast<double>(sums[comp]) * scale));
        }
        shape = 1.0;
        if (job.hasAlpha) {
          const uint64_t sum = job.sampler->AlphaSum(i);
          shape = static_cast<double>(sum) * scale * (1.0 / 255);
          if (shape <= 0) continue;
        }
      }

      if (rowClass != kClipAllInside) {
        if (coverage != nullptr) {
          const int count = coverage->Count(px, py);
          if (count == 0) continue;
          shape *= r->shapeRamp[count];
        } else if (!clip.TestPixel(static_cast<int>(px), static_cast<int>(py))) {
          continue;
        }
      }
      if (cursor.x != px || cursor.y != py) {
        r->MoveCursor(&cursor, static_cast<int>(px), static_cast<int>(py));
      }
      cursor.shape = shape;
      r->PaintPixel(&cursor);
    }
  }
  r->imageSteps += job.sampler->Steps();
  return true;
}

// The pixels that may be painted: the clip's pixel bounds inside the bitmap.
PixelBox VisibleBox(const Rasterizer& r) {
  const ClipRegion& clip = *r.state->clip;
  return PixelBox{std::max(clip.xMinPixel, 0), std::max(clip.yMinPixel, 0),
                  std::min(clip.xMaxPixel, r.bitmap->width - 1),
                  std::min(clip.yMaxPixel, r.bitmap->height - 1)};
}

int ClassifyBox(const ClipRegion& clip, const PixelBox& box) {
  return clip.ClassifyRect(ToPixelInt(box.x0), ToPixelInt(box.y0), ToPixelInt(box.x1),
                           ToPixelInt(box.y1));
}

}  // namespace

RasterResult Rasterizer::FillStencilImage(StencilRowCallback source, void* context, int width,
                                          int height, const double* imageMatrix, bool type3Glyph) {
  ImageGeometry g;
  if (!ComputeImageGeometry(imageMatrix, type3Glyph, &g)) return RasterResult::MatrixNotInvertible;
  const PixelBox imageBox = CornerBox(g);
  const int imageClass = ClassifyBox(*state->clip, imageBox);
  if (width <= 0 || height <= 0) return RasterResult::Ok;
  const int64_t yStep = height / g.sh;
  if (yStep < 0 || yStep > 2147483646 || ImageSampler::RowBytes(width, 1, false) > kMaxWorkBytes) {
    return RasterResult::ScaleOverflow;
  }
  if (vectorAntialias) clipMaskRow = -1;
  const RasterPattern* pattern = state->fillPattern.get();
  const PixelBox visible = VisibleBox(*this);
  if (imageClass == kClipAllOutside || pattern == nullptr || visible.Empty() ||
      !PlanesCoverBitmap()) {
    return RasterResult::Ok;
  }

  ImageSampler sampler(source, nullptr, context, width, 1, false);
  PaintCursor cursor;
  StartPaintCursor(&cursor, static_cast<int>(visible.x0), static_cast<int>(visible.y0), pattern,
                   nullptr, state->fillAlpha, true);
  ImageJob job{
      &sampler,   width,
      height,     1,
      false,      true,
      imageClass, vectorAntialias && antialiasBuffer != nullptr && imageClass != kClipAllInside,
      &cursor,    nullptr};
  const bool drawn = DrawCells(this, g, visible, imageBox, job);
  // The buffer now holds whatever the last clip row left there.
  clipMaskRow = -1;
  return drawn ? RasterResult::Ok : RasterResult::ScaleOverflow;
}

RasterResult Rasterizer::PaintSampledImage(ImageRowCallback source, void* context,
                                           BitmapMode sourceMode, bool hasAlpha, int width,
                                           int height, const double* imageMatrix) {
  const BitmapMode mode = bitmap->mode;
  const bool fits = (mode == BitmapMode::Bilevel || mode == BitmapMode::Gray8)
                        ? sourceMode == BitmapMode::Gray8
                        : sourceMode == mode;
  if (!fits) return RasterResult::ModeDiffers;
  const int components = ColorComponentCount(sourceMode);

  ImageGeometry g;
  if (!ComputeImageGeometry(imageMatrix, false, &g)) return RasterResult::MatrixNotInvertible;
  const PixelBox imageBox = CornerBox(g);
  const int imageClass = ClassifyBox(*state->clip, imageBox);
  if (imageClass == kClipAllOutside) return RasterResult::Ok;
  if (width <= 0 || height <= 0) return RasterResult::Ok;
  const int64_t yStep = height / g.sh;
  if (yStep < 0 || yStep == 2147483647 || width > 2147483647 / components ||
      ImageSampler::RowBytes(width, components, hasAlpha) > kMaxWorkBytes) {
    return RasterResult::ScaleOverflow;
  }
  const PixelBox visible = VisibleBox(*this);
  if (visible.Empty() || !PlanesCoverBitmap()) return RasterResult::Ok;

  const bool antialiasClip =
      vectorAntialias && antialiasBuffer != nullptr && imageClass != kClipAllInside;
  ImageSampler sampler(nullptr, source, context, width, components, hasAlpha);
  uint8_t colour[3] = {0, 0, 0};
  PaintCursor cursor;
  StartPaintCursor(&cursor, static_cast<int>(visible.x0), static_cast<int>(visible.y0), nullptr,
                   colour, state->fillAlpha, hasAlpha || antialiasClip);
  if (vectorAntialias) clipMaskRow = -1;
  ImageJob job{&sampler, width,      height,        components, hasAlpha,
               false,    imageClass, antialiasClip, &cursor,    colour};
  const bool drawn = DrawCells(this, g, visible, imageBox, job);
  clipMaskRow = -1;
  return drawn ? RasterResult::Ok : RasterResult::ScaleOverflow;
}

}  // namespace morvenda::raster
