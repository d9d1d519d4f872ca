/*
 * Builds Indexed, Separation, DeviceN and Pattern colour spaces from PDF source text and checks
 * what is accepted, what is refused, and which gray, RGB and CMYK values come out. Object bodies
 * go into a small in-memory file and object 10 is handed to the factory, so references and stream
 * filters take part in the parsing. A parameterized suite covers the array shapes; the single
 * tests after it compare colours as fixed-point integers in which 65536 is full. Several tests
 * repeat their checks on a Clone(). Where error reports are counted, the observer is created
 * before the space is built.
 */
#include "engine/content/special_color_spaces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "engine/content/color_space.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::PdfValue;

// Object 10 of a small file built from the given bodies, through the factory.
std::unique_ptr<ColorSpace> SpaceFromObjects(const std::map<int, std::string>& objects) {
  testing::TestPdf pdf = testing::PagesOnly("", "0");
  for (const auto& [number, body] : objects) pdf.objects[number] = body;
  testing::MemoryDocument doc(pdf.Build());
  PdfValue value;
  doc->Xref()->LoadObject(10, 0, &value);
  // The document and the value are destroyed on return while the caller goes on converting
  // colours, so the space must hold everything it needs, such as palette bytes and tint functions.
  return ColorSpace::CreateFromValue(value);
}

// For spaces that need no second object, since the body becomes object 10 and nothing else is
// added.
std::unique_ptr<ColorSpace> SpaceFromText(const std::string& body) {
  return SpaceFromObjects({{10, body}});
}

// The dictionary text comes without brackets and without /Length, which is taken from the data
// itself. The line break before endstream is not counted: "00 40 80 ff>" gives /Length 12.
std::string StreamBody(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A byte takes two hex digits, so HexOfLength(1) is "<77>" and HexOfLength(768) has 1536 digits.
std::string HexOfLength(int bytes) { return "<" + std::string(2 * bytes, '7') + ">"; }

// Tint transforms of the tests: t -> CMYK (t, t/2, 0, t/5), and the
// calculator form of t -> (0.2t, 0, t, 0).
const char kExpCmykTint[] =
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0.5 0 0.2] /N 1 >>";
// A calculator function is a stream, and a stream has to be an indirect object. The array
// therefore holds a reference, and a test that uses it must supply kCalcCmykTintObject as object
// 11.
const char kCalcCmykTint[] = "11 0 R";
// Stack for t = 0.5: dup gives 0.5 0.5, "0.2 mul" gives 0.5 0.1, exch gives 0.1 0.5, "0 exch"
// gives 0.1 0 0.5, and the last 0 completes 0.1 0 0.5 0.
const std::string kCalcCmykTintObject = StreamBody(
    "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup 0.2 mul exch 0 exch 0 }");

// Four palette bytes behind a filter.
const std::string kGrayRampObject = StreamBody("/Filter /ASCIIHexDecode", "00 40 80 ff>");

// One row of the parse suite. The label serves as printed text and as test name, so it must stay
// unique once its punctuation is replaced. The last three fields are read only when built is true.
struct ParseCase {
  const char* label;
  std::string body;
  bool built;
  ColorSpaceKind kind;
  int components;
  bool paintsNothing;
};

// The test library finds this overload through the argument's namespace; without it a failing case
// would be shown as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

// The default for paintsNothing suits spaces with at least one real colorant; the cases that pass
// true have None colorants throughout or no colorants at all.
ParseCase Built(const char* label, const std::string& body, ColorSpaceKind kind, int components,
                bool paintsNothing = false) {
  return ParseCase{label, body, true, kind, components, paintsNothing};
}

// Kind, component count and paintsNothing are fillers here, because the test returns before
// comparing them.
ParseCase Refused(const char* label, const std::string& body) {
  return ParseCase{label, body, false, ColorSpaceKind::DeviceGray, 0, false};
}

class SpecialSpaceParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SpecialSpaceParseTest, BuildsOrRefusesWithReport) {
  const ParseCase& c = GetParam();
  ErrorReportObserver reports;
  // Objects 11 and 12 are present in every case, so a body can refer to the calculator function or
  // the gray ramp without extra setup.
  std::unique_ptr<ColorSpace> space =
      SpaceFromObjects({{10, c.body}, {11, kCalcCmykTintObject}, {12, kGrayRampObject}});
  // This has to be an assertion that stops the test: past it, a case marked as built is known to
  // have a space that can be dereferenced.
  ASSERT_EQ(space != nullptr, c.built);
  if (!c.built) {
    // A lower bound, because a failure inside a nested space may be reported at more than one
    // level. Reports are not checked for built cases, since 33 DeviceN names build and still leave
    // one.
    EXPECT_GE(reports.Count(), 1);
    return;
  }
  EXPECT_EQ(space->GetKind(), c.kind);
  EXPECT_EQ(space->ComponentCount(), c.components);
  EXPECT_EQ(space->PaintsNothing(), c.paintsNothing);
  std::unique_ptr<ColorSpace> copy = space->Clone();
  EXPECT_EQ(copy->GetKind(), c.kind);
  EXPECT_EQ(copy->ComponentCount(), c.components);
  EXPECT_EQ(copy->PaintsNothing(), c.paintsNothing);
}

// count names in a row, without brackets.
std::string NameList(int count, const char* name) {
  std::string out;
  // The leading space keeps the names apart when lists are joined: NameList(2, "Spot") is " /Spot
  // /Spot". The names repeat, so these cases also rely on duplicate colorants being accepted.
  for (int i = 0; i < count; ++i) out += std::string(" /") + name;
  return out;
}

// A std::string, since the case list joins it to literals with + and two character arrays cannot
// be added.
const std::string kExp = kExpCmykTint;
// Maps t to t with one output, which fits a DeviceGray alternate.
const std::string kExpGray = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

