// Pattern objects read from pattern dictionaries and streams: every field of
// a tiling pattern with its defaults and reports, the factory's choice of
// kind, and clones that outlive the pattern they were made from.
#include "engine/content/pattern.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content/shading.h"
#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"
#include "tests/support/recording_device.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::PdfValue;
using testing::ParseObjectText;

// The array holds 12 characters plus the terminating zero, so the stream length below is sizeof
// minus one. Without that the cell would end in a zero byte and the read-back at the end of the
// clone test would not match.
constexpr char kCellContent[] = "0 0 5 5 re f";

// A stream value with the dictionary written in dictText over kCellContent.
void MakePatternStream(const std::string& dictText, PdfValue* out) {
  // The dictionary value is local, yet the tests read entries through the stream after this
  // function has returned. The content bytes have static storage and outlive any stream built on
  // them.
  PdfValue dict;
  ParseObjectText(dictText, &dict);
  out->SetStream(new document::MemorySource(kCellContent, 0, sizeof(kCellContent) - 1, &dict));
}

// With exponent 1 the function runs linearly from red at parameter 0 to blue at parameter 1, which
// the clone test uses to predict a colour exactly.
const char kAxial[] =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";

// The box, steps and paint type differ from the fallback values in the default cases below, so an
// entry that was skipped cannot pass for one that was read. The fractions 10.5, 30.25 and 0.5 are
// exact in binary, which allows plain equality on doubles.
TEST(TilingPatternTest, ReadsEveryEntry) {
  PdfValue value;
  MakePatternStream(
      "<< /PatternType 1 /PaintType 2 /TilingType 3 /BBox [-1 -2 10.5 20] /XStep -12 "
      "/YStep 30.25 /Matrix [2 0 0 0.5 100 -7] /Resources << /Font << >> >> >>",
      &value);
  // The observer has to exist before Parse runs, because the reports it is asked about are made
  // there.
  ErrorReportObserver reports;
  std::unique_ptr<TilingPattern> pattern = TilingPattern::Parse(value);
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  EXPECT_EQ(pattern->PatternType(), 1);
  EXPECT_EQ(pattern->PaintType(), 2);
  EXPECT_EQ(pattern->TilingType(), 3);
  // Box() gives a pointer to four doubles. Copying them into a vector compares the numbers instead
  // of the address.
  EXPECT_EQ(std::vector<double>(pattern->Box(), pattern->Box() + 4),
            (std::vector<double>{-1, -2, 10.5, 20}));
  EXPECT_EQ(pattern->XStep(), -12);  // the sign is the fill's business
  EXPECT_EQ(pattern->YStep(), 30.25);
  const AffineMatrix& m = pattern->PatternMatrix();
  EXPECT_EQ(std::vector<double>({m.a, m.b, m.c, m.d, m.e, m.f}),
            (std::vector<double>{2, 0, 0, 0.5, 100, -7}));
  ASSERT_TRUE(pattern->Resources().IsDict());
  PdfValue resources;
  value.GetStream()->FetchDict()->ValueFor("Resources", &resources);
  EXPECT_EQ(pattern->Resources().GetDict(), resources.GetDict());  // shared, not copied
}

// One dictionary and what Parse must make of it. The reports field is an exact count, so an extra
// report fails a case just as a missing one does.
struct DefaultCase {
  const char* label;
  std::string dict;
  int reports;
  std::vector<double> box;
  double xStep, yStep;
  int paintType;
  bool hasResources;
  std::vector<double> matrix;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.label; }

class TilingPatternDefaultTest : public ::testing::TestWithParam<DefaultCase> {};

// A bad entry never costs the whole pattern here: Parse still returns an object, with the fallback
// in the place of that entry.
TEST_P(TilingPatternDefaultTest, WrongOrMissingEntriesTakeTheirDefaults) {
  const DefaultCase& c = GetParam();
  PdfValue value;
  MakePatternStream(c.dict, &value);
  ErrorReportObserver reports;
  std::unique_ptr<TilingPattern> pattern = TilingPattern::Parse(value);
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
  EXPECT_EQ(std::vector<double>(pattern->Box(), pattern->Box() + 4), c.box);
  EXPECT_EQ(pattern->XStep(), c.xStep);
  EXPECT_EQ(pattern->YStep(), c.yStep);
  EXPECT_EQ(pattern->PaintType(), c.paintType);
  EXPECT_EQ(pattern->Resources().IsDict(), c.hasResources);
  if (!c.hasResources) {
    // A value of the wrong type is dropped, not kept: the array [1] given as resources must read
    // back as null.
    EXPECT_TRUE(pattern->Resources().IsNull());
  }
  const AffineMatrix& m = pattern->PatternMatrix();
  EXPECT_EQ(std::vector<double>({m.a, m.b, m.c, m.d, m.e, m.f}), c.matrix);
}

