/*
 * Checks the blend functions against chosen edge cases and two fixture tables, and the conversion
 * between RGB and hue, saturation and value in both directions. A table row names its mode,
 * kModeByName turns the name into the enum, and BlendFunctionFor gives the function that is run on
 * three-byte colours. BlendGray wraps that call for one gray value and also checks that the byte
 * after the result is left alone. Both table tests count their rows, so a missing or empty fixture
 * fails instead of passing with nothing compared.
 */
#include "engine/raster/blend_functions.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

using content::BlendMode;

// Normal is absent because its function pointer is null and could not be called. Lookups use at(),
// which throws on an unknown name, so a misspelt row cannot pass unnoticed.
const std::map<std::string, BlendMode> kModeByName = {
    {"Multiply", BlendMode::Multiply},     {"Screen", BlendMode::Screen},
    {"Overlay", BlendMode::Overlay},       {"Darken", BlendMode::Darken},
    {"Lighten", BlendMode::Lighten},       {"ColorDodge", BlendMode::ColorDodge},
    {"ColorBurn", BlendMode::ColorBurn},   {"HardLight", BlendMode::HardLight},
    {"SoftLight", BlendMode::SoftLight},   {"Difference", BlendMode::Difference},
    {"Exclusion", BlendMode::Exclusion},   {"Hue", BlendMode::Hue},
    {"Saturation", BlendMode::Saturation}, {"Color", BlendMode::Color},
    {"Luminosity", BlendMode::Luminosity},
};

// The mode must have a function, since the pointer is called unchecked, and s and d must lie in 0
// to 255, since the casts would wrap 256 to 0.
int BlendGray(BlendMode mode, int s, int d) {
  const uint8_t source[3] = {static_cast<uint8_t>(s), 0, 0};
  const uint8_t destination[3] = {static_cast<uint8_t>(d), 0, 0};
  uint8_t result[3] = {0, 77, 77};
  BlendFunctionFor(mode)(source, destination, result, BitmapMode::Gray8);
  EXPECT_EQ(result[1], 77) << "a gray blend writes one byte";
  return result[0];
}

TEST(BlendFunctionsTest, TableHoldsTheFifteenFunctionsAfterNormal) {
  EXPECT_EQ(BlendFunctionTable[0], nullptr);
  EXPECT_EQ(BlendFunctionFor(BlendMode::Normal), nullptr);
  // The lookup has to guard both ends: 16 is one past the last mode, and -1 would read before the
  // table.
  EXPECT_EQ(BlendFunctionFor(static_cast<BlendMode>(16)), nullptr);
  EXPECT_EQ(BlendFunctionFor(static_cast<BlendMode>(-1)), nullptr);
  EXPECT_EQ(BlendFunctionFor(BlendMode::Multiply), &ApplyMultiplyBlend);
  EXPECT_EQ(BlendFunctionFor(BlendMode::SoftLight), &ApplySoftLightBlend);
  EXPECT_EQ(BlendFunctionFor(BlendMode::Luminosity), &ApplyLuminosityBlend);
}

TEST(BlendFunctionsTest, SeparableEdgeCases) {
  struct Case {
    BlendMode mode;
    int s, d, expected;
  };
  // The two Overlay rows sit on either side of the midpoint: 2 * 255 * 127 / 255 = 254 below it,
  // and 255 - 2 * 255 * 127 / 255 = 1 above it. The dodge with source 255 and the burn with source
  // 0 are the points where the usual formulas divide by zero.
  const Case cases[] = {
      {BlendMode::Multiply, 255, 73, 73},    {BlendMode::Multiply, 0, 73, 0},
      {BlendMode::Screen, 128, 128, 192},    {BlendMode::Overlay, 255, 127, 254},
      {BlendMode::Overlay, 0, 128, 1},       {BlendMode::ColorDodge, 255, 0, 255},
      {BlendMode::ColorBurn, 0, 255, 0},     {BlendMode::SoftLight, 255, 64, 127},
      {BlendMode::Difference, 10, 250, 240}, {BlendMode::Darken, 10, 250, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendGray(c.mode, c.s, c.d), c.expected)
        << static_cast<int>(c.mode) << " s " << c.s << " d " << c.d;
  }
}

