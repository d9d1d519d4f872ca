/*
 * Builds type 2 functions from dictionary text and checks the values they give, C0 + x^N * (C1 -
 * C0), and the dictionaries that must be refused. Valid cases in the table go through
 * FunctionFromText, then a clone, then Evaluate; invalid ones must yield null and at least one
 * error report. Two single tests cover NaN input and the limit of 32 outputs.
 */
#include "engine/content/exponential_function.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "tests/engine/content/function_test_file.h"

namespace morvenda::content {
namespace {

struct EvalCase {
  const char* label;
  // Entries without the enclosing brackets and /FunctionType, which the test adds around them.
  const char* dict;
  double in;
  std::vector<double> out;
};

void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.label; }

// Expected values from tests/fixtures/content/function_expectations.py.
const EvalCase kCases[] = {
    {"square", "/Domain [0 1] /N 2", 0.5, {0.25}},
    {"square_clipped_high", "/Domain [0 1] /N 2", 2.0, {1.0}},
    {"square_clipped_low", "/Domain [0 1] /N 2", -1.0, {0.0}},
    {"root_two_out", "/Domain [0 1] /C0 [0 1] /C1 [1 0] /N 0.5", 0.25, {0.5, 0.5}},
    {"cube_signed", "/Domain [-1 1] /N 3", -0.5, {-0.125}},
    {"range_clip_high", "/Domain [0 1] /C0 [0] /C1 [2] /N 1 /Range [0 1.5]", 0.9, {1.5}},
    {"range_clip_low", "/Domain [0 1] /C0 [1] /C1 [-1] /N 1 /Range [0 0.5]", 0.1, {0.5}},
    {"three_out",
     "/Domain [0 1] /C0 [1 0 0.5] /C1 [0 1 0.5] /N 1.5",
     0.4,
     {0.7470177871865296, 0.2529822128134704, 0.5}},
    // N 0 at x 0: 0^0 is 1 in pow.
    {"zero_power", "/Domain [0 1] /C0 [0.2] /C1 [0.8] /N 0", 0.0, {0.8}},
};

class ExponentialEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ExponentialEvaluation, Interpolates) {
  const EvalCase& c = GetParam();
  std::unique_ptr<PdfFunc> function =
      FunctionFromText(std::string("<< /FunctionType 2 ") + c.dict + " >>");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetFunctionType(), 2);
  ASSERT_EQ(function->InputCount(), 1);
  ASSERT_EQ(function->OutputCount(), static_cast<int>(c.out.size()));
  double out[kMaxFunctionOutputs] = {};
  // Evaluating a clone checks the copy and the formula in one go. The buffer has room for
  // kMaxFunctionOutputs values because Evaluate is given no length.
  function->Clone()->Evaluate(&c.in, out);
  for (size_t j = 0; j < c.out.size(); ++j) EXPECT_NEAR(out[j], c.out[j], 1e-12) << "output " << j;
}

INSTANTIATE_TEST_SUITE_P(Table, ExponentialEvaluation, ::testing::ValuesIn(kCases));

TEST(ExponentialFunction, NanInputIsTheDomainMinimum) {
  // C0 0, C1 1 and N 1 make the output equal to the clipped input, and a minimum of 0.5 tells it
  // apart from a plain 0.
  std::unique_ptr<PdfFunc> function =
      FunctionFromText("<< /FunctionType 2 /Domain [0.5 1] /C0 [0] /C1 [1] /N 1 >>");
  ASSERT_NE(function, nullptr);
  const double x = std::numeric_limits<double>::quiet_NaN();
  double out[kMaxFunctionOutputs] = {};
  function->Evaluate(&x, out);
  EXPECT_EQ(out[0], 0.5);
}

struct InvalidCase {
  const char* label;
  std::string dict;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.label; }

std::string ManyNumbers(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += " 0.5";
  return out + "]";
}

// An absent C0 counts as one value, which is why C1 [1 1] alone and a two-output range alone are
// both length mismatches.
const InvalidCase kInvalid[] = {
    {"c0_longer_than_range", "/Domain [0 1] /Range [0 1 0 1] /C0 [0 0 0] /N 1"},
    {"two_inputs", "/Domain [0 1 0 1] /N 1"},
    {"no_domain", "/N 1"},
    {"no_n", "/Domain [0 1]"},
    {"n_is_name", "/Domain [0 1] /N /Two"},
    {"c1_length_differs", "/Domain [0 1] /C0 [0 0] /C1 [1] /N 1"},
    {"c1_without_c0_two", "/Domain [0 1] /C1 [1 1] /N 1"},
    {"range_two_without_c0", "/Domain [0 1] /Range [0 1 0 1] /N 1"},
    {"c0_non_number", "/Domain [0 1] /C0 [/A] /N 1"},
    // The record holds 32 outputs: 33 C0 values cannot be kept.
    {"c0_33_values", "/Domain [0 1] /C0 " + ManyNumbers(33) + " /C1 " + ManyNumbers(33) + " /N 1"},
};

class ExponentialInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(ExponentialInvalid, IsReportedAndGivesNull) {
  document::ErrorReportObserver reports;
  EXPECT_EQ(FunctionFromText("<< /FunctionType 2 " + GetParam().dict + " >>"), nullptr);
  EXPECT_GE(reports.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ExponentialInvalid, ::testing::ValuesIn(kInvalid));

// The highest accepted count, next to the refused 33 in the table; /C1 after /N also shows that
// the order of keys does not matter.
TEST(ExponentialFunction, ThirtyTwoOutputsAreAccepted) {
  std::unique_ptr<PdfFunc> function =
      FunctionFromText("<< /FunctionType 2 /Domain [0 1] /C0 " + ManyNumbers(32) + " /N 1 /C1 " +
                       ManyNumbers(32) + " >>");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->OutputCount(), 32);
}

}  // namespace
}  // namespace morvenda::content
