/*
 * Checks colour spaces built from PDF values: their conversions, initial colours, decode ranges,
 * parsed entries and the limits on nesting. Object text is placed in a small in-memory document,
 * loaded by number and handed to the factory, while the plain device spaces can also be
 * constructed directly. Components are fixed-point numbers with 65536 standing for 1.0. Where
 * reports are counted, the observer is created after the document and before the space, so that it
 * sees only what loading and creating the space report.
 */
#include "engine/content/color_space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/document/error_report.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::PdfValue;
using testing::MemoryDocument;
using testing::PagesOnly;
using testing::TestPdf;

// A file whose objects 10 and up hold colour-space values, loaded by number.
class SpaceFile {
 public:
  // The bodies are raw PDF text stored under their object numbers, so one can refer to another, as
  // in 11 0 R. A number already present in the base file would be replaced.
  explicit SpaceFile(const std::map<int, std::string>& objects) {
    TestPdf pdf = PagesOnly("", "0");
    for (const auto& [number, body] : objects) pdf.objects[number] = body;
    doc_ = std::make_unique<MemoryDocument>(pdf.Build());
  }
  PdfValue Load(int number) const {
    PdfValue value;
    (*doc_)->Xref()->LoadObject(number, 0, &value);
    return value;
  }
  // The loaded value is local and is gone when this returns, so the space has to keep its own copy
  // of whatever it needs.
  std::unique_ptr<ColorSpace> Create(int number) const {
    PdfValue value = Load(number);
    return ColorSpace::CreateFromValue(value);
  }

 private:
  std::unique_ptr<MemoryDocument> doc_;
};

// The Length entry matches the four bytes of the body, so changing the body means changing the
// number too. The body is no real profile, which is enough because conversions go through the
// alternate.
std::string Stream(const std::string& dict) {
  return "<< " + dict + " /Length 4 >>\nstream\nICC!\nendstream";
}

// The document is destroyed on return while the space lives on, so tests using this helper also
// show that a space can convert without its file.
std::unique_ptr<ColorSpace> SpaceFromText(const std::string& body) {
  SpaceFile file({{10, body}});
  return file.Create(10);
}

// Expected values from tests/fixtures/content/color_expectations.py.
struct ConversionRow {
  // Inputs a row leaves out are zero through aggregate initialisation. Each of the three outputs
  // is expected from a direct conversion of the input, not from one output to the next.
  const char* space;
  ColorComponent in[4];
  ColorComponent gray;
  ColorComponent rgb[3];
  ColorComponent cmyk[4];
};

