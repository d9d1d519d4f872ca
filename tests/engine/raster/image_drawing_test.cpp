// Image drawing: placement by the image matrix, box-filtered shrinking,
// repeated enlarging, shears and turns, clipping, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/raster_path.h"
#include "engine/raster/rasterizer.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

// Starts out opaque white. The bitmap is declared before the rasterizer because members are built
// in declaration order and the rasterizer is constructed with the bitmap's address.
struct ImagePage {
  ImagePage(int width, int height, BitmapMode mode = BitmapMode::Gray8, bool antialias = false)
      : bitmap(width, height, 1, mode, false, true),
        rasterizer(&bitmap, antialias, HalftoneParams()) {
    rasterizer.Erase(kWhite, 255);
  }
  int Gray(int x, int y) const {
    uint8_t p[3];
    bitmap.ReadPixel(x, y, p);
    return p[0];
  }
  RasterBitmap bitmap;
  Rasterizer rasterizer;
};

// Rows handed out top first; counts what was asked for.
struct RowSource {
  std::vector<std::vector<uint8_t>> rows;  // colour bytes (or stencil bytes)
  // Read only when the caller passes an alpha buffer; it then needs one row for each row of
  // samples.
  std::vector<std::vector<uint8_t>> alpha = {};
  // Position and count in one: a test that finds it still at 0 knows the image was refused before
  // a row was read.
  size_t next = 0;

  // The context pointer carries the RowSource back in. The row is copied at its full length, so it
  // must not be longer than the caller's buffer. Once the rows run out, the output is left
  // untouched and the result is false.
  static bool Stencil(void* context, uint8_t* out) {
    auto* s = static_cast<RowSource*>(context);
    if (s->next >= s->rows.size()) return false;
    std::memcpy(out, s->rows[s->next].data(), s->rows[s->next].size());
    ++s->next;
    return true;
  }
  static bool Sampled(void* context, uint8_t* out, uint8_t* alphaOut) {
    auto* s = static_cast<RowSource*>(context);
    if (s->next >= s->rows.size()) return false;
    std::memcpy(out, s->rows[s->next].data(), s->rows[s->next].size());
    if (alphaOut != nullptr) {
      std::memcpy(alphaOut, s->alpha[s->next].data(), s->alpha[s->next].size());
    }
    ++s->next;
    return true;
  }
};

int RoundToByte(double v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v + 0.5)); }

TEST(ImageDrawingTest, SingularAndNonFiniteMatricesDrawNothing) {
  ImagePage page(10, 10);
  RowSource source{{{1}}};
  const double singular[6] = {10, 0, 0, 0, 5, 5};
  EXPECT_EQ(page.rasterizer.FillStencilImage(RowSource::Stencil, &source, 1, 1, singular, false),
            RasterResult::MatrixNotInvertible);
  EXPECT_EQ(page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Gray8, false,
                                              1, 1, singular),
            RasterResult::MatrixNotInvertible);
  const double nan[6] = {std::nan(""), 0, 0, 1, 0, 0};
  EXPECT_EQ(page.rasterizer.FillStencilImage(RowSource::Stencil, &source, 1, 1, nan, false),
            RasterResult::MatrixNotInvertible);
  EXPECT_EQ(source.next, 0u);
}

TEST(ImageDrawingTest, SourceModeMustFitTheBitmap) {
  ImagePage rgb(4, 4, BitmapMode::Rgb24);
  RowSource source{{{1}}};
  const double m[6] = {2, 0, 0, 2, 0.5, 0.5};
  EXPECT_EQ(rgb.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Gray8, false,
                                             1, 1, m),
            RasterResult::ModeDiffers);
  ImagePage gray(4, 4, BitmapMode::Bilevel);
  EXPECT_EQ(gray.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Rgb24, false,
                                              1, 1, m),
            RasterResult::ModeDiffers);
  EXPECT_EQ(source.next, 0u);
}