// Sizes are tested on both sides of their limits. An RGB palette with hival 255 needs 256 x 3 =
// 768 bytes: 767 is refused, and 800 is accepted with bytes to spare. The stream in object 12
// decodes to 4 bytes, enough for hival 3 but not for hival 4. DeviceN takes four or five elements,
// so three and six are refused. The cases that refer back name object 10 inside itself and must
// end in a refusal, not in endless recursion.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialSpaceParseTest,
    ::testing::Values(
        // Indexed: the table holds (hival + 1) x base components bytes.
        Built("indexed rgb 255 full", "[/Indexed /DeviceRGB 255 " + HexOfLength(768) + "]",
              ColorSpaceKind::Indexed, 1),
        Refused("indexed rgb 255 767 bytes", "[/Indexed /DeviceRGB 255 " + HexOfLength(767) + "]"),
        Built("indexed rgb 255 800 bytes", "[/Indexed /DeviceRGB 255 " + HexOfLength(800) + "]",
              ColorSpaceKind::Indexed, 1),
        Built("indexed abbreviation", "[/I /DeviceGray 1 <00ff>]", ColorSpaceKind::Indexed, 1),
        Built("indexed hival 0", "[/Indexed /DeviceGray 0 <80>]", ColorSpaceKind::Indexed, 1),
        Refused("indexed hival 256", "[/Indexed /DeviceGray 256 " + HexOfLength(257) + "]"),
        Refused("indexed hival -1", "[/Indexed /DeviceGray -1 <00>]"),
        Refused("indexed hival real", "[/Indexed /DeviceGray 1.0 <00ff>]"),
        Refused("indexed 3 elements", "[/Indexed /DeviceGray 1]"),
        Refused("indexed bad base", "[/Indexed /Foo 1 <00ff>]"),
        Refused("indexed lookup is a name", "[/Indexed /DeviceGray 1 /Table]"),
        Built("indexed lookup stream", "[/Indexed /DeviceGray 3 12 0 R]", ColorSpaceKind::Indexed,
              1),
        Refused("indexed lookup stream short", "[/Indexed /DeviceGray 4 12 0 R]"),
        Refused("indexed base refers back", "[/Indexed 10 0 R 1 <00ff>]"),
        // An empty table: the pattern base has no components.
        Built("indexed over pattern", "[/Indexed /Pattern 3 <>]", ColorSpaceKind::Indexed, 1),
        // Separation.
        Built("separation spot", "[/Separation /Spot /DeviceCMYK " + kExp + "]",
              ColorSpaceKind::Separation, 1),
        Built("separation All", "[/Separation /All /DeviceGray " + kExpGray + "]",
              ColorSpaceKind::Separation, 1),
        Built("separation None", "[/Separation /None /DeviceGray " + kExpGray + "]",
              ColorSpaceKind::Separation, 1, true),
        Built("separation calculator", "[/Separation /Spot /DeviceCMYK 11 0 R]",
              ColorSpaceKind::Separation, 1),
        Built("separation identity", "[/Separation /Spot /DeviceGray /Identity]",
              ColorSpaceKind::Separation, 1),
        Refused("separation name is a string", "[/Separation (Spot) /DeviceGray /Identity]"),
        Refused("separation 5 elements", "[/Separation /S /DeviceGray /Identity 1]"),
        Refused("separation bad alternate", "[/Separation /S /Foo /Identity]"),
        Refused("separation bad function", "[/Separation /S /DeviceGray << /FunctionType 7 >>]"),
        Refused("separation alternate refers back", "[/Separation /S 10 0 R /Identity]"),
        // DeviceN.
        Built("devicen cyan magenta", "[/DeviceN [/Cyan /Magenta] /DeviceCMYK /Identity]",
              ColorSpaceKind::DeviceN, 2),
        Built("devicen with attributes",
              "[/DeviceN [/Cyan /Magenta] /DeviceCMYK /Identity << /Subtype /NChannel >>]",
              ColorSpaceKind::DeviceN, 2),
        Built("devicen none none", "[/DeviceN [/None /None] /DeviceGray /Identity]",
              ColorSpaceKind::DeviceN, 2, true),
        Built("devicen cyan none", "[/DeviceN [/Cyan /None] /DeviceCMYK /Identity]",
              ColorSpaceKind::DeviceN, 2),
        Built("devicen empty", "[/DeviceN [] /DeviceGray /Identity]", ColorSpaceKind::DeviceN, 0,
              true),
        Built("devicen 33 names", "[/DeviceN [" + NameList(33, "Spot") + "] /DeviceGray /Identity]",
              ColorSpaceKind::DeviceN, 32),
        // Only the first 32 names count, and they are all None.
        Built("devicen 32 none then a real one",
              "[/DeviceN [" + NameList(32, "None") + " /Spot] /DeviceGray /Identity]",
              ColorSpaceKind::DeviceN, 32, true),
        Refused("devicen name not a name", "[/DeviceN [/Cyan 3] /DeviceCMYK /Identity]"),
        Refused("devicen names not an array", "[/DeviceN /Cyan /DeviceCMYK /Identity]"),
        Refused("devicen 3 elements", "[/DeviceN [/Cyan] /DeviceCMYK]"),
        Refused("devicen 6 elements", "[/DeviceN [/Cyan] /DeviceCMYK /Identity << >> 1]"),
        // Pattern.
        Built("pattern name", "/Pattern", ColorSpaceKind::Pattern, 0),
        Built("pattern array alone", "[/Pattern]", ColorSpaceKind::Pattern, 0),
        Built("pattern over rgb", "[/Pattern /DeviceRGB]", ColorSpaceKind::Pattern, 0),
        Refused("pattern 3 elements", "[/Pattern /DeviceRGB /DeviceGray]"),
        Refused("pattern bad underlying", "[/Pattern /Foo]")),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
      std::string name = info.param.label;
      for (char& ch : name) {
        // Test names may hold only letters, digits and underscores, so "indexed hival -1" becomes
        // "indexed_hival__1". The cast is needed because isalnum is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(SpecialSpaceTest, IndexedLookupStreamGoesThroughItsFilter) {
  // The undecoded stream has 12 bytes and would also be long enough for hival 3, so only the byte
  // values below prove that the filter ran: the first raw byte would be the character '0', 0x30.
  auto space = SpaceFromObjects({{10, "[/Indexed /DeviceGray 3 12 0 R]"}, {12, kGrayRampObject}});
  ASSERT_NE(space, nullptr);
  const auto& indexed = static_cast<const IndexedSpace&>(*space);
  EXPECT_EQ(indexed.LookupTable()[0], 0x00);
  EXPECT_EQ(indexed.LookupTable()[1], 0x40);
  EXPECT_EQ(indexed.LookupTable()[3], 0xff);
  // Entry 2 of gray: 0x80 / 255 of full.
  ColorComponent gray = -1;
  // An index is a fixed-point number like any other component, so entry 2 is 131072 and not 2.
  const ColorComponent index = 2 * kColorComponentOne;
  space->ToGray(&index, &gray);
  // 128 x 65536 / 255 is 32896.5, and the fraction is dropped.
  EXPECT_EQ(gray, 32896);
}