// blend_table.txt: made by make_raster_fixtures.py and checked there against
// the real-valued blend formulas.
TEST(BlendFunctionsTest, SeparableTable) {
  std::istringstream table(testing::ReadWholeFile(testing::FixturePath("raster/blend_table.txt")));
  std::string name;
  int rows = 0;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int s, d, expected;
    ASSERT_TRUE(fields >> name >> s >> d >> expected) << line;
    const BlendMode mode = kModeByName.at(name);
    EXPECT_EQ(BlendGray(mode, s, d), expected) << line;
    // The colour modes run the same formula on each of the three components.
    const uint8_t source[3] = {static_cast<uint8_t>(s), 0, static_cast<uint8_t>(s)};
    const uint8_t destination[3] = {static_cast<uint8_t>(d), 0, static_cast<uint8_t>(d)};
    uint8_t result[3];
    BlendFunctionFor(mode)(source, destination, result, BitmapMode::Bgr24);
    EXPECT_EQ(result[0], expected) << line;
    // The middle component gets 0 and 0 while its neighbours get the row's values, so a function
    // that mixed components would show here. The outer two are equal, which keeps the check
    // independent of the byte order.
    EXPECT_EQ(result[1], BlendGray(mode, 0, 0)) << line;
    EXPECT_EQ(result[2], expected) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 11 * 121);
}

TEST(BlendFunctionsTest, NonSeparableTable) {
  std::istringstream table(
      testing::ReadWholeFile(testing::FixturePath("raster/blend_hsv_table.txt")));
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    // The nine numbers are three colours in turn: source, destination and expected result.
    int v[9];
    ASSERT_TRUE(fields >> name >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7] >>
                v[8])
        << line;
    const uint8_t source[3] = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                               static_cast<uint8_t>(v[2])};
    const uint8_t destination[3] = {static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[4]),
                                    static_cast<uint8_t>(v[5])};
    // Colours cross between the renderer's parts as red, green, blue in both
    // colour modes; only the memory order differs.
    for (BitmapMode mode : {BitmapMode::Rgb24, BitmapMode::Bgr24}) {
      uint8_t result[3];
      BlendFunctionFor(kModeByName.at(name))(source, destination, result, mode);
      EXPECT_EQ(result[0], v[6]) << line;
      EXPECT_EQ(result[1], v[7]) << line;
      EXPECT_EQ(result[2], v[8]) << line;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 4 * 121);
}

TEST(BlendFunctionsTest, GrayModesHaveNoHueOrSaturation) {
  // A gray value carries brightness alone, so Luminosity takes the source's 200 and the other
  // three keep the destination's 50.
  EXPECT_EQ(BlendGray(BlendMode::Luminosity, 200, 50), 200);
  EXPECT_EQ(BlendGray(BlendMode::Hue, 200, 50), 50);
  EXPECT_EQ(BlendGray(BlendMode::Saturation, 200, 50), 50);
  EXPECT_EQ(BlendGray(BlendMode::Color, 200, 50), 50);
}

TEST(BlendFunctionsTest, DecomposeAndComposeRgb) {
  struct Case {
    int r, g, b, h, s, v;
    bool roundTrip;
  };
  // For 64, 128, 0 green is the largest, so the hue is 120 + 60 * (0 - 64) / 128 = 90; the
  // smallest component is 0, which gives full saturation, and the value is 128.
  const Case cases[] = {
      {255, 0, 0, 0, 255, 255, true},    {0, 255, 0, 120, 255, 255, true},
      {0, 0, 255, 240, 255, 255, true},  {128, 128, 128, 0, 0, 128, true},
      {255, 128, 0, 30, 255, 255, true}, {64, 128, 0, 90, 255, 128, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r << " " << c.g << " " << c.b);
    int h = -1, s = -1, v = -1;
    DecomposeRgb(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
    int r = -1, g = -1, b = -1;
    // Composition starts from the expected numbers, not from those just computed, so an error in
    // one direction cannot cancel an error in the other.
    ComposeRgb(c.h, c.s, c.v, &r, &g, &b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
  int r = 1, g = 2, b = 3;
  // A hue of 360 would fall in sector 360 / 60 = 6, while the sectors run from 0 to 5. The outputs
  // keep 1, 2 and 3, which add up to 6.
  ComposeRgb(360, 255, 255, &r, &g, &b);
  EXPECT_EQ(r + g + b, 6) << "no sector past 5";
}

TEST(BlendFunctionsTest, EveryHueStaysInRange) {
  // Steps of 5 reach both 0 and 255, giving 52 values for each component. Reds with a little blue
  // matter most: 255, 0, 5 has a raw hue just below 0 that must wrap to just under 360, not to
  // 360, for which ComposeRgb sets nothing.
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        int h, s, v;
        DecomposeRgb(r, g, b, &h, &s, &v);
        ASSERT_GE(h, 0);
        ASSERT_LT(h, 360) << r << " " << g << " " << b;
      }
    }
  }
}

}  // namespace
}  // namespace morvenda::raster