TEST(ImageDrawingTest, StencilShrinkAveragesBlocks) {
  // 100 x 100 into 10 x 10 cells (x0 = floor(0.03) = 0, x1 = ceil(9.97) - 1 = 9):
  // block (bx, by) holds k = bx + 10 by set samples (k = 50 gives shape 0.5).
  ImagePage page(12, 12);
  RowSource source;
  source.rows.assign(100, std::vector<uint8_t>(100, 0));
  for (int by = 0; by < 10; ++by) {
    for (int bx = 0; bx < 10; ++bx) {
      const int k = by == 9 && bx == 9 ? 100 : bx + 10 * by;
      // Sets the first k samples of the block in reading order: s = 57 is row 5, column 7 of the
      // block.
      for (int s = 0; s < k; ++s) source.rows[by * 10 + s / 10][bx * 10 + s % 10] = 1;
    }
  }
  const double m[6] = {9.96, 0, 0, 9.96, 0.02, 0.02};
  ASSERT_EQ(page.rasterizer.FillStencilImage(RowSource::Stencil, &source, 100, 100, m, false),
            RasterResult::Ok);
  for (int by = 0; by < 10; ++by) {
    for (int bx = 0; bx < 10; ++bx) {
      const int k = by == 9 && bx == 9 ? 100 : bx + 10 * by;
      const double coverage = k == 100 ? 1.0 : k / 100.0;
      const int expected = k == 0 ? 255 : 255 - RoundToByte(coverage * 255);
      EXPECT_EQ(page.Gray(bx, by), expected) << bx << "," << by;
    }
  }
  EXPECT_EQ(page.Gray(0, 5), 255 - 128);  // 50: shape 0.5
  EXPECT_EQ(source.next, 100u);
}

TEST(ImageDrawingTest, EnlargingRepeatsSamples) {
  // 2 x 2 into 8 x 8 (x0 = floor(0.51) = 0, x1 = ceil(7.49) - 1 = 7).
  ImagePage page(10, 10);
  RowSource source{{{10, 20}, {30, 40}}};
  const double m[6] = {7, 0, 0, 7, 0.5, 0.5};
  ASSERT_EQ(page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Gray8, false,
                                              2, 2, m),
            RasterResult::Ok);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Each sample covers 8 / 2 = 4 cells each way: cell (5, 2) shows column 1 of row 0, which is
      // 20.
      const int expected = x < 8 && y < 8 ? source.rows[y / 4][x / 4] : 255;
      EXPECT_EQ(page.Gray(x, y), expected) << x << "," << y;
    }
  }
}

TEST(ImageDrawingTest, AWideRowIsSummedOncePerDraw) {
  // 30,000 x 1 colour samples into 100 x 50 cells: every cell averages a
  // block of 300 columns, and the 50 output rows share the one image row.
  // The work is one pass over the samples plus the cells, not one pass per
  // output row; a stencil of the same shape likewise.
  const int width = 30000;
  ImagePage page(100, 60, BitmapMode::Rgb24);
  RowSource source;
  source.rows.assign(1, std::vector<uint8_t>(width * 3));
  for (int k = 0; k < width; ++k) {
    source.rows[0][3 * k] = static_cast<uint8_t>(k % 256);
    source.rows[0][3 * k + 1] = static_cast<uint8_t>(k / 300);
    source.rows[0][3 * k + 2] = 7;
  }
  const double m[6] = {100, 0, 0, 50, 0, 5};
  ASSERT_EQ(page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Rgb24, false,
                                              width, 1, m),
            RasterResult::Ok);
  const int64_t cells = 100 * 50;
  // That is 2 x (30000 + 5000) = 70000 steps; summing the row again for each of the 50 output rows
  // would take 1.5 million.
  EXPECT_LE(page.rasterizer.imageSteps, 2 * (width + cells));
  for (int x : {0, 1, 57, 99}) {
    int64_t red = 0;
    for (int k = 300 * x; k < 300 * (x + 1); ++k) red += k % 256;
    uint8_t p[3];
    page.bitmap.ReadPixel(x, 30, p);
    EXPECT_EQ(p[0], red / 300) << x;
    EXPECT_EQ(p[1], x) << x;
    EXPECT_EQ(p[2], 7) << x;
  }
  RowSource mask;
  mask.rows.assign(1, std::vector<uint8_t>(width, 1));
  // Set back to 0 so that the next bound counts the stencil draw alone.
  page.rasterizer.imageSteps = 0;
  ASSERT_EQ(page.rasterizer.FillStencilImage(RowSource::Stencil, &mask, width, 1, m, false),
            RasterResult::Ok);
  EXPECT_LE(page.rasterizer.imageSteps, 2 * (width + cells));
  EXPECT_EQ(page.Gray(50, 30), 0);
}