// Expected values from tests/fixtures/content/special_color_expectations.py.
struct LookupRow {
  // The index in fixed point: 65536 stands for entry 1.
  ColorComponent color;
  int entry;
  ColorComponent rgb[3];
  ColorComponent gray;
};

// The palette of a page that sets indices below 0, above hival and between
// two entries: each snaps to an entry of the table.
TEST(SpecialSpaceTest, IndexedNegativeHighAndFractionalIndices) {
  auto space =
      SpaceFromText("[/Indexed /DeviceRGB 7 <008000ff000000ff000000ff00ffffff00ffffff00f380ff>]");
  ASSERT_NE(space, nullptr);
  // Indices round to the nearest entry and are then held within 0 to 7: 425984 is 6.5 and gives 7,
  // 235929 is about 3.6 and gives 4, while 17 and -17 give 7 and 0. Gray is 0.3 red + 0.59 green +
  // 0.11 blue, so entry 0 gives 0.59 x 32896, rounded to 19409.
  const LookupRow rows[] = {
      {-1114112, 0, {0, 32896, 0}, 19409},
      {0, 0, {0, 32896, 0}, 19409},
      {65536, 1, {65536, 0, 0}, 19661},
      {131072, 2, {0, 65536, 0}, 38666},
      {196608, 3, {0, 0, 65536}, 7209},
      {262144, 4, {0, 65536, 65536}, 45875},
      {327680, 5, {65536, 0, 65536}, 26870},
      {393216, 6, {65536, 65536, 0}, 58327},
      {458752, 7, {62451, 32896, 65536}, 45353},
      {425984, 7, {62451, 32896, 65536}, 45353},
      {1114112, 7, {62451, 32896, 65536}, 45353},
      {235929, 4, {0, 65536, 65536}, 45875},
      {-1, 0, {0, 32896, 0}, 19409},
  };
  const auto& indexed = static_cast<const IndexedSpace&>(*space);
  std::unique_ptr<ColorSpace> copy = space->Clone();
  for (const LookupRow& row : rows) {
    SCOPED_TRACE(row.color);
    ComponentColor base;
    // LookUp stops at the base colour, whereas ToRgb goes on through the base space. With a
    // DeviceRGB base both must give the same three values.
    indexed.LookUp(&row.color, base.c);
    ColorComponent rgb[3];
    space->ToRgb(&row.color, rgb);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(base.c[i], row.rgb[i]);
      EXPECT_EQ(rgb[i], row.rgb[i]);
    }
    ColorComponent gray = -1;
    space->ToGray(&row.color, &gray);
    EXPECT_EQ(gray, row.gray);
    copy->ToGray(&row.color, &gray);
    EXPECT_EQ(gray, row.gray);
  }
  ColorComponent initial = -1;
  space->GetInitialColor(&initial);
  EXPECT_EQ(initial, 0);
  double low = -1, range = -1;
  // The range follows the 15 passed in and not the hival of 7, so image samples above hival still
  // decode to indices beyond the table, which the lookup then clamps.
  space->GetDefaultDecode(&low, &range, 15);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(range, 15);
}

TEST(SpecialSpaceTest, IndexedOverGrayGivesTheEntryBytes) {
  auto space = SpaceFromText("[/Indexed /DeviceGray 1 <00ff>]");
  ASSERT_NE(space, nullptr);
  const ColorComponent zero = 0, one = kColorComponentOne;
  ColorComponent gray = -1;
  space->ToGray(&zero, &gray);
  EXPECT_EQ(gray, 0);
  // The same number has two meanings here: as input 65536 is entry 1, as output it is full gray.
  space->ToGray(&one, &gray);
  EXPECT_EQ(gray, kColorComponentOne);
  ColorComponent cmyk[4];
  space->ToCmyk(&zero, cmyk);
  // Entry 0 is black, which has to arrive as a full K component.
  EXPECT_EQ(cmyk[3], kColorComponentOne);
}

