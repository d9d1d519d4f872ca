// Shading dictionaries: the factory's choices and errors, the common entries,
// and the colours the function-based, axial and radial kinds give.
#include "engine/content/shading.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/document/error_report.h"
#include "tests/engine/content/shading_test_file.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;

// Shading dictionaries are written as text, turned into objects by ShadingFromText and checked for
// three things: whether a shading came back, how many problems an ErrorReportObserver counted, and
// which geometry and colours the getters give. The text helpers build function dictionaries that
// the tests splice into larger bodies. Colours are compared as fixed-point components in which
// 65536 stands for 1.0. Tests that need the getters of one kind downcast the result, so the
// ShadingType in the text has to match the class cast to.
const std::string kGrayRamp = LinearFunction("0", "1");

// One row of the factory table. The reports field is an exact count, so an extra report fails the
// row just as a missing one does, and built may be false with a count of 0 when the factory
// refuses silently.
struct FactoryCase {
  const char* label;
  std::string body;
  bool built;
  int reports;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FactoryCase. It makes a failing row print its label instead of a dump of the struct's bytes.
void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.label; }

class ShadingFactoryTest : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(ShadingFactoryTest, BuildsOrRefusesWithReports) {
  const FactoryCase& c = GetParam();
  // The observer has to exist before the text is parsed, because the reports it counts are raised
  // while the shading is being built.
  ErrorReportObserver reports;
  std::unique_ptr<Shading> shading = ShadingFromText(c.body);
  EXPECT_EQ(shading != nullptr, c.built);
  EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
}

// Gives the text of a PDF array holding count copies of the gray ramp. Functions(2) yields "[ramp
// ramp ]"; the space before the bracket is plain PDF white space, and a count of 0 would yield
// "[]".
std::string Functions(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += kGrayRamp + " ";
  return out + "]";
}

// The rows fix the limits of what is accepted. A value that is no dictionary or stream is refused
// without a report, whereas 2.0 is refused as a ShadingType with one. Axial Coords need exactly
// four numbers, so both five entries and a name among four fail. Up to 32 functions pass and the
// 33rd makes the shading fail. A bad array element and a missing ColorSpace each lead to two
// reports, not one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ShadingFactoryTest,
    ::testing::Values(
        FactoryCase{"a name", "/Axial", false, 0},
        FactoryCase{"type 8", "<< /ShadingType 8 /ColorSpace /DeviceGray >>", false, 1},
        FactoryCase{"type as a real", "<< /ShadingType 2.0 /ColorSpace /DeviceGray >>", false, 1},
        FactoryCase{"mesh as a dictionary",
                    "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                    "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] >>",
                    false, 1},
        FactoryCase{"axial",
                    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                    "/Function " +
                        kGrayRamp + " >>",
                    true, 0},
        FactoryCase{"axial as a stream",
                    StreamObject("/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                                 "/Function " +
                                     kGrayRamp,
                                 ""),
                    true, 0},
        FactoryCase{"axial with 5 coords",
                    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0 1] /Function " +
                        kGrayRamp + " >>",
                    false, 1},
        FactoryCase{"axial with a name in Coords",
                    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 /x 0] /Function " +
                        kGrayRamp + " >>",
                    false, 1},
        FactoryCase{"radial with 4 coords",
                    "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " +
                        kGrayRamp + " >>",
                    false, 1},
        FactoryCase{"no function", "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] >>",
                    false, 1},
        FactoryCase{"function-based without function",
                    "<< /ShadingType 1 /ColorSpace /DeviceGray >>", false, 1},
        FactoryCase{"32 functions",
                    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " +
                        Functions(32) + " >>",
                    true, 0},
        FactoryCase{"33 functions",
                    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " +
                        Functions(33) + " >>",
                    false, 1},
        FactoryCase{"a bad function in the array",
                    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function [" +
                        kGrayRamp + " 5] >>",
                    false, 2},
        FactoryCase{"no colour space",
                    "<< /ShadingType 2 /Coords [0 0 1 0] /Function " + kGrayRamp + " >>", false, 2},
        FactoryCase{"a pattern colour space",
                    "<< /ShadingType 2 /ColorSpace /Pattern /Coords [0 0 1 0] /Function " +
                        kGrayRamp + " >>",
                    false, 1}));