TEST(ImageDrawingTest, PixelAlignedImagesCoverExactlyTheirPixels) {
  // Edges on pixel boundaries (or within a rounding error of them) neither
  // widen nor narrow the image, whichever way it is mirrored.
  const double matrices[][6] = {{8, 0, 0, 8, 1, 1},   {8, 0, 0, -8, 1, 9},
                                {-8, 0, 0, 8, 9, 1},  {8.004, 0, 0, 8, 0.998, 1.003},
                                {0, 8, 8, 0, 1, 1},   {0, -8, 8, 0, 1, 9},
                                {0, 8, -8, 0, 9, 1}};
  for (const auto& m : matrices) {
    ImagePage page(10, 10);
    RowSource source{{{0, 0}, {0, 0}}};
    ASSERT_EQ(page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Gray8,
                                                false, 2, 2, m),
              RasterResult::Ok);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        // For 8.004 from 0.998 the edges lie at 0.998 and 9.002; with the 0.01 of slack that
        // ModelDraw's extent uses, both count as pixel boundaries and columns 1 to 8 remain.
        const bool inside = x >= 1 && x <= 8 && y >= 1 && y <= 8;
        EXPECT_EQ(page.Gray(x, y), inside ? 0 : 255) << m[0] << " " << m[3] << ": " << x << "," << y;
      }
    }
  }
}

TEST(ImageDrawingTest, ThreeIntoTwoKeepsTheBresenhamPhase) {
  // Rows: the first output row takes image row 0, the second averages rows
  // 1 and 2 (truncated: 91 x 0.5 = 45). Columns likewise.
  ImagePage page(4, 4);
  RowSource source{{{90, 0, 0}, {30, 7, 9}, {61, 8, 11}}};
  const double m[6] = {1.5, 0, 0, 1.5, 0.25, 0.25};  // 2 x 2 cells
  page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Gray8, false, 3, 3, m);
  // 3 % 2 leaves a remainder of 1: the accumulator goes to 1 (step 1), then to 2 (step 2), so the
  // bigger block comes last.
  EXPECT_EQ(page.Gray(0, 0), 90);
  EXPECT_EQ(page.Gray(1, 0), 0);
  EXPECT_EQ(page.Gray(0, 1), 45);
  // 35 x 0.25 = 8.75, truncated to 8.
  EXPECT_EQ(page.Gray(1, 1), static_cast<int>((7 + 9 + 8 + 11) * (1.0 / 4)));
  EXPECT_EQ(page.Gray(2, 2), 255);
}

TEST(ImageDrawingTest, ColourSamplesLandInTheBitmapsOrder) {
  ImagePage page(3, 3, BitmapMode::Bgr24);
  RowSource source{{{255, 0, 0}}};
  const double m[6] = {0.5, 0, 0, 0.5, 1.25, 1.25};
  page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Bgr24, false, 1, 1, m);
  // Pixel (1, 1): one stride down, then three bytes in. The source row gives red first, and in a
  // Bgr24 bitmap red is the third byte.
  const uint8_t* pixel = page.bitmap.rows + page.bitmap.stride + 3;
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 255);
}