// A base whose decode range is huge (Lab with Range +-1e9) must saturate the
// base colour, not overflow it.
TEST(SpecialSpaceTest, IndexedOverWideLabSaturates) {
  auto space = SpaceFromText(
      "[/Indexed [/Lab << /WhitePoint [1 1 1] /Range [-1000000000.0 1000000000.0 -1000000000.0 "
      "1000000000.0] >>] 0 <ffffff>]");
  ASSERT_NE(space, nullptr);
  const ColorComponent index = 0;
  ComponentColor base;
  static_cast<const IndexedSpace&>(*space).LookUp(&index, base.c);
  // A palette byte of 0xff decodes to the top of the range, 1e9, which in fixed point would be
  // about 6.6e13. The expected value uses the library's own conversion, so the test does not
  // depend on the exact limit.
  EXPECT_EQ(base.c[1], DoubleToColorComponent(1e9));
  ColorComponent rgb[3];
  space->ToRgb(&index, rgb);
  // No exact colour is expected; what matters is that a saturated base colour still lands inside
  // the valid range.
  for (ColorComponent v : rgb) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, kColorComponentOne);
  }
}

struct TintRow {
  const char* tint;  // "exp" or "calc"
  ColorComponent in;
  ColorComponent gray;
  ColorComponent rgb[3];
  ColorComponent cmyk[4];
};

TEST(SpecialSpaceTest, SeparationConvertsThroughItsTintTransform) {
  // The alternate is CMYK, so the cmyk column is the transform's own output: "exp" at half tint
  // gives 0.5, 0.25, 0 and 0.1, the last cut to 6553. Gray is full minus 0.3 C, 0.59 M, 0.11 Y and
  // K: 65536 - 9830.4 - 9666.6 - 6553 rounds to 39486.
  const TintRow rows[] = {
      {"exp", 0, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
      {"calc", 0, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
      {"exp", 32768, 39486, {30725, 38984, 51780}, {32768, 16384, 0, 6553}},
      {"calc", 32768, 59966, {58983, 61834, 33590}, {6553, 0, 32768, 0}},
      {"exp", 65536, 13435, {4729, 23207, 40555}, {65536, 32768, 0, 13107}},
      {"calc", 65536, 54395, {52429, 58287, 4111}, {13107, 0, 65536, 0}},
  };
  for (const TintRow& row : rows) {
    SCOPED_TRACE(std::string(row.tint) + " " + std::to_string(row.in));
    // Any text other than "exp" selects the calculator form.
    const std::string tint = std::string(row.tint) == "exp" ? kExpCmykTint : kCalcCmykTint;
    auto space = SpaceFromObjects(
        {{10, "[/Separation /Spot /DeviceCMYK " + tint + "]"}, {11, kCalcCmykTintObject}});
    ASSERT_NE(space, nullptr);
    std::unique_ptr<ColorSpace> copy = space->Clone();
    // The copy has to carry the tint transform and the alternate along, or its colours would
    // differ from the original's.
    for (const ColorSpace* s : {space.get(), copy.get()}) {
      ColorComponent gray = -1, rgb[3], cmyk[4];
      s->ToGray(&row.in, &gray);
      s->ToRgb(&row.in, rgb);
      s->ToCmyk(&row.in, cmyk);
      EXPECT_EQ(gray, row.gray);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], row.rgb[i]);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(cmyk[i], row.cmyk[i]);
    }
  }
}

// The colorant None marks nothing but its colours still convert, and a
// separation starts at full tint.
TEST(SpecialSpaceTest, SeparationNoneStillConverts) {
  auto space = SpaceFromText(
      "[/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] "
      "/C0 [1] /C1 [0] /N 1 >>]");
  ASSERT_NE(space, nullptr);
  EXPECT_TRUE(space->PaintsNothing());
  ColorComponent initial = -1;
  space->GetInitialColor(&initial);
  EXPECT_EQ(initial, kColorComponentOne);
  const ColorComponent quarter = 0x4000;
  ColorComponent gray = -1;
  space->ToGray(&quarter, &gray);
  // The function runs from 1 down to 0, so a tint of 0.25 gives 0.75, which is 0xC000. An ignored
  // transform would return 0x4000.
  EXPECT_EQ(gray, 0xC000);
  EXPECT_EQ(static_cast<const SeparationSpace&>(*space).Colorant().CompareToText("None"), 0);
}

