/*
 * Tests stitching functions, which split a one-input domain at the bounds and hand each segment to
 * its own part function. The helper Stitch wraps a dictionary text as object 10, adds two shared
 * exponential parts as objects 20 and 21, and builds the function from that small file. Table
 * cases check which segment is picked and how the input is re-encoded; others check that nesting,
 * fan-out and repeated tables run into a limit. Rejected input must give null and at least one
 * error report.
 */
#include "engine/content/stitching_function.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "tests/engine/content/function_test_file.h"

namespace morvenda::content {
namespace {

// Two exponential parts, objects 20 and 21, that the stitching cases share.
const char kPartA[] = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 0.5] /N 1 >>";
// Part A gives (x, x / 2) and part B gives (1 - x^2, 0.5 + x^2 / 2), which makes expected pairs
// easy to trace. A at 1 and B at 0 both give (1, 0.5), so the curve is continuous at their join.
const char kPartB[] = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.5] /C1 [0 1] /N 2 >>";

std::unique_ptr<PdfFunc> Stitch(const std::string& dict, std::map<int, std::string> more = {}) {
  // Object 10 is overwritten whatever the caller passes, while emplace leaves a caller's own 20 or
  // 21 in place.
  more[10] = "<< /FunctionType 3 " + dict + " >>";
  more.emplace(20, kPartA);
  more.emplace(21, kPartB);
  return FunctionFile(more).Create(10);
}

struct EvalCase {
  const char* label;
  const char* dict;
  double in;
  std::vector<double> out;
};

// GoogleTest finds PrintTo through the argument's namespace and shows the label in place of the
// raw bytes of the struct.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.label; }

// At 0.75 the second segment [0.5, 1] encodes to 0.5, and part B gives 1 - 0.25 = 0.75 and 0.5 +
// 0.125 = 0.625.
const char kTwoParts[] = "/Domain [0 1] /Functions [20 0 R 21 0 R] /Bounds [0.5] /Encode [0 1 0 1]";
// Reversed pairs flip each segment: 0.1 lies 0.2 of the way into [0, 0.5], so part A gets 0.8.
const char kReversed[] = "/Domain [0 1] /Functions [20 0 R 21 0 R] /Bounds [0.5] /Encode [1 0 1 0]";
// The last segment is [1, 1]: its scale is 0 and it is met only at x = 1.
const char kBoundAtMax[] =
    "/Domain [0 1] /Functions [20 0 R 20 0 R] /Bounds [1] /Encode [0 1 0.3 1]";
// At x = 3 the upper segment gives A(1) = (1, 0.5), where the middle one would give B(1) = (0, 1),
// so that case fixes which side a bound belongs to. The last pair is reversed: x = 4 encodes to 0.
const char kThreeParts[] =
    "/Domain [0 4] /Functions [20 0 R 21 0 R 20 0 R] /Bounds [1 3] /Encode [0 1 0 1 1 0]";

// Expected values from tests/fixtures/content/function_expectations.py.
const EvalCase kCases[] = {
    {"first_segment", kTwoParts, 0.25, {0.5, 0.25}},
    {"bound_goes_to_upper_segment", kTwoParts, 0.5, {1.0, 0.5}},
    {"second_segment", kTwoParts, 0.75, {0.75, 0.625}},
    {"domain_maximum", kTwoParts, 1.0, {0.0, 1.0}},
    {"clipped_to_domain", kTwoParts, -1.0, {0.0, 0.0}},
    {"reversed_encode_first", kReversed, 0.1, {0.8, 0.4}},
    {"reversed_encode_second", kReversed, 0.6, {0.3599999999999999, 0.8200000000000001}},
    {"bound_at_max_below", kBoundAtMax, 0.5, {0.5, 0.25}},
    {"bound_at_max_zero_width", kBoundAtMax, 1.0, {0.3, 0.15}},
    {"three_first", kThreeParts, 0.2, {0.2, 0.1}},
    {"three_middle", kThreeParts, 2.0, {0.75, 0.625}},
    {"three_on_second_bound", kThreeParts, 3.0, {1.0, 0.5}},
    {"three_maximum", kThreeParts, 4.0, {0.0, 0.0}},
};

class StitchingEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(StitchingEvaluation, PicksTheSegmentAndEncodes) {
  const EvalCase& c = GetParam();
  std::unique_ptr<PdfFunc> function = Stitch(c.dict);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetFunctionType(), 3);
  ASSERT_EQ(function->OutputCount(), static_cast<int>(c.out.size()));
  // Evaluated through a clone whose original is gone: the parts are copied.
  std::unique_ptr<PdfFunc> copy = function->Clone();
  function.reset();
  double out[kMaxFunctionOutputs] = {};
  copy->Evaluate(&c.in, out);
  for (size_t j = 0; j < c.out.size(); ++j) EXPECT_NEAR(out[j], c.out[j], 1e-12) << "output " << j;
}

INSTANTIATE_TEST_SUITE_P(Table, StitchingEvaluation, ::testing::ValuesIn(kCases));

// The first part's input count is not checked, so it must be handed a full
// input vector: x, then zeros, never the caller's memory beyond one double.
TEST(StitchingFunction, FirstPartWithManyInputsSeesZerosAfterX) {
  std::unique_ptr<PdfFunc> function =
      Stitch("/Domain [0 1] /Functions [/Identity] /Bounds [] /Encode [0 0.5]");
  ASSERT_NE(function, nullptr);
  ASSERT_EQ(function->OutputCount(), kMaxFunctionOutputs);
  const double x = 0.5;
  double out[kMaxFunctionOutputs];
  // Filled with -1 so that an output left unwritten shows up. The input 0.5 is encoded to 0.25
  // before the part sees it.
  for (double& v : out) v = -1.0;
  function->Evaluate(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.25);
  for (int j = 1; j < kMaxFunctionOutputs; ++j) EXPECT_EQ(out[j], 0.0) << j;
}