// A bad Background or BBox costs only that entry, and the shading itself is still built. The gray
// rows keep the three-output function, which neither prevents building nor adds a report, as the
// last row's count of 0 shows.
TEST(ShadingCommonTest, BackgroundAndBoxNeedTheirExactSizes) {
  // The dictionary is left open here; each row adds its own entries and the closing brackets.
  const std::string start =
      "<< /ShadingType 2 /Coords [0 0 1 0] /Function " + LinearFunction("0 0 0", "1 1 1");
  struct Case {
    std::string entries;
    bool background;
    bool box;
    int reports;
  };
  // Background needs one number per colour component: three fit DeviceRGB, but for DeviceGray they
  // are dropped with one report. A BBox of three numbers is dropped the same way. A value that is
  // no array at all counts as absent and is not reported.
  const Case cases[] = {
      {"/ColorSpace /DeviceRGB /Background [1 0 0.5] /BBox [1 2 3 4]", true, true, 0},
      {"/ColorSpace /DeviceGray /Background [1 0 0.5]", false, false, 1},
      {"/ColorSpace /DeviceGray /BBox [1 2 3]", false, false, 1},
      {"/ColorSpace /DeviceGray /Background 1 /BBox 5", false, false, 0},
  };
  for (const Case& c : cases) {
    // A new observer for each row keeps the reports of one row out of the count of the next.
    ErrorReportObserver reports;
    std::unique_ptr<Shading> shading = ShadingFromText(start + " " + c.entries + " >>");
    ASSERT_NE(shading, nullptr) << c.entries;
    EXPECT_EQ(shading->HasBackground(), c.background) << c.entries;
    EXPECT_EQ(shading->HasBBox(), c.box) << c.entries;
    EXPECT_EQ(reports.Count(), c.reports) << c.entries;
    // The values are read only where the row expects the entry to be present. The middle 0 and the
    // 0.5, which becomes 32768, show that the components keep their order and scale.
    if (c.background) {
      EXPECT_EQ(shading->Background().c[0], 65536);
      EXPECT_EQ(shading->Background().c[1], 0);
      EXPECT_EQ(shading->Background().c[2], 32768);
    }
    if (c.box) {
      EXPECT_EQ(shading->BBoxXMin(), 1);
      EXPECT_EQ(shading->BBoxYMin(), 2);
      EXPECT_EQ(shading->BBoxXMax(), 3);
      EXPECT_EQ(shading->BBoxYMax(), 4);
    }
  }
}

