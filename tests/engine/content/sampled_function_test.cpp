/*
 * Builds type 0 functions from short dictionaries and hex sample tables, then checks the values
 * they interpolate and the dictionaries that must be refused. An evaluation row names its shape by
 * label: ShapeNamed looks the label up, BuildShape joins dictionary and bytes into one stream
 * object, and the result is compared output by output. Malformed rows hold the whole object text
 * instead, which must parse to null and leave an error report. Separate tests cover NaN and
 * far-out inputs, cloning, and a Domain without width.
 */
#include "engine/content/sampled_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "tests/engine/content/function_test_file.h"

namespace morvenda::content {
namespace {

struct SampledShape {
  const char* label;
  const char* dict;  // without Length
  // Samples are packed high bits first with no gaps: 1f8030 at 4 bits is 1, 15, 8, 0, 3 and four
  // bits of padding.
  const char* hex;   // the sample data
};

// With several outputs, the values of one grid point lie together: 000fff800400 at 12 bits holds 0
// and 4095 for the first point, 2048 and 1024 for the second. With several inputs the first varies
// fastest, so 2in_8bit gives 0x40 / 255 at (1, 0).
const SampledShape kShapes[] = {
    {"8bit", "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", "00ff"},
    {"4bit", "/Domain [0 1] /Range [0 1] /Size [5] /BitsPerSample 4", "1f8030"},
    {"1bit", "/Domain [0 7] /Range [0 1] /Size [8] /BitsPerSample 1", "b2"},
    {"2bit", "/Domain [0 1] /Range [0 3] /Decode [0 3] /Size [4] /BitsPerSample 2", "1b"},
    {"12bit_two_out", "/Domain [0 1] /Range [0 1 -1 1] /Size [2] /BitsPerSample 12",
     "000fff800400"},
    {"16bit_decode",
     "/Domain [0 1] /Range [-1 1 0 10] /Decode [-1 1 0 10] /Size [3] /BitsPerSample 16",
     "0000ffff8000400012345678"},
    {"24bit", "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 24", "000000ffffff"},
    {"32bit", "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32", "00000000ffffffff"},
    {"encode_reversed", "/Domain [0 1] /Range [0 1] /Encode [2 0] /Size [3] /BitsPerSample 8",
     "0080ff"},
    // Four samples declared, two present: the missing ones count as 0.
    {"short_data", "/Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8", "ffff"},
    {"2in_8bit", "/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", "004080ff"},
    {"2in_12bit_3x2", "/Domain [0 1 0 1] /Range [0 1] /Size [3 2] /BitsPerSample 12",
     "0000ff7ff8001234ff"},
    {"2in_4bit_2out", "/Domain [0 2 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 4",
     "0f8448ff"},
};

struct EvalCase {
  // Must equal a label in kShapes; several rows may share one shape.
  const char* shape;
  std::vector<double> in;
  // For 4bit at 0.3, the position 0.3 * (5 - 1) = 1.2 lies between samples 15 and 8, so 15 * 0.8 +
  // 8 * 0.2 = 13.6, and 13.6 / 15 = 0.90667.
  std::vector<double> out;
};

// GoogleTest finds this through the argument's type; without it a failing row would be shown as
// raw bytes.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.shape; }

// Expected values from tests/fixtures/content/function_expectations.py.
const EvalCase kCases[] = {
    {"8bit", {0.5}, {0.5}},
    {"8bit", {2.0}, {1.0}},
    {"8bit", {-1.0}, {0.0}},
    {"8bit", {0.25}, {0.25}},
    {"4bit", {0.0}, {0.06666666666666667}},
    {"4bit", {0.3}, {0.9066666666666667}},
    {"4bit", {0.5}, {0.5333333333333333}},
    {"4bit", {0.875}, {0.1}},
    {"4bit", {1.0}, {0.2}},
    {"1bit", {0.0}, {1.0}},
    {"1bit", {2.5}, {1.0}},
    {"1bit", {3.25}, {0.75}},
    {"1bit", {7.0}, {0.0}},
    {"2bit", {0.0}, {0.0}},
    {"2bit", {0.5}, {1.5}},
    {"2bit", {0.9}, {2.7}},
    {"12bit_two_out", {0.0}, {0.0, 1.0}},
    {"12bit_two_out", {0.5}, {0.25006105006105006, 0.25006105006105006}},
    {"12bit_two_out", {1.0}, {0.5001221001221001, -0.4998778998778999}},
    {"16bit_decode", {0.0}, {-1.0, 10.0}},
    {"16bit_decode", {0.25}, {-0.49999237048905165, 6.250019073777371}},
    {"16bit_decode", {0.6}, {-0.17154497596704044, 2.6755779354543376}},
    {"16bit_decode", {1.0}, {-0.8577859159227894, 3.3777370870527204}},
    {"24bit", {0.3}, {0.3}},
    {"32bit", {0.75}, {0.75}},
    {"encode_reversed", {0.0}, {1.0}},
    {"encode_reversed", {0.25}, {0.7509803921568627}},
    {"encode_reversed", {1.0}, {0.0}},
    {"short_data", {0.5}, {0.5}},
    {"short_data", {0.9}, {0.0}},
    {"short_data", {1.0}, {0.0}},
    {"2in_8bit", {0.5, 0.5}, {0.43823529411764706}},
    {"2in_8bit", {0.25, 0.75}, {0.4855392156862745}},
    {"2in_8bit", {1.0, 0.0}, {0.25098039215686274}},
    {"2in_8bit", {2.0, -3.0}, {0.25098039215686274}},
    {"2in_12bit_3x2", {0.5, 0.5}, {0.06666666666666667}},
    {"2in_12bit_3x2", {0.2, 0.9}, {0.29813919413919415}},
    {"2in_12bit_3x2", {0.75, 0.25}, {0.2587301587301587}},
    {"2in_4bit_2out", {1.0, 0.5}, {0.45, 0.7}},
    {"2in_4bit_2out", {0.5, 0.2}, {0.19666666666666666, 0.7833333333333335}},
};

const SampledShape& ShapeNamed(const std::string& label) {
  for (const SampledShape& shape : kShapes) {
    if (label == shape.label) return shape;
  }
  // FAIL() needs a void function, so this records the failure and goes on; the first shape is
  // returned only to give the caller a valid reference.
  ADD_FAILURE() << "no shape " << label;
  return kShapes[0];
}

std::unique_ptr<PdfFunc> BuildShape(const SampledShape& shape) {
  return FunctionFromText(
      StreamObject(std::string("/FunctionType 0 ") + shape.dict, BytesFromHex(shape.hex)));
}

class SampledEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(SampledEvaluation, InterpolatesTheSamples) {
  const EvalCase& c = GetParam();
  std::unique_ptr<PdfFunc> function = BuildShape(ShapeNamed(c.shape));
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetFunctionType(), 0);
  // Evaluate gets bare pointers without lengths, so a wrong count has to end the test before the
  // call.
  ASSERT_EQ(function->InputCount(), static_cast<int>(c.in.size()));
  ASSERT_EQ(function->OutputCount(), static_cast<int>(c.out.size()));
  // Sized for the largest output count, and zeroed so that an output left unwritten has a known
  // value.
  double out[kMaxFunctionOutputs] = {};
  function->Evaluate(c.in.data(), out);
  for (size_t j = 0; j < c.out.size(); ++j) EXPECT_NEAR(out[j], c.out[j], 1e-12) << "output " << j;
}

INSTANTIATE_TEST_SUITE_P(Table, SampledEvaluation, ::testing::ValuesIn(kCases));

TEST(SampledFunction, NanInputTakesTheFirstSampleAndCloneIsIndependent) {
  std::unique_ptr<PdfFunc> function = BuildShape(ShapeNamed("4bit"));
  ASSERT_NE(function, nullptr);
  std::unique_ptr<PdfFunc> copy = function->Clone();
  // The original is destroyed before the copy is first used, so a clone that merely pointed into
  // its table would read freed memory.
  function.reset();
  const double inputs[] = {std::nan(""), 1e300, -1e300};
  // NaN and -1e300 both end at the first sample, 1 of 15; 1e300 is limited to the end of Domain
  // and gives the last sample, 3 / 15 = 0.2.
  const double expected[] = {1.0 / 15, 0.2, 1.0 / 15};
  for (int i = 0; i < 3; ++i) {
    double out[kMaxFunctionOutputs] = {};
    copy->Evaluate(&inputs[i], out);
    EXPECT_NEAR(out[0], expected[i], 1e-12) << i;
  }
}

// A zero-width Domain makes the input multiplier infinite or NaN; the index
// limit still keeps every read inside the table.
TEST(SampledFunction, ZeroWidthDomainStaysInTheTable) {
  std::unique_ptr<PdfFunc> function = FunctionFromText(
      StreamObject("/FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [3] /BitsPerSample 8",
                   BytesFromHex("40ff80")));
  ASSERT_NE(function, nullptr);
  for (double x : {0.5, 0.0, 1.0}) {
    double out[kMaxFunctionOutputs] = {};
    function->Evaluate(&x, out);
    // Either the first or the last sample will do, but not 0xff in the middle or a blend of
    // neighbours, hence the exact comparison.
    EXPECT_TRUE(out[0] == 0x40 / 255.0 || out[0] == 0x80 / 255.0) << x << " gave " << out[0];
  }
}

struct InvalidCase {
  const char* label;
  // The complete object text, not just a dictionary, so that plain_dictionary can leave out the
  // stream.
  std::string body;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.label; }

// The default data holds two 8-bit samples. Too little data is no reason for refusal, as
// short_data shows, so rows with a larger Size must fail on their dictionary.
std::string Sampled(const std::string& dict, const std::string& data = "\x10\x20") {
  return StreamObject("/FunctionType 0 " + dict, data);
}

// A row should break one rule only, or it no longer shows which check refused it. In
// size_over_budget, 8388609 samples with two outputs make 16777218 values.
const InvalidCase kInvalid[] = {
    {"no_range", Sampled("/Domain [0 1] /Size [2] /BitsPerSample 8")},
    {"plain_dictionary",
     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
     "/BitsPerSample 8 >>"},
    {"17_inputs", Sampled("/Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 "
                          "0 1 0 1] /Range [0 1] /Size [1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] "
                          "/BitsPerSample 8")},
    {"size_zero", Sampled("/Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8")},
    {"size_negative", Sampled("/Domain [0 1] /Range [0 1] /Size [-4] /BitsPerSample 8")},
    {"size_real", Sampled("/Domain [0 1] /Range [0 1] /Size [2.0] /BitsPerSample 8")},
    {"size_too_short", Sampled("/Domain [0 1 0 1] /Range [0 1] /Size [2] /BitsPerSample 8")},
    // 2^48 samples: refused before anything is allocated.
    {"size_huge", Sampled("/Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536] "
                          "/BitsPerSample 8")},
    {"size_over_budget", Sampled("/Domain [0 1] /Range [0 1 0 1] /Size [8388609] "
                                 "/BitsPerSample 8")},
    {"bits_zero", Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0")},
    {"bits_three", Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3")},
    {"bits_33", Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33")},
    {"bits_missing", Sampled("/Domain [0 1] /Range [0 1] /Size [2]")},
    {"encode_non_number",
     Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 /One]")},
    {"decode_non_number",
     Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [(a) 1]")},
};

class SampledInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(SampledInvalid, IsReportedAndGivesNull) {
  // Created before the parse so that it is there to see the reports; a body may cause more than
  // one, so only a minimum is checked.
  document::ErrorReportObserver reports;
  EXPECT_EQ(FunctionFromText(GetParam().body), nullptr);
  EXPECT_GE(reports.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SampledInvalid, ::testing::ValuesIn(kInvalid));

}  // namespace
}  // namespace morvenda::content
