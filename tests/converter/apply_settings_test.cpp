/*
 * Checks which option calls ApplySettings makes for a ConversionSettings, in what order and with
 * which values. Apply runs it with a callback that records each call as an option and value pair,
 * so a test can compare the whole list or look at its end. Calls left out matter as much as calls
 * made: an unset size or a colour depth must not show up as an extra pair.
 */
#include "converter/apply_settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace morvenda::converter {
namespace {

using O = ConverterOption;
using Calls = std::vector<std::pair<ConverterOption, int>>;

Calls Apply(const ConversionSettings& settings) {
  Calls calls;
  ApplySettings(settings,
                [&calls](ConverterOption option, int value) { calls.emplace_back(option, value); });
  return calls;
}

// Width, height, rotation, zoom and grayscale are missing from the list: at their default values
// no call goes out for them, while the other six options are passed even when unchanged.
TEST(ApplySettings, DefaultsSetResolutionsFormatAndDepth) {
  ConversionSettings settings;
  EXPECT_EQ(Apply(settings), (Calls{{O::XResolution, 100},
                                    {O::YResolution, 100},
                                    {O::Compression, 2},
                                    {O::Format, 20},
                                    {O::JpegQuality, 75},
                                    {O::BitsPerPixel, 24}}));
}

TEST(ApplySettings, EverySettingInOrder) {
  ConversionSettings settings;
  settings.outputWidth = 800;
  settings.outputHeight = 600;
  settings.rotation = 90;
  settings.zoomPercent = 150;
  settings.xResolution = 300;
  settings.yResolution = 200;
  settings.compression = CompressionCode::Lzw;
  settings.format = OutputFormat::Png;
  settings.jpegQuality = 90;
  // Depth 7 becomes two calls, Grayscale 1 and then BitsPerPixel 8, which is why the list ends
  // with a pair no field names directly.
  settings.bitDepth = 7;
  EXPECT_EQ(Apply(settings), (Calls{{O::OutputWidth, 800},
                                    {O::OutputHeight, 600},
                                    {O::Rotation, 90},
                                    {O::Zoom, 150},
                                    {O::XResolution, 300},
                                    {O::YResolution, 200},
                                    {O::Compression, 1},
                                    {O::Format, 4},
                                    {O::JpegQuality, 90},
                                    {O::Grayscale, 1},
                                    {O::BitsPerPixel, 8}}));
}

TEST(ApplySettings, SizeNeedsBothSides) {
  ConversionSettings settings;
  settings.outputWidth = 800;
  for (const auto& [option, value] : Apply(settings)) {
    EXPECT_NE(option, O::OutputWidth);
    EXPECT_NE(option, O::OutputHeight);
  }
}

// Stored depths 3 and 7 mean gray and go over as 4 and 8 bits; 1, 4, 8 and 24 pass unchanged; 2,
// 16 and 32 turn into 24.
TEST(ApplySettings, BitDepthTable) {
  struct Row {
    int stored;
    bool gray;
    int passed;
  };
  for (const Row& row :
       {Row{1, false, 1}, Row{2, false, 24}, Row{3, true, 4}, Row{4, false, 4}, Row{7, true, 8},
        Row{8, false, 8}, Row{16, false, 24}, Row{24, false, 24}, Row{32, false, 24}}) {
    ConversionSettings settings;
    settings.bitDepth = row.stored;
    Calls calls = Apply(settings);
    // Stops here on an empty list, since back() needs at least one element.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(O::BitsPerPixel, row.passed)) << row.stored;
    // BitsPerPixel comes last and Grayscale, when there is one, right before it, so the last but
    // one call tells gray from colour.
    bool gray = calls.size() >= 2 && calls[calls.size() - 2] == std::make_pair(O::Grayscale, 1);
    EXPECT_EQ(gray, row.gray) << row.stored;
  }
}

}  // namespace
}  // namespace morvenda::converter
