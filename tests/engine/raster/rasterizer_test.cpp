/*
 * Checks how a Rasterizer keeps its drawing state and prepares its bitmap, reading results
 * straight from its public members and from the bitmap's rows and alpha. Each test builds the
 * RasterBitmap first and passes its address, so the bitmap outlives the rasterizer that draws on
 * it. PushState and PopState change which object the state pointer names, so tests read it afresh
 * after each call.
 */
#include "engine/raster/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvenda::raster {
namespace {

const HalftoneParams kHalftone;

TEST(RasterizerTest, FreshStateHasTheDefaults) {
  RasterBitmap bitmap(30, 20, 1, BitmapMode::Gray8, true, false);
  Rasterizer rasterizer(&bitmap, false, kHalftone);
  // A pop with nothing saved reports NoSavedState and must keep the base state, since the checks
  // below go on to read it.
  EXPECT_EQ(rasterizer.PopState(), RasterResult::NoSavedState);
  const RasterState& s = *rasterizer.state;
  EXPECT_EQ(s.matrix[0], 1);
  EXPECT_EQ(s.matrix[3], 1);
  EXPECT_EQ(s.matrix[4], 0);
  EXPECT_EQ(s.strokeAlpha, 1.0);
  EXPECT_EQ(s.lineWidth, 0.0);
  EXPECT_EQ(s.miterLimit, 10.0);
  EXPECT_EQ(s.flatness, 1.0);
  EXPECT_EQ(s.dashCount, 0);
  EXPECT_EQ(s.blendFunction, nullptr);
  EXPECT_EQ(s.softMask, nullptr);
  EXPECT_FALSE(s.inGroup);
  // Starting from 9 shows that ColorAt really writes the 0. Only the first component is checked,
  // because the bitmap is gray.
  uint8_t colour[3] = {9, 9, 9};
  s.fillPattern->ColorAt(3, 4, colour);
  EXPECT_EQ(colour[0], 0);
  EXPECT_NE(s.fillPattern.get(), s.strokePattern.get());
  EXPECT_EQ(rasterizer.antialiasBuffer, nullptr);
}

TEST(RasterizerTest, BaseClipAdmitsTheLastPixelOnly) {
  RasterBitmap bitmap(30, 20, 1, BitmapMode::Gray8, false, false);
  Rasterizer rasterizer(&bitmap, true, kHalftone);
  ClipRegion& clip = *rasterizer.state->clip;
  EXPECT_TRUE(clip.antialias);
  // The bitmap is 30 by 20, so (29, 19) is its last pixel. One step further on either axis would
  // address memory outside the bitmap.
  EXPECT_TRUE(clip.TestPixel(29, 19));
  EXPECT_FALSE(clip.TestPixel(30, 19));
  EXPECT_FALSE(clip.TestPixel(29, 20));
}

TEST(RasterizerTest, AntialiasingMakesTheBufferAndTheShapeRamp) {
  RasterBitmap bitmap(30, 20, 1, BitmapMode::Rgb24, false, false);
  Rasterizer rasterizer(&bitmap, true, kHalftone);
  ASSERT_NE(rasterizer.antialiasBuffer, nullptr);
  // Each pixel is sampled 4 by 4: 30 pixels give 120 one-bit columns, four rows hold one device
  // row, and 120 / 8 gives the stride of 15 bytes.
  EXPECT_EQ(rasterizer.antialiasBuffer->width, 120);
  EXPECT_EQ(rasterizer.antialiasBuffer->height, 4);
  EXPECT_EQ(rasterizer.antialiasBuffer->mode, BitmapMode::Bilevel);
  EXPECT_EQ(rasterizer.antialiasBuffer->stride, 15);  // top-down
  EXPECT_EQ(rasterizer.antialiasBuffer->alpha, nullptr);
  EXPECT_EQ(rasterizer.shapeRamp[0], 0.0);
  // The index is the number of set samples out of 16, so entry 8 is (8 / 16)^1.5 = 0.353553.
  EXPECT_NEAR(rasterizer.shapeRamp[8], 0.353553, 1e-6);
  EXPECT_EQ(rasterizer.shapeRamp[16], 1.0);
  EXPECT_EQ(rasterizer.clipMaskRow, -1);
}

TEST(RasterizerTest, PushCopiesAndPopRestores) {
  RasterBitmap bitmap(30, 20, 1, BitmapMode::Gray8, false, false);
  Rasterizer rasterizer(&bitmap, false, kHalftone);
  const double dashes[2] = {3, 2};
  rasterizer.SetDashPattern(dashes, 2, 1.5);
  rasterizer.SetStrokeWidth(2.5);
  rasterizer.PushState();
  RasterState* pushed = rasterizer.state;
  EXPECT_EQ(pushed->lineWidth, 2.5);
  ASSERT_EQ(pushed->dashCount, 2);
  EXPECT_EQ(pushed->dashArray[1], 2);
  EXPECT_EQ(pushed->dashPhase, 1.5);

  // Every setting is changed on the pushed state, so anything it shared with the saved one would
  // show after the pop.
  rasterizer.SetStrokeWidth(7);
  rasterizer.SetTransform(2, 0, 0, 2, 10, 10);
  rasterizer.SetDashPattern(nullptr, 0, 0);
  // A lone point has no segments, so clipping to it empties the clip. Pixel (5, 5) passing after
  // the pop then proves that the clip was restored too.
  RasterPath lonePoint;
  lonePoint.MoveTo(1, 1);
  EXPECT_EQ(rasterizer.IntersectClip(lonePoint, false), RasterResult::Ok);
  EXPECT_TRUE(rasterizer.state->clip->IsEmpty());

  EXPECT_EQ(rasterizer.PopState(), RasterResult::Ok);
  EXPECT_EQ(rasterizer.state->lineWidth, 2.5);
  EXPECT_EQ(rasterizer.state->matrix[0], 1);
  EXPECT_EQ(rasterizer.state->dashCount, 2);
  EXPECT_TRUE(rasterizer.state->clip->TestPixel(5, 5));
  EXPECT_EQ(rasterizer.PopState(), RasterResult::NoSavedState);
}

TEST(RasterizerTest, PoppedSoftMaskLeavesTheEarlierOneInForce) {
  RasterBitmap bitmap(8, 8, 1, BitmapMode::Gray8, true, false);
  Rasterizer rasterizer(&bitmap, false, kHalftone);
  auto* outer = new RasterBitmap(8, 8, 1, BitmapMode::Gray8, false, false);
  outer->rows[0] = 77;
  rasterizer.ReplaceSoftMask(outer);
  rasterizer.PushState();
  EXPECT_EQ(rasterizer.state->softMask, outer);
  // The pushed state only borrows the mask. Neither replacing it there nor popping may free outer,
  // which the state below still uses.
  EXPECT_FALSE(rasterizer.state->softMaskOwned);
  rasterizer.ReplaceSoftMask(new RasterBitmap(8, 8, 1, BitmapMode::Gray8, false, false));
  rasterizer.PopState();
  ASSERT_EQ(rasterizer.state->softMask, outer);
  EXPECT_EQ(outer->rows[0], 77);  // still alive (AddressSanitizer would object)
  // A push that is left on the stack is cleaned up by the destructor.
  rasterizer.PushState();
  rasterizer.ReplaceSoftMask(new RasterBitmap(8, 8, 1, BitmapMode::Gray8, false, false));
}

TEST(RasterizerTest, FlatnessIsNeverBelowOne) {
  RasterBitmap bitmap(4, 4, 1, BitmapMode::Gray8, false, false);
  Rasterizer rasterizer(&bitmap, false, kHalftone);
  // Pairs of input and expected value. NaN fails every comparison, so a clamp that only asks
  // whether the value is below 1 would let it through.
  const double cases[][2] = {{0.2, 1.0},
                             {1.0, 1.0},
                             {3.5, 3.5},
                             {-2, 1.0},
                             {std::numeric_limits<double>::quiet_NaN(), 1.0}};
  for (const auto& c : cases) {
    rasterizer.SetCurveFlatness(c[0]);
    EXPECT_EQ(rasterizer.state->flatness, c[1]) << c[0];
  }
}

struct EraseCase {
  BitmapMode mode;
  uint8_t colour[3];
  uint8_t memory[3];  // expected bytes of every pixel (one for gray modes)
  int bytesPerPixel;
};

TEST(RasterizerTest, EraseFillsEveryPixelInMemoryOrder) {
  const EraseCase cases[] = {
      {BitmapMode::Bgr24, {10, 20, 30}, {30, 20, 10}, 3},
      {BitmapMode::Rgb24, {10, 20, 30}, {10, 20, 30}, 3},
      {BitmapMode::Rgb24, {40, 40, 40}, {40, 40, 40}, 3},
      {BitmapMode::Gray8, {200, 0, 0}, {200}, 1},
  };
  for (const EraseCase& c : cases) {
    RasterBitmap bitmap(5, 3, 1, c.mode, true, false);
    Rasterizer rasterizer(&bitmap, false, kHalftone);
    rasterizer.Erase(c.colour, 66);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const uint8_t* p = bitmap.rows + y * bitmap.stride + x * c.bytesPerPixel;
        for (int i = 0; i < c.bytesPerPixel; ++i) ASSERT_EQ(p[i], c.memory[i]) << x << "," << y;
        // Colour rows advance by stride, but alpha rows are packed at the width: pixel (2, 1) has
        // its alpha at index 7.
        EXPECT_EQ(bitmap.alpha[y * 5 + x], 66);
      }
    }
  }
}