// Stitching functions nested n deep: object 100 down to 100 + n - 1, then part A.
std::map<int, std::string> Chain(int depth) {
  std::map<int, std::string> objects;
  for (int i = 0; i < depth; ++i) {
    const int next = i + 1 < depth ? 100 + i + 1 : 20;
    objects[100 + i] = "<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(next) +
                       " 0 R] /Bounds [] /Encode [0 1] >>";
  }
  objects[20] = kPartA;
  return objects;
}

TEST(StitchingFunction, NestingIsLimited) {
  // Ten levels must build and forty must not; where the limit lies between them is left open.
  EXPECT_NE(FunctionFile(Chain(10)).Create(100), nullptr);
  document::ErrorReportObserver reports;
  EXPECT_EQ(FunctionFile(Chain(40)).Create(100), nullptr);
  EXPECT_GE(reports.Count(), 1);
}

// Every level names the next one twice: 2^20 functions if each were built.
TEST(StitchingFunction, FanOutIsBoundedByTheFunctionBudget) {
  std::map<int, std::string> objects;
  for (int i = 0; i < 15; ++i) {
    // With 15 levels and two references in each, a full build would hold 2^15 = 32768 copies of
    // part A at the bottom. The time check below catches a build that gives up only after walking
    // much of that tree.
    const std::string next = std::to_string(i + 1 < 15 ? 101 + i : 20) + " 0 R";
    objects[100 + i] = "<< /FunctionType 3 /Domain [0 1] /Functions [" + next + " " + next +
                       "] /Bounds [0.5] /Encode [0 1 0 1] >>";
  }
  objects[20] = kPartA;
  document::ErrorReportObserver reports;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FunctionFile(objects).Create(100), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_GE(reports.Count(), 1);
}

// One sampled part named 40 times: each use takes its table from the same
// budget, so a file cannot multiply a big claimed table.
TEST(StitchingFunction, RepeatedSampledPartsShareOneBudget) {
  std::string functions;
  std::string bounds;
  std::string encode;
  for (int i = 0; i < 40; ++i) {
    functions += " 30 0 R";
    // Forty parts need 39 bounds, here 0.025 to 0.975 in rising order, and 40 encode pairs.
    if (i > 0) bounds += " " + std::to_string(i / 40.0);
    encode += " 0 1";
  }
  std::map<int, std::string> objects;
  // Claims a million one-byte samples but carries two bytes; 40 uses ask for 40 million samples.
  objects[30] = StreamObject(
      "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1000000] /BitsPerSample 8", "\x01\x02");
  document::ErrorReportObserver reports;
  EXPECT_EQ(Stitch("/Domain [0 1] /Functions [" + functions + "] /Bounds [" + bounds +
                       "] /Encode [" + encode + "]",
                   objects),
            nullptr);
  EXPECT_GE(reports.Count(), 1);
}

struct InvalidCase {
  const char* label;
  std::string dict;
  std::map<int, std::string> more;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.label; }

// Two parts need exactly one bound, which is what bounds_too_long breaks. Object 22 has neither C0
// nor C1, so it defaults to one output against part A's two. /Identity is accepted as the first
// part in the test above but refused in a later place.
const InvalidCase kInvalid[] = {
    {"refers_to_itself", "/Domain [0 1] /Functions [10 0 R] /Bounds [] /Encode [0 1]", {}},
    {"cycle_through_another",
     "/Domain [0 1] /Functions [11 0 R] /Bounds [] /Encode [0 1]",
     {{11,
       "<< /FunctionType 3 /Domain [0 1] /Functions [20 0 R 10 0 R] /Bounds [0.5] "
       "/Encode [0 1 0 1] >>"}}},
    {"no_parts", "/Domain [0 1] /Functions [] /Bounds [] /Encode []", {}},
    {"functions_not_array", "/Domain [0 1] /Functions 20 0 R /Bounds [] /Encode [0 1]", {}},
    {"two_inputs", "/Domain [0 1 0 1] /Functions [20 0 R] /Bounds [] /Encode [0 1]", {}},
    {"bounds_too_long",
     "/Domain [0 1] /Functions [20 0 R 21 0 R] /Bounds [0.3 0.6] /Encode [0 1 0 1]",
     {}},
    {"bounds_missing", "/Domain [0 1] /Functions [20 0 R 21 0 R] /Encode [0 1 0 1]", {}},
    {"encode_too_short",
     "/Domain [0 1] /Functions [20 0 R 21 0 R] /Bounds [0.5] /Encode [0 1]",
     {}},
    {"part_invalid",
     "/Domain [0 1] /Functions [20 0 R /Nothing] /Bounds [0.5] /Encode [0 1 0 1]",
     {}},
    {"part_output_count_differs",
     "/Domain [0 1] /Functions [20 0 R 22 0 R] /Bounds [0.5] /Encode [0 1 0 1]",
     {{22, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}},
    {"later_part_many_inputs",
     "/Domain [0 1] /Functions [20 0 R /Identity] /Bounds [0.5] /Encode [0 1 0 1]",
     {}},
};

class StitchingInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(StitchingInvalid, IsReportedAndGivesNull) {
  document::ErrorReportObserver reports;
  EXPECT_EQ(Stitch(GetParam().dict, GetParam().more), nullptr);
  EXPECT_GE(reports.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, StitchingInvalid, ::testing::ValuesIn(kInvalid));

}  // namespace
}  // namespace morvenda::content