const std::vector<double> kIdentity = {1, 0, 0, 1, 0, 0};
// Supplies the paint type, tiling type and resources, so that reports in the cases using it can
// come only from the box, steps or matrix. An empty resources dictionary still counts as present.
const char kFull[] = "/PaintType 1 /TilingType 1 /Resources << >> ";

// The counts add up per entry: a missing box, two steps and resources make 4, and a missing paint
// type and tiling type raise that to 6. The box falls back to 0 0 1 1 as a whole when it has three
// elements, but element by element when it has four, so [5 6 /x 8] gives 5 6 1 8. The matrix
// follows the same pattern without any report. Several cases have no /PatternType, which Parse
// accepts; checking it is left to the factory.
INSTANTIATE_TEST_SUITE_P(
    Entries, TilingPatternDefaultTest,
    ::testing::Values(
        DefaultCase{"only the type: box, steps and resources reported",
                    "<< /PatternType 1 /PaintType 1 /TilingType 1 >>", 4, {0, 0, 1, 1}, 1, 1, 1,
                    false, kIdentity},
        DefaultCase{"nothing at all: six reports", "<< /PatternType 1 >>", 6, {0, 0, 1, 1}, 1, 1,
                    1, false, kIdentity},
        DefaultCase{"a name in the box keeps that default",
                    std::string("<< ") + kFull + "/BBox [5 6 /x 8] /XStep 2 /YStep 3 >>",
                    0, {5, 6, 1, 8}, 2, 3, 1, true, kIdentity},
        DefaultCase{"a box of three numbers is reported",
                    std::string("<< ") + kFull + "/BBox [5 6 7] /XStep 2 /YStep 3 >>", 1,
                    {0, 0, 1, 1}, 2, 3, 1, true, kIdentity},
        DefaultCase{"steps that are no numbers are reported",
                    std::string("<< ") + kFull + "/BBox [0 0 4 4] /XStep /a /YStep (b) >>",
                    2, {0, 0, 4, 4}, 1, 1, 1, true, kIdentity},
        DefaultCase{"a real PaintType is reported",
                    "<< /PaintType 2.0 /TilingType 1 /Resources << >> /BBox [0 0 1 1] /XStep 1 "
                    "/YStep 1 >>", 1, {0, 0, 1, 1}, 1, 1, 1, true, kIdentity},
        DefaultCase{"resources that are no dictionary are reported",
                    "<< /PaintType 1 /TilingType 1 /Resources [1] /BBox [0 0 1 1] /XStep 1 "
                    "/YStep 1 >>", 1, {0, 0, 1, 1}, 1, 1, 1, false, kIdentity},
        DefaultCase{"a matrix of five numbers stays the identity unreported",
                    std::string("<< ") + kFull + "/BBox [0 0 1 1] /XStep 1 /YStep 1 /Matrix [2 0 0 2 5] >>",
                    0, {0, 0, 1, 1}, 1, 1, 1, true, kIdentity},
        DefaultCase{"a name in the matrix keeps that element",
                    std::string("<< ") + kFull + "/BBox [0 0 1 1] /XStep 1 /YStep 1 /Matrix [2 0 0 /d 5 6] >>",
                    0, {0, 0, 1, 1}, 1, 1, 1, true, {2, 0, 0, 1, 5, 6}}));

// The dict pointer is not owned. It points at literals or at the namespace-scope strings below,
// which live as long as the program.
struct FactoryCase {
  const char* label;
  const char* dict;
  bool asStream;
  int expectedType;  // 0: no pattern
};

void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.label; }

class PatternFactoryTest : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(PatternFactoryTest, KindAndTypeChooseThePattern) {
  const FactoryCase& c = GetParam();
  PdfValue value;
  // The same text can go in as a stream or as a bare object, so a pair of cases can differ in
  // nothing but the kind of value.
  if (c.asStream) {
    MakePatternStream(c.dict, &value);
  } else {
    ParseObjectText(c.dict, &value);
  }
  ErrorReportObserver reports;
  std::unique_ptr<Pattern> pattern = Pattern::CreateFromValue(value);
  if (c.expectedType == 0) {
    EXPECT_EQ(pattern, nullptr);
    // Only a shading that fails to build is reported (by the shading).
    EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  } else {
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->PatternType(), c.expectedType);
  }
}

const std::string kTilingDict =
    "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
    "/Resources << >> >>";
const std::string kShadingDict = std::string("<< /PatternType 2 /Shading ") + kAxial + " >>";