TEST(ImageDrawingTest, AlphaBecomesShape) {
  // A 2 x 1 black image, alpha 255 and 51, one cell each over white.
  ImagePage page(4, 2);
  RowSource source{{{0, 0}}, {{255, 51}}};
  const double m[6] = {1.5, 0, 0, 0.5, 0.25, 0.25};
  page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Gray8, true, 2, 1, m);
  EXPECT_EQ(page.Gray(0, 0), 0);
  EXPECT_EQ(page.Gray(1, 0), 255 - RoundToByte(51 * (1.0 / 255) * 255));
}

TEST(ImageDrawingTest, Type3GlyphStencilsRoundTheirEdges) {
  // e = 3.4, W = 5: inside a glyph columns 3..7, otherwise 3..8.
  for (bool type3 : {true, false}) {
    SCOPED_TRACE(type3);
    ImagePage page(12, 4);
    RowSource source{{{1}}};
    // Along x the image spans 3.4 to 8.4. Rounding both edges gives 3 and 8, so the last column is
    // 7; taking in each touched pixel adds column 8. Row 1, the only one read below, is painted
    // either way.
    const double m[6] = {5, 0, 0, 1, 3.4, 1.2};
    page.rasterizer.FillStencilImage(RowSource::Stencil, &source, 1, 1, m, type3);
    for (int x = 0; x < 12; ++x) {
      const bool painted = x >= 3 && x <= (type3 ? 7 : 8);
      EXPECT_EQ(page.Gray(x, 1), painted ? 0 : 255) << x;
    }
  }
}

TEST(ImageDrawingTest, HugeMatricesFinishAndWorkSizesAreChecked) {
  // 2^16 x 2^16 device cells (and far more) over a small page: only the
  // visible cells are computed.
  ImagePage page(50, 50);
  RowSource source{{{0, 255}, {255, 0}}};
  // The image spans -32768 to 32768 both ways, so a walk over all cells would visit 2^32 of them,
  // while the page shows 2500.
  const double big[6] = {65536, 0, 0, 65536, -32768, -32768};
  EXPECT_EQ(page.rasterizer.PaintSampledImage(RowSource::Sampled, &source, BitmapMode::Gray8, false,
                                              2, 2, big),
            RasterResult::Ok);
  EXPECT_EQ(page.Gray(10, 10), 0);  // all in the top-left sample's quarter
  const double enormous[6] = {1e12, 3e11, -2e11, 1e12, -5e11, -5e11};
  RowSource mask{{{1, 0}, {0, 1}}};
  EXPECT_EQ(page.rasterizer.FillStencilImage(RowSource::Stencil, &mask, 2, 2, enormous, false),
            RasterResult::Ok);
  // A width no real image has is refused before anything is allocated.
  RowSource none;
  const double m[6] = {10, 0, 0, 10, 0, 0};
  EXPECT_EQ(page.rasterizer.PaintSampledImage(RowSource::Sampled, &none, BitmapMode::Gray8, false,
                                              2000000000, 1, m),
            RasterResult::ScaleOverflow);
  EXPECT_EQ(page.rasterizer.FillStencilImage(RowSource::Stencil, &none, 1, 1, m, false),
            RasterResult::Ok);  // the source gives no rows: they count as empty
}