// Tint functions whose shape does not fit the space: more inputs than the
// space has components, fewer outputs than the alternate has, or an infinite
// output. Missing outputs read as 0, and values saturate.
TEST(SpecialSpaceTest, SeparationTintOfTheWrongShapeStaysInBounds) {
  // One output for an RGB alternate: red follows the tint, green and blue 0.
  auto narrow = SpaceFromText(
      "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]");
  ASSERT_NE(narrow, nullptr);
  const ColorComponent half = 0x8000;
  // The -1 fill makes a channel that was never written show up as a failure.
  ColorComponent rgb[3] = {-1, -1, -1};
  narrow->ToRgb(&half, rgb);
  EXPECT_EQ(rgb[0], 0x8000);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);

  // Three inputs declared: the two the space does not have read as 0.
  auto wide = SpaceFromObjects(
      {{10, "[/Separation /S /DeviceGray 11 0 R]"},
       {11, StreamBody("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1]", "{ add add }")}});
  ASSERT_NE(wide, nullptr);
  ColorComponent gray = -1;
  wide->ToGray(&half, &gray);
  // The program adds up all three inputs, so a result of exactly 0.5 shows that the other two were
  // 0 and not leftover memory.
  EXPECT_EQ(gray, 0x8000);

  // An output of 1e9 (the Range allows it) saturates the alternate colour
  // instead of overflowing it, and the gray clamps.
  auto huge = SpaceFromObjects(
      {{10, "[/Separation /S /DeviceGray 11 0 R]"},
       {11, StreamBody("/FunctionType 4 /Domain [0 1] /Range [-1000000000.0 1000000000.0]",
                       "{ 10000 mul 10000 mul 10 mul }")}});
  ASSERT_NE(huge, nullptr);
  const ColorComponent one = kColorComponentOne;
  // 1 x 10000 x 10000 x 10 is 1e9, which the Range lets through unchanged.
  huge->ToGray(&one, &gray);
  EXPECT_EQ(gray, kColorComponentOne);
  const ColorComponent minusOne = -kColorComponentOne;
  // A tint of -1 lies below the Domain. Clipped to 0 it gives 0, and a negative result would clamp
  // to 0 as well. Gray still holds full from the call before, so a missing write would be noticed.
  huge->ToGray(&minusOne, &gray);
  EXPECT_EQ(gray, 0);
}

// Both tints go in as one array, since the transform needs them together.
struct DeviceNRow {
  ColorComponent in[2];
  ColorComponent gray;
  ColorComponent rgb[3];
  ColorComponent cmyk[4];
};