// Type and kind must agree: type 1 needs a stream and type 2 a plain dictionary, and each swapped
// pair gives null. The type must also be an integer, so 1.0 is not taken as 1.
INSTANTIATE_TEST_SUITE_P(
    Values, PatternFactoryTest,
    ::testing::Values(FactoryCase{"tiling stream", kTilingDict.c_str(), true, 1},
                      FactoryCase{"tiling as a plain dictionary", kTilingDict.c_str(), false, 0},
                      FactoryCase{"shading dictionary", kShadingDict.c_str(), false, 2},
                      FactoryCase{"shading as a stream", kShadingDict.c_str(), true, 0},
                      FactoryCase{"pattern type 3", "<< /PatternType 3 >>", false, 0},
                      FactoryCase{"pattern type as a real", "<< /PatternType 1.0 >>", true, 0},
                      FactoryCase{"no pattern type", "<< /PaintType 1 >>", true, 0},
                      FactoryCase{"a name", "/P0", false, 0}));

// Two failures are covered: no /Shading entry at all, and an axial shading without its coordinates
// and function. The observer is created between them, so its count belongs to the second alone.
TEST(ShadingPatternTest, ABrokenShadingGivesNoPattern) {
  PdfValue value;
  ParseObjectText("<< /PatternType 2 /Matrix [1 0 0 1 5 5] >>", &value);
  EXPECT_EQ(Pattern::CreateFromValue(value), nullptr);
  ParseObjectText("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB >> >>",
                  &value);
  ErrorReportObserver reports;
  EXPECT_EQ(Pattern::CreateFromValue(value), nullptr);
  EXPECT_GT(reports.Count(), 0);  // the shading says what is wrong with it
}

TEST(ShadingPatternTest, ACloneKeepsAWorkingShadingAfterTheOriginalIsGone) {
  PdfValue value;
  ParseObjectText(std::string("<< /PatternType 2 /Matrix [3 0 0 3 7 8] /Shading ") + kAxial +
                      " >>",
                  &value);
  std::unique_ptr<Pattern> original = Pattern::CreateFromValue(value);
  ASSERT_NE(original, nullptr);
  // Drops the test's own hold on the parsed object, so the clone cannot be working merely because
  // the source value is still around.
  value.Release();
  std::unique_ptr<Pattern> copy = original->Clone();
  // The address is noted while the original lives and is only compared later, never followed. Both
  // shadings exist at this moment, so different addresses prove two separate objects.
  const Shading* originalShading = static_cast<ShadingPattern*>(original.get())->GetShading();
  original.reset();

  auto* shadingPattern = dynamic_cast<ShadingPattern*>(copy.get());
  ASSERT_NE(shadingPattern, nullptr);
  EXPECT_NE(shadingPattern->GetShading(), originalShading);
  const AffineMatrix& m = shadingPattern->PatternMatrix();
  EXPECT_EQ(std::vector<double>({m.a, m.b, m.c, m.d, m.e, m.f}),
            (std::vector<double>{3, 0, 0, 3, 7, 8}));
  // The cast checks that cloning kept the concrete kind of shading, not just some shading.
  auto* axial = dynamic_cast<AxialShading*>(shadingPattern->GetShading());
  ASSERT_NE(axial, nullptr);
  ComponentColor color;
  // At parameter 1 red is 1 + 1 x (0 - 1) = 0 and blue is 0 + 1 x (1 - 0) = 1, which is 65536 in
  // the colour component scale.
  axial->GetColor(1.0, &color);
  EXPECT_EQ(color.c[0], 0);
  EXPECT_EQ(color.c[2], 65536);
}

// Unlike a shading, the cell content is one stream object used by both patterns. The object number
// 12 handed to the factory must also reach the clone.
TEST(TilingPatternTest, ACloneSharesTheContentAndKeepsItsIdentity) {
  PdfValue value;
  MakePatternStream(kTilingDict, &value);
  std::unique_ptr<Pattern> original = Pattern::CreateFromValue(value, document::ObjectRef{12, 0});
  ASSERT_NE(original, nullptr);
  value.Release();
  std::unique_ptr<Pattern> copy = original->Clone();
  const auto* first = static_cast<const TilingPattern*>(original.get());
  const auto* second = dynamic_cast<const TilingPattern*>(copy.get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Content().GetStream(), first->Content().GetStream());
  EXPECT_EQ(second->Identity().number, 12);
  original.reset();
  // The shared stream still reads the cell's content.
  document::ByteStream* stream = second->Content().GetStream();
  // Reading starts from a rewound stream and stops at the first negative result. The int type
  // keeps that end mark apart from a byte value.
  stream->Rewind();
  std::string read;
  for (int ch = stream->ReadByte(); ch >= 0; ch = stream->ReadByte()) read += static_cast<char>(ch);
  EXPECT_EQ(read, kCellContent);
}

}  // namespace
}  // namespace morvenda::content