TEST(ImageDrawingTest, TurnedImagesAtThePageEdgeStayOnThePage) {
  // Turned by 30 degrees and hanging over the left and top edges, on a page
  // with an alpha plane: every write lands inside the planes (checked by the
  // address sanitizer) and the visible part is painted.
  RasterBitmap bitmap(30, 30, 1, BitmapMode::Rgb24, true, true);
  Rasterizer rasterizer(&bitmap, true, HalftoneParams());
  // Alpha starts at 0, so a 255 found later can only come from the two draws.
  rasterizer.Erase(kWhite, 0);
  RowSource colours, mask;
  colours.rows.assign(8, std::vector<uint8_t>(8 * 3, 0));
  mask.rows.assign(8, std::vector<uint8_t>(8, 1));
  const double angle = 30 * 3.14159265358979 / 180;
  // The origin corner lies at (4, -6) and the end of the second axis near (-6, 11.3), so the
  // square crosses the top and the left edge.
  const double m[6] = {20 * std::cos(angle),
                       20 * std::sin(angle),
                       -20 * std::sin(angle),
                       20 * std::cos(angle),
                       4,
                       -6};
  EXPECT_EQ(
      rasterizer.PaintSampledImage(RowSource::Sampled, &colours, BitmapMode::Rgb24, false, 8, 8, m),
      RasterResult::Ok);
  EXPECT_EQ(rasterizer.FillStencilImage(RowSource::Stencil, &mask, 8, 8, m, false),
            RasterResult::Ok);
  // Index 3 x 30 + 1 is pixel (1, 3) of a plane 30 wide. Mapped back through the matrix, it lies
  // about 0.1 along the first axis and 0.46 along the second, so the image covers it.
  EXPECT_EQ(bitmap.alpha[3 * 30 + 1], 255);  // near the left edge, inside the turned square
}

// ---------------------------------------------------------------------------
// The cells of any matrix, checked against a plain walk over every output
// cell as the drawing rules state them (accumulators, row buffer, each
// cell's pixel by the formula, a clip test per pixel).

struct Model {
  int width, height;
  const std::vector<std::vector<uint8_t>>* rows;
  bool stencil;
};