TEST(RasterizerTest, BilevelEraseFollowsBitSeven) {
  // Nine pixels need two bytes a row, and Erase fills the second byte whole, including the seven
  // bits past the last pixel. 127 is 0x7F with bit seven clear, 128 is 0x80 with it set.
  RasterBitmap bitmap(9, 2, 1, BitmapMode::Bilevel, false, false);
  Rasterizer rasterizer(&bitmap, false, kHalftone);
  const uint8_t dark[1] = {127}, light[1] = {128};
  rasterizer.Erase(dark, 0);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(bitmap.rows[y * bitmap.stride], 0x00);
    EXPECT_EQ(bitmap.rows[y * bitmap.stride + 1], 0x00);
  }
  rasterizer.Erase(light, 0);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(bitmap.rows[y * bitmap.stride], 0xFF);
    EXPECT_EQ(bitmap.rows[y * bitmap.stride + 1], 0xFF);
  }
}

TEST(RasterizerTest, CopiedScreenAndGroupBackdrop) {
  RasterBitmap page(16, 16, 1, BitmapMode::Bilevel, false, false);
  HalftoneParams params;
  params.kind = HalftoneKind::ClusteredDot;
  params.size = 8;
  Rasterizer pageRasterizer(&page, false, params);
  RasterBitmap glyph(4, 4, 1, BitmapMode::Bilevel, false, false);
  // The screen is copied, not shared: the pointers differ while size and thresholds agree.
  Rasterizer glyphRasterizer(&glyph, false, *pageRasterizer.GetHalftoneScreen());
  EXPECT_NE(glyphRasterizer.GetHalftoneScreen(), pageRasterizer.GetHalftoneScreen());
  EXPECT_EQ(glyphRasterizer.GetHalftoneScreen()->size, pageRasterizer.GetHalftoneScreen()->size);
  EXPECT_EQ(glyphRasterizer.GetHalftoneScreen()->thresholds,
            pageRasterizer.GetHalftoneScreen()->thresholds);

  // The backdrop is kept as a bare pointer, so page has to stay alive while it is in use.
  glyphRasterizer.SetGroupBackdrop(&page, 3, 4);
  EXPECT_EQ(glyphRasterizer.backdropBitmap, &page);
  EXPECT_EQ(glyphRasterizer.backdropX, 3);
  EXPECT_EQ(glyphRasterizer.backdropY, 4);
  EXPECT_TRUE(glyphRasterizer.state->inGroup);
  glyphRasterizer.PushState();
  EXPECT_TRUE(glyphRasterizer.state->inGroup);
}

}  // namespace
}  // namespace morvenda::raster