TEST(SpecialSpaceTest, DeviceNConvertsAllComponentsTogether) {
  auto space = SpaceFromObjects(
      {{10, "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 11 0 R]"},
       {11, StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 }")}});
  ASSERT_NE(space, nullptr);
  // The program pushes two zeros above its inputs, so 0.25 and 0.75 become C and M with Y and K at
  // 0. Unequal inputs would reveal a swapped order. Gray for that row is 65536 - 0.3 x 16384 -
  // 0.59 x 49152, rounded to 31621.
  const DeviceNRow rows[] = {
      {{0, 0}, 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
      {{16384, 49152}, 31621, {48622, 17428, 43400}, {16384, 49152, 0, 0}},
      {{65536, 65536}, 7209, {11822, 12596, 37519}, {65536, 65536, 0, 0}},
  };
  std::unique_ptr<ColorSpace> copy = space->Clone();
  for (const DeviceNRow& row : rows) {
    SCOPED_TRACE(row.in[0]);
    for (const ColorSpace* s : {space.get(), copy.get()}) {
      ColorComponent gray = -1, rgb[3], cmyk[4];
      s->ToGray(row.in, &gray);
      s->ToRgb(row.in, rgb);
      s->ToCmyk(row.in, cmyk);
      EXPECT_EQ(gray, row.gray);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], row.rgb[i]);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(cmyk[i], row.cmyk[i]);
    }
  }
  ComponentColor initial;
  space->GetInitialColor(initial.c);
  // Both colorants start at full tint, and the slot after them reads 0.
  EXPECT_EQ(initial.c[0], kColorComponentOne);
  EXPECT_EQ(initial.c[1], kColorComponentOne);
  EXPECT_EQ(initial.c[2], 0);
}

TEST(SpecialSpaceTest, DeviceNWithTooManyNamesReportsAndKeeps32) {
  ErrorReportObserver reports;
  auto space = SpaceFromText("[/DeviceN [" + NameList(33, "Spot") + "] /DeviceGray /Identity]");
  ASSERT_NE(space, nullptr);
  // The one name over the limit costs a report but not the space.
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_EQ(space->ComponentCount(), 32);
  // Identity passes component 0 to the gray alternate.
  ComponentColor color;
  color.c[0] = 0x3000;
  ColorComponent gray = -1;
  space->ToGray(color.c, &gray);
  EXPECT_EQ(gray, 0x3000);
}

// Painting in a pattern space shows the pattern; a colour alone is black.
TEST(SpecialSpaceTest, PatternSpaceIsBlackWithOrWithoutUnderlyingSpace) {
  for (const char* body : {"/Pattern", "[/Pattern]", "[/Pattern /DeviceRGB]"}) {
    SCOPED_TRACE(body);
    auto space = SpaceFromText(body);
    ASSERT_NE(space, nullptr);
    ComponentColor color;
    // The input is full in three components, so black output shows that the colour is ignored.
    color.c[0] = color.c[1] = color.c[2] = kColorComponentOne;
    ColorComponent gray = -1, rgb[3] = {-1, -1, -1}, cmyk[4] = {-1, -1, -1, -1};
    space->ToGray(color.c, &gray);
    space->ToRgb(color.c, rgb);
    space->ToCmyk(color.c, cmyk);
    EXPECT_EQ(gray, 0);
    // The bitwise or is 0 only when all three values are 0; a leftover -1 would make it nonzero.
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    EXPECT_EQ(cmyk[0] | cmyk[1] | cmyk[2], 0);
    EXPECT_EQ(cmyk[3], kColorComponentOne);
    ComponentColor initial;
    // An arbitrary marker: with no components there is nothing to initialise, so it must survive
    // the call.
    initial.c[0] = 77;
    space->GetInitialColor(initial.c);
    EXPECT_EQ(initial.c[0], 77);  // writes nothing
  }
  auto space = SpaceFromText("[/Pattern [/Indexed /DeviceGray 1 <00ff>]]");
  ASSERT_NE(space, nullptr);
  const auto& pattern = static_cast<const PatternSpace&>(*space);
  ASSERT_NE(pattern.Underlying(), nullptr);
  EXPECT_EQ(pattern.Underlying()->GetKind(), ColorSpaceKind::Indexed);
  std::unique_ptr<ColorSpace> copy = space->Clone();
  const auto* copied = static_cast<const PatternSpace&>(*copy).Underlying();
  ASSERT_NE(copied, nullptr);
  // The clone needs an underlying space of its own; with a shared pointer value, one pattern space
  // could be left pointing at what the other destroyed.
  EXPECT_NE(copied, pattern.Underlying());
  EXPECT_EQ(copied->GetKind(), ColorSpaceKind::Indexed);
  // The temporary space lives until the end of the statement, long enough for this check.
  EXPECT_EQ(static_cast<const PatternSpace&>(*SpaceFromText("/Pattern")).Underlying(), nullptr);
}

// Layered spaces nest through the factory; a chain longer than the shared
// limit ends with a report instead of recursing on.
TEST(SpecialSpaceTest, DeepChainOfLayeredSpacesIsCut) {
  std::map<int, std::string> objects;
  const int kLevels = 40;
  // Object 10 + i refers to object 11 + i, and the three kinds take turns. In 40 levels no kind
  // occurs more than 14 times, so the chain tests a limit that counts across kinds.
  for (int i = 0; i < kLevels; ++i) {
    const std::string next = std::to_string(11 + i) + " 0 R";
    switch (i % 3) {
      case 0:
        objects[10 + i] = "[/Indexed " + next + " 0 <00>]";
        break;
      case 1:
        objects[10 + i] = "[/Separation /S " + next + " /Identity]";
        break;
      default:
        objects[10 + i] = "[/Pattern " + next + "]";
        break;
    }
  }
  // The chain ends in a valid space, which leaves its length as the reason for the refusal.
  objects[10 + kLevels] = "/DeviceGray";
  ErrorReportObserver reports;
  EXPECT_EQ(SpaceFromObjects(objects), nullptr);
  EXPECT_GE(reports.Count(), 1);

  // Within the limit the same chain builds.
  std::map<int, std::string> shallow = {{10, "[/Indexed 11 0 R 0 <00>]"},
                                        {11, "[/Separation /S 12 0 R /Identity]"},
                                        {12, "[/Pattern 13 0 R]"},
                                        {13, "/DeviceGray"}};
  // Three layers use the same three links as the long chain, which shows that the combinations
  // themselves are acceptable.
  EXPECT_NE(SpaceFromObjects(shallow), nullptr);
}

}  // namespace
}  // namespace morvenda::content