// Computes the expected values without drawing: gray must come in holding the page's starting
// values, width x height of them. The page only lends its size, clip, anti-aliasing buffer and
// shape ramp. The buffer is overwritten on the way, so the caller passes a second page, not the
// one being checked.
void ModelDraw(const double* m, const Model& model, ImagePage* page, bool antialias,
               std::vector<int>* gray) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  double W, H, rowShear, columnShear;
  // Dividing by the larger of a and b keeps columnShear within -1..1 and never divides by 0 for an
  // invertible matrix. On a quarter turn such as {0, 8, -8, 0, 9, 1}, a is 0, so b is used and the
  // two axes trade places.
  bool transposed = std::fabs(b) > std::fabs(a);
  if (!transposed) {
    W = a;
    H = d - c * b / a;
    rowShear = c / H;
    columnShear = b / a;
  } else {
    W = -b;
    H = c - a * d / b;
    rowShear = -(d / H);
    columnShear = -(a / b);
  }
  // The walk starts at s and ends at t, so t lies before s for a negative length. From 3.4 with
  // length 5 the pixels are 3 to 8; from 9 with length -8 they run from 8 down to 1. The max and
  // min keep at least one pixel for an image thinner than the slack.
  auto extent = [](double o, double len, long* s, long* t) {
    // The pixels touched by more than 0.01 of a pixel.
    if (len >= 0) {
      *s = static_cast<long>(std::floor(o + 0.01));
      *t = std::max(*s, static_cast<long>(std::ceil(o + len - 0.01)) - 1);
    } else {
      *s = static_cast<long>(std::ceil(o - 0.01)) - 1;
      *t = std::min(*s, static_cast<long>(std::floor(o + len + 0.01)));
    }
  };
  long x0, x1, y0, y1, sw, sh;
  if (!transposed) {
    extent(e, W, &x0, &x1);
    extent(f, H, &y0, &y1);
    sw = std::labs(x1 - x0) + 1;
    sh = std::labs(y1 - y0) + 1;
  } else {
    // Rows along device x, columns along device y.
    extent(e, H, &x0, &x1);
    extent(f, -W, &y0, &y1);
    sw = std::labs(y1 - y0) + 1;
    sh = std::labs(x1 - x0) + 1;
  }
  const int xSign = W >= 0 ? 1 : -1, ySign = H >= 0 ? 1 : -1;
  // Whole samples per cell, and the remainder that the accumulators hand out one at a time. 7 rows
  // into 3 cells give 2 remainder 1, and the steps are 2, 2, 3. When the image is enlarged, the
  // whole part is 0.
  const long yStep = model.height / sh, yRem = model.height % sh;
  const long xStep = model.width / sw, xRem = model.width % sw;
  std::vector<std::vector<uint8_t>> buffer;  // rows read so far
  long read = 0, yAcc = 0, previousStep = -1;
  RasterBitmap* aa = page->rasterizer.antialiasBuffer.get();
  ClipRegion& clip = *page->rasterizer.state->clip;
  // Maps cell i of output row j to a page pixel. The row shear moves the whole row along by a
  // rounded amount, then the column shear moves the cell across, truncated toward 0. Where that
  // shear falls along the walk, 0.999 is added first: in row 0 with a slope of -0.5, X = 2 gives
  // trunc(-0.001) = 0 and not -1.
  auto cellPixel = [&](long i, long j, long* px, long* py) {
    const long rs = static_cast<long>(std::floor(j * ySign * rowShear + 0.5));
    const long X = rs + i * xSign;
    const long T = static_cast<long>(
        std::trunc(j * ySign + X * columnShear + (xSign * columnShear < 0 ? 0.999 : 0)));
    *px = transposed ? x0 + T : x0 + X;
    *py = transposed ? y0 - X : y0 + T;
  };
  // The image class: the corner cells' box, a pixel wider when sheared.
  long bx0 = LONG_MAX, by0 = LONG_MAX, bx1 = LONG_MIN, by1 = LONG_MIN;
  for (long i : {0L, sw - 1}) {
    for (long j : {0L, sh - 1}) {
      long px, py;
      cellPixel(i, j, &px, &py);
      bx0 = std::min(bx0, px), by0 = std::min(by0, py);
      bx1 = std::max(bx1, px), by1 = std::max(by1, py);
    }
  }
  const long grow = b != 0 || c != 0 ? 1 : 0;
  const int imageClass =
      clip.ClassifyRect(static_cast<int>(bx0 - grow), static_cast<int>(by0 - grow),
                        static_cast<int>(bx1 + grow), static_cast<int>(by1 + grow));
  for (long j = 0; j < sh; ++j) {
    yAcc += yRem;
    long step = yStep;
    if (yAcc >= sh) {
      ++step;
      yAcc -= sh;
    }
    // When shrinking, an output row needs step new image rows. When enlarging, step is 0 or 1, and
    // a 1 means the image row is used up after this output row, so the next one is fetched one
    // turn later. With 2 rows into 8, step is 1 at j = 3 and the second row is read at j = 4.
    long toRead = yStep > 0 ? step : (j == 0 || previousStep == 1 ? 1 : 0);
    previousStep = step;
    for (long k = 0; k < toRead; ++k) {
      buffer.push_back(read < model.height ? (*model.rows)[read]
                                           : std::vector<uint8_t>(model.width, 0));
      ++read;
    }
    // A step of 0 still shows one row: the last one read is repeated.
    const long blockRows = std::max(step, 1L);
    int rowClass = imageClass;
    if (!transposed && rowClass != kClipAllInside) {
      long fx, fy, lx, ly;
      cellPixel(0, j, &fx, &fy);
      cellPixel(sw - 1, j, &lx, &ly);
      // With both ends on the same pixel row the whole row is level, since the column shear moves
      // in one direction only, and one span test can settle it.
      if (fy == ly) {
        rowClass = clip.ClassifySpan(static_cast<int>(std::min(fx, lx)),
                                     static_cast<int>(std::max(fx, lx)), static_cast<int>(fy));
      }
    }
    long xAcc = 0, xPos = 0;
    for (long i = 0; i < sw; ++i) {
      xAcc += xRem;
      long cstep = xStep;
      if (xAcc >= sw) {
        ++cstep;
        xAcc -= sw;
      }
      const long blockCols = std::max(cstep, 1L);
      long sum = 0;
      for (long r = 0; r < blockRows; ++r) {
        const auto& row = buffer[buffer.size() - blockRows + r];
        for (long q = 0; q < blockCols; ++q)
          sum += model.stencil ? row[xPos + q] != 0 : row[xPos + q];
      }
      // Moves by cstep and not by blockCols: a step of 0 stays on the same sample for the next
      // cell. This also has to come before the per-cell skips below, or later cells would read the
      // wrong samples.
      xPos += cstep;
      if (rowClass == kClipAllOutside) continue;
      long px, py;
      cellPixel(i, j, &px, &py);
      if (px < 0 || py < 0 || px >= page->bitmap.width || py >= page->bitmap.height) continue;
      const double size = static_cast<double>(blockRows * blockCols);
      double shape = 1;
      int value = 0;
      if (model.stencil) {
        if (sum == 0) continue;
        shape = sum == blockRows * blockCols ? 1.0 : sum / size;
      } else {
        // Multiplying by the reciprocal can truncate differently from a division: 49 x (1.0 / 49)
        // falls just below 1 and becomes 0. The form therefore matters for an exact comparison.
        value = static_cast<int>(sum * (1.0 / size));
      }
      if (rowClass == kClipAllInside) {
        // No clip test and no clip coverage.
      } else if (antialias) {
        if (py < clip.yMinPixel || py > clip.yMaxPixel) continue;
        // All samples start set; ClipAntialiasRow then takes out those outside the clip and may
        // narrow c0..c1. The stride can be negative, so its absolute value is the byte count.
        for (int k = 0; k < 4; ++k)
          std::memset(aa->rows + k * aa->stride, 0xFF, std::abs(aa->stride));
        int c0 = 0, c1 = page->bitmap.width - 1;
        clip.ClipAntialiasRow(aa, &c0, &c1, static_cast<int>(py));
        int count = 0;
        if (px >= c0 && px <= c1) {
          for (int k = 0; k < 4; ++k) {
            // Each pixel has four bits in each of four sample rows, two pixels to a byte with the
            // even one in the high half: px = 5 is the low half of byte 2. The count thus runs
            // from 0 to 16 and indexes shapeRamp.
            count +=
                __builtin_popcount((aa->rows[k * aa->stride + px / 2] >> (px % 2 ? 0 : 4)) & 15);
          }
        }
        if (count == 0) continue;
        shape *= page->rasterizer.shapeRamp[count];
      } else if (!clip.TestPixel(static_cast<int>(px), static_cast<int>(py))) {
        continue;
      }
      // A stencil composites black over what is there; samples replace it.
      int& out = (*gray)[py * page->bitmap.width + px];
      // Works on the value already there, so a pixel that two cells of a sheared stencil share is
      // composited twice, in walk order.
      out = model.stencil ? (255 - RoundToByte(shape * 255)) * out / 255 : value;
    }
  }
}