// Red shows that the two RGB kinds weigh gray differently: 0.3 of 65536 rounds to 19661 for rgb,
// 0.299 to 19595 for calrgb. RGB to CMYK takes out the common black: 16384, 32768, 49152 inverts
// to 49152, 32768, 16384, whose minimum 16384 becomes K and leaves 32768, 16384, 0. Inputs outside
// 0 to 65536 are clamped first, and the Gamma entries do not change a value. Lab inputs use the
// same scale, so 6553600 is L 100.
const ConversionRow kConversions[] = {
    {"gray", {0}, 0, {0, 0, 0}, {0, 0, 0, 65536}},
    {"gray", {32768}, 32768, {32768, 32768, 32768}, {0, 0, 0, 32768}},
    {"gray", {65536}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
    {"gray", {98304}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
    {"gray", {-32768}, 0, {0, 0, 0}, {0, 0, 0, 65536}},
    {"calgray", {98304}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
    {"calgray", {32768}, 32768, {32768, 32768, 32768}, {0, 0, 0, 32768}},
    {"rgb", {65536, 0, 0}, 19661, {65536, 0, 0}, {0, 65536, 65536, 0}},
    {"calrgb", {65536, 0, 0}, 19595, {65536, 0, 0}, {0, 65536, 65536, 0}},
    {"rgb", {0, 65536, 0}, 38666, {0, 65536, 0}, {65536, 0, 65536, 0}},
    {"calrgb", {0, 65536, 0}, 38470, {0, 65536, 0}, {65536, 0, 65536, 0}},
    {"rgb", {16384, 32768, 49152}, 29655, {16384, 32768, 49152}, {32768, 16384, 0, 16384}},
    {"calrgb", {16384, 32768, 49152}, 29737, {16384, 32768, 49152}, {32768, 16384, 0, 16384}},
    {"rgb", {81920, -4096, 32768}, 25764, {65536, 0, 32768}, {0, 65536, 32768, 0}},
    {"calrgb", {81920, -4096, 32768}, 25825, {65536, 0, 32768}, {0, 65536, 32768, 0}},
    {"cmyk", {0, 0, 0, 0}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
    {"cmyk", {65536, 0, 0, 0}, 45875, {0, 44459, 61426}, {65536, 0, 0, 0}},
    {"cmyk", {0, 65536, 0, 0}, 26870, {60653, 0, 35979}, {0, 65536, 0, 0}},
    {"cmyk", {0, 0, 65536, 0}, 58327, {65536, 62193, 0}, {0, 0, 65536, 0}},
    {"cmyk", {0, 0, 0, 65536}, 0, {8998, 7969, 8224}, {0, 0, 0, 65536}},
    {"cmyk", {65536, 65536, 65536, 65536}, 0, {0, 0, 0}, {65536, 65536, 65536, 65536}},
    {"cmyk", {32768, 16384, 8192, 4096}, 41042, {31844, 40321, 48207}, {32768, 16384, 8192, 4096}},
    {"lab", {6553600, 0, 0}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
    {"labD50", {6553600, 0, 0}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
    {"lab", {3276800, 0, 0}, 28126, {28126, 28126, 28126}, {0, 0, 0, 37410}},
    {"labD50", {3276800, 0, 0}, 28126, {28126, 28126, 28126}, {0, 0, 0, 37410}},
    {"lab", {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0, 65536}},
    {"lab", {3932160, 2621440, -1966080}, 35409, {46057, 27266, 49409}, {3352, 22143, 0, 16127}},
    {"labD50", {3932160, 2621440, -1966080}, 35877, {46595, 27686, 49944}, {3349, 22258, 0, 15592}},
    // ICC-based spaces convert through their alternate.
    {"icc3", {65536, 0, 0}, 19661, {65536, 0, 0}, {0, 65536, 65536, 0}},
    {"icc4", {0, 0, 0, 65536}, 0, {8998, 7969, 8224}, {0, 0, 0, 65536}},
};

// The calibrated, Lab and ICC spaces come from PDF text, so the conversion rows exercise their
// parsers as well. The names must match the first column of the table; an unknown one gives null.
std::unique_ptr<ColorSpace> MakeSpace(const std::string& name) {
  if (name == "gray") return std::make_unique<DeviceGraySpace>();
  if (name == "rgb") return std::make_unique<DeviceRgbSpace>();
  if (name == "cmyk") return std::make_unique<DeviceCmykSpace>();
  if (name == "calgray") return SpaceFromText("[/CalGray << /Gamma 2.2 >>]");
  if (name == "calrgb") return SpaceFromText("[/CalRGB << /Gamma [1.8 1.8 1.8] >>]");
  if (name == "lab") return SpaceFromText("[/Lab << /WhitePoint [1 1 1] >>]");
  if (name == "labD50") return SpaceFromText("[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
  if (name == "icc3" || name == "icc4") {
    SpaceFile file(
        {{10, std::string("[/ICCBased 11 0 R]")}, {11, Stream(name == "icc3" ? "/N 3" : "/N 4")}});
    return file.Create(10);
  }
  return nullptr;
}

TEST(ColorSpaceTest, ConvertsEverySpaceToGrayRgbAndCmyk) {
  for (const ConversionRow& row : kConversions) {
    SCOPED_TRACE(std::string(row.space) + " " + std::to_string(row.in[0]) + " " +
                 std::to_string(row.in[1]) + " " + std::to_string(row.in[2]) + " " +
                 std::to_string(row.in[3]));
    std::unique_ptr<ColorSpace> space = MakeSpace(row.space);
    ASSERT_NE(space, nullptr);
    ComponentColor color;
    // Only the first four components are filled, which covers the widest space in the table.
    std::memcpy(color.c, row.in, sizeof(row.in));
    // No expected value is negative, so an output component that a conversion fails to write keeps
    // its -1 and is noticed.
    ColorComponent gray = -1, rgb[3] = {-1, -1, -1}, cmyk[4] = {-1, -1, -1, -1};
    space->ToGray(color.c, &gray);
    space->ToRgb(color.c, rgb);
    space->ToCmyk(color.c, cmyk);
    EXPECT_EQ(gray, row.gray);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], row.rgb[i]) << "rgb " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cmyk[i], row.cmyk[i]) << "cmyk " << i;
    // A clone converts the same.
    std::unique_ptr<ColorSpace> copy = space->Clone();
    ColorComponent copyRgb[3];
    copy->ToRgb(color.c, copyRgb);
    EXPECT_EQ(copy->GetKind(), space->GetKind());
    // The clone must match bit for bit, with no rounding tolerance.
    EXPECT_EQ(std::memcmp(copyRgb, rgb, sizeof(rgb)), 0);
  }
}

// Operands far outside 0..1 (a damaged "100 100 100 100 k", extreme Lab
// values, a zero white point) must stay defined and inside 0..0x10000.
TEST(ColorSpaceTest, ExtremeComponentsStayInRange) {
  // The two integer limits are there to overflow careless 32-bit sums and differences, and 6553600
  // is 100 times full scale.
  const ColorComponent extremes[] = {INT32_MAX, INT32_MIN, 6553600, -6553600, 0};
  const char* spaces[] = {"gray", "rgb", "calrgb", "cmyk", "lab", "labD50"};
  std::unique_ptr<ColorSpace> zeroWhite =
      SpaceFromText("[/Lab << /WhitePoint [0 0 0] /BlackPoint [0 0 0] >>]");
  ASSERT_NE(zeroWhite, nullptr);
  for (const char* name : spaces) {
    std::unique_ptr<ColorSpace> space = MakeSpace(name);
    // The list holds plain pointers for this loop only; the unique pointers keep ownership. The
    // space with the zero white point is simply run again on each round.
    for (const ColorSpace* s : {space.get(), zeroWhite.get()}) {
      for (ColorComponent x : extremes) {
        for (ColorComponent y : extremes) {
          ComponentColor color;
          // Two values fill four components in alternation, which gives 25 combinations per space
          // instead of the 625 of a full product.
          color.c[0] = x;
          color.c[1] = y;
          color.c[2] = x;
          color.c[3] = y;
          ColorComponent out[4];
          // One output array serves all three conversions, so after each call only the components
          // which that call writes are checked: one, three, then four.
          s->ToGray(color.c, out);
          EXPECT_GE(out[0], 0);
          EXPECT_LE(out[0], 0x10000);
          s->ToRgb(color.c, out);
          for (int i = 0; i < 3; ++i) EXPECT_TRUE(out[i] >= 0 && out[i] <= 0x10000) << name;
          s->ToCmyk(color.c, out);
          for (int i = 0; i < 4; ++i) EXPECT_TRUE(out[i] >= 0 && out[i] <= 0x10000) << name;
        }
      }
    }
  }
}

TEST(ColorSpaceTest, InitialColorsAndDefaultDecode) {
  ComponentColor color;
  // Black in CMYK is full K with no other ink, so this initial colour is not all zeros.
  DeviceCmykSpace().GetInitialColor(color.c);
  EXPECT_EQ(color.c[3], 0x10000);
  EXPECT_EQ(color.c[0], 0);

  // The first pair, 10 to 50, does not contain 0, so the initial value moves to the nearest bound:
  // 10 times 65536 is 0xA0000. The second pair contains 0 and starts there.
  std::unique_ptr<ColorSpace> lab = SpaceFromText("[/Lab << /Range [10 50 -20 20] >>]");
  ASSERT_NE(lab, nullptr);
  lab->GetInitialColor(color.c);
  EXPECT_EQ(color.c[0], 0);
  EXPECT_EQ(color.c[1], 0xA0000);
  EXPECT_EQ(color.c[2], 0);
  double low[32], range[32];
  // The second array receives widths, not upper bounds: 10 to 50 gives low 10 and range 40. L runs
  // from 0 to 100 whatever the Range entry says.
  lab->GetDefaultDecode(low, range, 255);
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(low[1], 10);
  EXPECT_EQ(low[2], -20);
  EXPECT_EQ(range[0], 100);
  EXPECT_EQ(range[1], 40);
  EXPECT_EQ(range[2], 40);

  // Negative maximum: the initial value is that maximum. A huge one is held
  // to the component limit instead of overflowing.
  lab = SpaceFromText("[/Lab << /Range [-50 -10 1000000000.0 2000000000.0] >>]");
  ASSERT_NE(lab, nullptr);
  lab->GetInitialColor(color.c);
  EXPECT_EQ(color.c[1], -0xA0000);
  // The minimum of this pair is 1000000000, far beyond what 16 integer bits can hold, so it stops
  // at 32767.
  EXPECT_EQ(color.c[2], 32767 * 65536);

  // Each component shows one case: a minimum above 0 gives 0.5, a maximum below 0 gives -1, and a
  // range that starts at 0 gives 0.
  SpaceFile file({{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 3 /Range [0.5 1 -2 -1 0 1]")}});
  std::unique_ptr<ColorSpace> icc = file.Create(10);
  ASSERT_NE(icc, nullptr);
  icc->GetInitialColor(color.c);
  EXPECT_EQ(color.c[0], 0x8000);
  EXPECT_EQ(color.c[1], -0x10000);
  EXPECT_EQ(color.c[2], 0);
  icc->GetDefaultDecode(low, range, 255);
  EXPECT_EQ(low[1], 0);  // from the alternate, as images have always decoded
  EXPECT_EQ(range[1], 1);
}

TEST(ColorSpaceTest, ParsersReadEntriesAndKeepDefaultsForBadOnes) {
  std::unique_ptr<ColorSpace> space =
      SpaceFromText("[/CalRGB << /WhitePoint [0.95 1 1.09] /Gamma [2 (x) 2] /Matrix [1 2 3] >>]");
  ASSERT_NE(space, nullptr);
  // The cast is unchecked and relies on the family named in the text above, so the two must be
  // changed together.
  auto* calRgb = static_cast<CalibratedRgbSpace*>(space.get());
  EXPECT_DOUBLE_EQ(calRgb->WhitePoint()[0], 0.95);
  EXPECT_DOUBLE_EQ(calRgb->WhitePoint()[2], 1.09);
  EXPECT_EQ(calRgb->Gamma()[0], 2);
  // Gamma falls back entry by entry: the string in the middle becomes 1 while its neighbour keeps
  // 2. Matrix is dropped as a whole, since with 3 of its 9 numbers accepted this entry would be 2.
  EXPECT_EQ(calRgb->Gamma()[1], 1);   // not a number: default kept
  EXPECT_EQ(calRgb->Matrix()[1], 0);  // wrong length: identity kept

  space = SpaceFromText("[/CalGray << /WhitePoint [1 1] /Gamma 1.8 >>]");
  ASSERT_NE(space, nullptr);
  auto* calGray = static_cast<CalibratedGraySpace*>(space.get());
  EXPECT_EQ(calGray->WhitePoint()[0], 1);
  EXPECT_DOUBLE_EQ(calGray->Gamma(), 1.8);

  // Three components need six Range numbers and only four are given, so all of them are ignored.
  SpaceFile file({{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 3 /Range [0 1 0 1]")}});
  space = file.Create(10);
  ASSERT_NE(space, nullptr);
  auto* icc = static_cast<IccBasedSpace*>(space.get());
  // The space remembers which object holds the profile, by its number.
  EXPECT_EQ(icc->Profile().number, 11);
  EXPECT_EQ(icc->RangeMax(2), 1);  // a Range of the wrong length keeps 0..1
}

// One row per value: the kind built, or null, and how many reports came.
struct FactoryRow {
  const char* what;
  std::map<int, std::string> objects;  // object 10 is handed to the factory
  // When this is false, the kind and component count in the row are only filler and are not
  // compared.
  bool built;
  ColorSpaceKind kind;
  int components;
  int reports;  // -1: at least one
};

TEST(ColorSpaceTest, FactoryOverNamesAndArrays) {
  // Short and long names must give the same kind, and extra array items after a device name are
  // ignored. An ICC space without an alternate needs an N that has a default, so 2 is refused, and
  // the real number 3.0 is refused although its value is 3. An alternate with the wrong component
  // count costs one report, and N 4 then falls back to CMYK. Report counts are exact, so an added
  // or removed message in the factory shows up here.
  const FactoryRow rows[] = {
      {"DeviceGray", {{10, "/DeviceGray"}}, true, ColorSpaceKind::DeviceGray, 1, 0},
      {"G", {{10, "/G"}}, true, ColorSpaceKind::DeviceGray, 1, 0},
      {"RGB", {{10, "/RGB"}}, true, ColorSpaceKind::DeviceRgb, 3, 0},
      {"DeviceRGB", {{10, "/DeviceRGB"}}, true, ColorSpaceKind::DeviceRgb, 3, 0},
      {"CMYK", {{10, "/CMYK"}}, true, ColorSpaceKind::DeviceCmyk, 4, 0},
      {"DeviceCMYK", {{10, "/DeviceCMYK"}}, true, ColorSpaceKind::DeviceCmyk, 4, 0},
      {"array with extra", {{10, "[/DeviceRGB /extra 5]"}}, true, ColorSpaceKind::DeviceRgb, 3, 0},
      {"array G", {{10, "[/G]"}}, true, ColorSpaceKind::DeviceGray, 1, 0},
      {"family by reference",
       {{10, "[11 0 R]"}, {11, "/CMYK"}},
       true,
       ColorSpaceKind::DeviceCmyk,
       4,
       0},
      {"CalGray", {{10, "[/CalGray << >>]"}}, true, ColorSpaceKind::CalibratedGray, 1, 0},
      {"CalRGB",
       {{10, "[/CalRGB 11 0 R]"}, {11, "<< /Gamma [2 2 2] >>"}},
       true,
       ColorSpaceKind::CalibratedRgb,
       3,
       0},
      {"Lab", {{10, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]"}}, true, ColorSpaceKind::Lab, 3, 0},
      {"ICC N=3",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 3")}},
       true,
       ColorSpaceKind::IccBased,
       3,
       0},
      {"ICC N=1 alternate",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 1 /Alternate /G")}},
       true,
       ColorSpaceKind::IccBased,
       1,
       0},
      {"ICC N=4 with CalRGB alternate falls back to CMYK",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 4 /Alternate [/CalRGB << >>]")}},
       true,
       ColorSpaceKind::IccBased,
       4,
       1},
      {"ICC N=2 alone",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 2")}},
       false,
       ColorSpaceKind::DeviceGray,
       0,
       1},
      {"ICC N=0 with alternate",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 0 /Alternate /DeviceGray")}},
       false,
       ColorSpaceKind::DeviceGray,
       0,
       1},
      {"ICC N real",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 3.0")}},
       false,
       ColorSpaceKind::DeviceGray,
       0,
       1},
      {"ICC not a stream",
       {{10, "[/ICCBased << /N 3 >>]"}},
       false,
       ColorSpaceKind::DeviceGray,
       0,
       1},
      {"ICC N=40 without alternate",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 40")}},
       false,
       ColorSpaceKind::DeviceGray,
       0,
       2},
      {"ICC N=40 with RGB alternate",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 40 /Alternate /DeviceRGB")}},
       false,
       ColorSpaceKind::DeviceGray,
       0,
       3},
      // The alternate names the space itself: the nesting limit ends the
      // loop, and the space falls back to the default for N.
      {"ICC alternate is itself",
       {{10, "[/ICCBased 11 0 R]"}, {11, Stream("/N 3 /Alternate 10 0 R")}},
       true,
       ColorSpaceKind::IccBased,
       3,
       -1},
      {"unknown name", {{10, "/DeviceHSV"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      {"unknown family", {{10, "[/Foo 1 2]"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      {"empty array", {{10, "[]"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      {"family not a name", {{10, "[3 /DeviceRGB]"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      {"number", {{10, "42"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      {"dictionary", {{10, "<< /N 3 >>"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      {"CalGray without dict", {{10, "[/CalGray]"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      {"Lab with array", {{10, "[/Lab [1 1 1]]"}}, false, ColorSpaceKind::DeviceGray, 0, 1},
      // Built on top of other spaces (tested in special_color_spaces_test).
      {"Pattern name", {{10, "/Pattern"}}, true, ColorSpaceKind::Pattern, 0, 0},
      // The base names the space itself: the nesting limit ends the loop.
      {"Indexed self",
       {{10, "[/Indexed 10 0 R 1 <000000ffffff>]"}},
       false,
       ColorSpaceKind::DeviceGray,
       0,
       -1},
  };
  for (const FactoryRow& row : rows) {
    SCOPED_TRACE(row.what);
    SpaceFile file(row.objects);
    ErrorReportObserver reports;
    std::unique_ptr<ColorSpace> space = file.Create(10);
    EXPECT_EQ(space != nullptr, row.built);
    if (row.reports >= 0) {
      EXPECT_EQ(reports.Count(), row.reports);
    } else {
      EXPECT_GE(reports.Count(), 1);
    }
    // This guards the pointer when a row fails unexpectedly, and skips the remaining checks for
    // rows that expect null.
    if (!space || !row.built) continue;
    EXPECT_EQ(space->GetKind(), row.kind);
    EXPECT_EQ(space->ComponentCount(), row.components);
    EXPECT_FALSE(space->PaintsNothing());
  }
}

// The alternate is chosen by N when none is named or the named one cannot be built, as with /Foo.
// One that fits is used, so Lab with its three components replaces the RGB default.
TEST(ColorSpaceTest, IccAlternateIsTheDefaultForN) {
  const struct {
    const char* dict;
    ColorSpaceKind alternate;
  } rows[] = {
      {"/N 1", ColorSpaceKind::DeviceGray},
      {"/N 3", ColorSpaceKind::DeviceRgb},
      {"/N 4", ColorSpaceKind::DeviceCmyk},
      {"/N 3 /Alternate /Foo", ColorSpaceKind::DeviceRgb},
      {"/N 3 /Alternate [/Lab << >>]", ColorSpaceKind::Lab},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dict);
    SpaceFile file({{10, "[/ICCBased 11 0 R]"}, {11, Stream(row.dict)}});
    std::unique_ptr<ColorSpace> space = file.Create(10);
    ASSERT_NE(space, nullptr);
    const auto& icc = static_cast<const IccBasedSpace&>(*space);
    EXPECT_EQ(icc.Alternate().GetKind(), row.alternate);
    std::unique_ptr<ColorSpace> copy = space->Clone();
    EXPECT_EQ(static_cast<const IccBasedSpace&>(*copy).Alternate().GetKind(), row.alternate);
    // The clone must own an alternate of its own, since either space can be destroyed first.
    EXPECT_NE(&static_cast<const IccBasedSpace&>(*copy).Alternate(), &icc.Alternate());
  }
}

// A chain of ICC spaces each naming the next as its alternate, deeper than the
// nesting limit, ends with a report instead of recursing on.
TEST(ColorSpaceTest, DeepAlternateChainIsCut) {
  std::map<int, std::string> objects;
  const int kLevels = 50;
  for (int i = 0; i < kLevels; ++i) {
    // Level i uses two objects, the array at 10 + 2i and its stream at 11 + 2i, and the stream
    // names the array of the next level. Level 0 is object 10 with stream 11, whose alternate is
    // object 12.
    objects[10 + 2 * i] = "[/ICCBased " + std::to_string(11 + 2 * i) + " 0 R]";
    objects[11 + 2 * i] = Stream("/N 1 /Alternate " + std::to_string(12 + 2 * i) + " 0 R");
  }
  // The chain ends in a valid space, so the report counted below can come only from the nesting
  // limit and not from a missing object.
  objects[10 + 2 * kLevels] = "/DeviceGray";
  SpaceFile file(objects);
  ErrorReportObserver reports;
  std::unique_ptr<ColorSpace> space = file.Create(10);
  ASSERT_NE(space, nullptr);
  // Only the refused level reports. The space above it falls back to gray, the default for N 1,
  // and each outer level then finds a valid alternate.
  EXPECT_EQ(reports.Count(), 1);
  int depth = 0;
  const ColorSpace* s = space.get();
  // The walk follows alternates that the outermost space owns, so that space must stay alive, and
  // it stops at the gray that replaced the refused level.
  while (s->GetKind() == ColorSpaceKind::IccBased) {
    s = &static_cast<const IccBasedSpace*>(s)->Alternate();
    ++depth;
  }
  // The outermost space counts as nesting 0, so levels 0 up to the limit are built, one more than
  // the limit itself.
  EXPECT_EQ(depth, ColorSpace::kMaxNesting + 1);
}

}  // namespace
}  // namespace morvenda::content