// Builds an axial shading in DeviceRGB from the given extra entries, so the functions passed in
// must supply three components. The result is null if building fails or another kind comes back;
// checking ShadingType first is what makes the static_cast valid. release() then hands the object
// over to the typed pointer, leaving one owner. The four Coords all differ, so a getter that reads
// the wrong slot is noticed.
std::unique_ptr<AxialShading> Axial(const std::string& entries) {
  std::unique_ptr<Shading> shading = ShadingFromText(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [1 2 3 4] " + entries + " >>");
  if (shading == nullptr || shading->ShadingType() != 2) return nullptr;
  return std::unique_ptr<AxialShading>(static_cast<AxialShading*>(shading.release()));
}

// Without a Domain the parameter runs from 0 to 1, and without Extend neither end is extended.
TEST(AxialShadingTest, DomainAndExtendDefaultToNone) {
  std::unique_ptr<AxialShading> plain = Axial("/Function " + LinearFunction("0 0 0", "1 1 1"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->X0(), 1);
  EXPECT_EQ(plain->Y1(), 4);
  EXPECT_EQ(plain->T0(), 0);
  EXPECT_EQ(plain->T1(), 1);
  EXPECT_FALSE(plain->ExtendStart());
  EXPECT_FALSE(plain->ExtendEnd());

  // The two Extend flags differ on purpose: a reader that swapped them, or used one for both ends,
  // would fail here.
  std::unique_ptr<AxialShading> set =
      Axial("/Domain [2 5] /Extend [false true] /Function " + LinearFunction("0 0 0", "1 1 1"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->T0(), 2);
  EXPECT_EQ(set->T1(), 5);
  EXPECT_FALSE(set->ExtendStart());
  EXPECT_TRUE(set->ExtendEnd());
}

// The functions text follows the Function key directly, so it may be one dictionary or an array of
// them. The value t goes to GetColor as it stands, and expected holds the three components on the
// 65536 scale.
struct ColorCase {
  const char* label;
  std::string functions;
  double t;
  ColorComponent expected[3];
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.label; }

class AxialColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(AxialColorTest, ComponentsComeFromTheFunctions) {
  const ColorCase& c = GetParam();
  std::unique_ptr<AxialShading> shading = Axial("/Function " + c.functions);
  ASSERT_NE(shading, nullptr);
  ComponentColor color;
  // Index 5 lies beyond the three RGB components. Setting it to a nonzero value first makes the
  // last check prove that GetColor clears the unused slots and does not merely leave them alone.
  color.c[5] = 99;
  shading->GetColor(c.t, &color);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(color.c[i], c.expected[i]) << i;
  EXPECT_EQ(color.c[5], 0) << "every component is written";
}

// An exponential function with N 2 gives C0 + t² × (C1 − C0), here just t²; an input of 0.5 yields
// 0.25, or 16384.
const std::string kSquare = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>";

// In the first row t = 0.5 lies halfway between the outputs, giving 0.5, 0.5 and 0.25. In the
// second, t = 0.25 gives 0.25, 0.75 and 0.0625, which scale to 16384, 49152 and 4096; three
// different results also show that function i fills component i. In the last, 3.0 is held to 1, so
// the components stop at 65536.
INSTANTIATE_TEST_SUITE_P(Functions, AxialColorTest,
                         ::testing::Values(ColorCase{"one three-output function",
                                                     LinearFunction("0 1 0", "1 0 0.5"),
                                                     0.5,
                                                     {32768, 32768, 16384}},
                                           // f0(t) = t, f1(t) = 1 - t, f2(t) = t squared.
                                           ColorCase{"one function per component",
                                                     "[" + LinearFunction("0", "1") + " " +
                                                         LinearFunction("1", "0") + " " + kSquare +
                                                         "]",
                                                     0.25,
                                                     {16384, 49152, 4096}},
                                           // Each function holds its input to its own Domain.
                                           ColorCase{"input beyond the domain",
                                                     LinearFunction("0 0 0", "1 1 1"),
                                                     3.0,
                                                     {65536, 65536, 65536}}));

TEST(FunctionShadingTest, DomainMatrixAndTwoInputColours) {
  // (x + y) / 5 for a Domain of 0..2 by 0..3.
  const std::string calculator =
      StreamObject("/FunctionType 4 /Domain [0 2 0 3] /Range [0 1]", "{ add 5 div }");
  // A PDF stream cannot stand directly inside a dictionary, so the calculator function becomes
  // object 11 and is reached by reference.
  std::unique_ptr<Shading> shading = ShadingFromText(
      "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 0 3] /Matrix [2 0 0 2 5 6] "
      "/Function 11 0 R >>",
      {{11, calculator}});
  ASSERT_NE(shading, nullptr);
  auto* function = static_cast<FunctionShading*>(shading.get());
  EXPECT_EQ(function->DomainX0(), 0);
  EXPECT_EQ(function->DomainX1(), 2);
  EXPECT_EQ(function->DomainY0(), 0);
  EXPECT_EQ(function->DomainY1(), 3);
  EXPECT_EQ(function->Matrix()[0], 2);
  EXPECT_EQ(function->Matrix()[5], 6);
  ComponentColor color;
  // The corner (2, 3) gives 5 / 5 = 1, and (1, 1.5) gives 2.5 / 5 = 0.5. GetColor takes points of
  // the Domain, before Matrix: mapped through it, the second point would be (7, 9), which the
  // function's own Domain holds to (2, 3), giving 65536 and not 32768.
  function->GetColor(2, 3, &color);
  EXPECT_EQ(color.c[0], 65536);
  function->GetColor(1, 1.5, &color);
  EXPECT_EQ(color.c[0], 32768);
}

// A Domain of three numbers is not used in part: the shading is built with the default unit
// square. A missing Matrix gives the identity, whose scale factors sit at indexes 0 and 3.
TEST(FunctionShadingTest, DefaultsWithoutDomainOrMatrix) {
  std::unique_ptr<Shading> shading = ShadingFromText(
      "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 2] /Function 11 0 R >>",
      {{11, StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }")}});
  ASSERT_NE(shading, nullptr);
  auto* function = static_cast<FunctionShading*>(shading.get());
  EXPECT_EQ(function->DomainX1(), 1);
  EXPECT_EQ(function->DomainY1(), 1);
  EXPECT_EQ(function->Matrix()[0], 1);
  EXPECT_EQ(function->Matrix()[3], 1);
}

// Coords hold x, y and radius of the first circle and then of the second, so 3 is R0 and 6 is R1.
// With a Domain of 0 to 2, GetColor(0.5) gives 0.5² = 0.25, or 16384. The argument is therefore a
// value within the Domain; taken as a fraction of it, 0.5 would mean t = 1 and full intensity.
TEST(RadialShadingTest, ReadsBothCirclesAndEvaluates) {
  std::unique_ptr<Shading> shading = ShadingFromText(
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [1 2 3 4 5 6] /Domain [0 2] "
      "/Extend [true false] /Function " +
      kSquare + " >>");
  ASSERT_NE(shading, nullptr);
  auto* radial = static_cast<RadialShading*>(shading.get());
  EXPECT_EQ(radial->R0(), 3);
  EXPECT_EQ(radial->X1(), 4);
  EXPECT_EQ(radial->R1(), 6);
  EXPECT_EQ(radial->T1(), 2);
  EXPECT_TRUE(radial->ExtendStart());
  EXPECT_FALSE(radial->ExtendEnd());
  ComponentColor color;
  radial->GetColor(0.5, &color);
  EXPECT_EQ(color.c[0], 16384);
}

// The same tail is used for an axial and a radial shading, so the entries both kinds share are
// checked through each class's own Clone.
TEST(ShadingCloneTest, ClonesOutliveTheirOriginals) {
  const std::string tail = "/Domain [0.25 0.75] /Extend [true true] /Function " +
                           LinearFunction("0 0 0", "1 1 1") + " /BBox [0 0 9 9] >>";
  for (const char* head : {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] ",
                           "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 1 1 2] "}) {
    std::unique_ptr<Shading> original = ShadingFromText(head + tail);
    ASSERT_NE(original, nullptr);
    std::unique_ptr<Shading> copy = original->Clone();
    // The original is destroyed before anything is read from the copy. A copy that still pointed
    // into the original's colour space or functions would then be reading freed memory.
    original.reset();
    ASSERT_EQ(copy->GetColorSpace()->ComponentCount(), 3);
    EXPECT_TRUE(copy->HasBBox());
    ComponentColor color;
    // Clone returns the base type, so the copy's own ShadingType decides which class it may be
    // cast to.
    if (copy->ShadingType() == 2) {
      auto* axial = static_cast<AxialShading*>(copy.get());
      EXPECT_EQ(axial->T0(), 0.25);
      EXPECT_EQ(axial->T1(), 0.75);
      EXPECT_TRUE(axial->ExtendEnd());
      axial->GetColor(0.5, &color);
    } else {
      auto* radial = static_cast<RadialShading*>(copy.get());
      EXPECT_EQ(radial->T0(), 0.25);
      EXPECT_EQ(radial->T1(), 0.75);
      EXPECT_EQ(radial->R1(), 2);
      radial->GetColor(0.5, &color);
    }
    // Each function output runs from 0 to 1, so 0.5 gives 32768. Checking the last component shows
    // that the copied function still supplies all three outputs.
    EXPECT_EQ(color.c[2], 32768);
  }
}

}  // namespace
}  // namespace morvenda::content