struct RandomCase {
  const char* label;
  bool stencil;
  bool antialias;
  bool pathClip;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in place of
// the raw bytes.
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.label; }

class ImageGeometryTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(ImageGeometryTest, EveryMatrixMatchesTheCellWalk) {
  const RandomCase& rc = GetParam();
  // The seeds are 7, 9 and 10. The clip kind is left out, so cases that differ only in their clip
  // see the same images and matrices. A fixed seed repeats the same trials on each run.
  std::mt19937 random(rc.stencil * 2 + rc.antialias + 7);
  std::uniform_real_distribution<double> unit(0, 1);
  int drawn = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const int width = 1 + static_cast<int>(unit(random) * 9);
    const int height = 1 + static_cast<int>(unit(random) * 9);
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width));
    for (auto& row : rows) {
      for (auto& sample : row) {
        // Samples end at 254, so a pixel painted by a sampled image can be told from the white
        // page.
        sample = rc.stencil ? unit(random) < 0.6 : static_cast<uint8_t>(unit(random) * 255);
      }
    }
    // Turned, sheared, flipped and scaled; some of it off the page's edges.
    const double angle = unit(random) * 6.2832;
    const double sx = (unit(random) < 0.2 ? -1 : 1) * (1 + unit(random) * 30);
    const double sy = (unit(random) < 0.2 ? -1 : 1) * (1 + unit(random) * 30);
    const double shear = unit(random) < 0.5 ? 0 : unit(random) - 0.5;
    const double ca = std::cos(angle), sa = std::sin(angle);
    // The second axis is the first one's perpendicular plus a shear along it, so the determinant
    // is sx x sy. Both are at least 1 in size, so no matrix is singular and each draw must return
    // Ok.
    double m[6] = {sx * ca,
                   sx * sa,
                   sy * (-sa + shear * ca),
                   sy * (ca + shear * sa),
                   unit(random) * 40 - 5,
                   unit(random) * 40 - 5};
    if (trial % 10 == 0) {
      // Exact quarter turns and axis-aligned images.
      const double q[4][4] = {{sx, 0, 0, sy}, {0, sx, -sy, 0}, {-sx, 0, 0, -sy}, {0, -sx, sy, 0}};
      // Replaces the four linear entries only; the random offset in m[4] and m[5] stays.
      std::memcpy(m, q[(trial / 10) % 4], sizeof(q[0]));
    }
    ImagePage actual(36, 36, BitmapMode::Gray8, rc.antialias);
    ImagePage expected(36, 36, BitmapMode::Gray8, rc.antialias);
    for (ImagePage* page : {&actual, &expected}) {
      RasterPath clip;
      if (rc.pathClip) {
        clip.MoveTo(3, 2);
        clip.LineTo(33, 8);
        clip.LineTo(20, 34.5);
        clip.CloseSubpath();
      } else {
        clip.MoveTo(2.5, 3);
        clip.LineTo(31, 3);
        clip.LineTo(31, 30.25);
        clip.LineTo(2.5, 30.25);
        clip.CloseSubpath();
      }
      page->rasterizer.IntersectClip(clip, false);
    }
    RowSource source{rows};
    RasterResult result =
        rc.stencil ? actual.rasterizer.FillStencilImage(RowSource::Stencil, &source, width, height,
                                                        m, false)
                   : actual.rasterizer.PaintSampledImage(
                         RowSource::Sampled, &source, BitmapMode::Gray8, false, width, height, m);
    ASSERT_EQ(result, RasterResult::Ok);
    std::vector<int> want(36 * 36, 255);
    Model model{width, height, &rows, rc.stencil};
    ModelDraw(m, model, &expected, rc.antialias, &want);
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 36; ++x) {
        ASSERT_EQ(actual.Gray(x, y), want[y * 36 + x])
            << "trial " << trial << " pixel " << x << "," << y << " matrix " << m[0] << " " << m[1]
            << " " << m[2] << " " << m[3] << " " << m[4] << " " << m[5];
        // Counts the expected pixels that are not white over all trials, for the check at the end:
        // without it, a run in which hardly anything reached the page would pass unnoticed.
        drawn += want[y * 36 + x] != 255;
      }
    }
  }
  EXPECT_GT(drawn, 1000);
}

// No case pairs samples with anti-aliasing: ModelDraw lets a sample replace the pixel and drops
// the shape, so it does not describe samples on partly covered clip edges.
INSTANTIATE_TEST_SUITE_P(
    Matrices, ImageGeometryTest,
    ::testing::Values(RandomCase{"SampledRectClip", false, false, false},
                      RandomCase{"SampledPathClip", false, false, true},
                      RandomCase{"StencilPathClip", true, false, true},
                      RandomCase{"StencilAntialiasedPathClip", true, true, true},
                      RandomCase{"StencilAntialiasedRectClip", true, true, false}),
    [](const ::testing::TestParamInfo<RandomCase>& info) { return info.param.label; });

}  // namespace
}  // namespace morvenda::raster
