/*
 * Runs small PostScript calculator programs as type 4 functions and checks their outputs and the
 * number of errors they report. Calculator wraps a program in a stream with a Domain and Range,
 * and FunctionFromText compiles it. One table holds programs that compile, with inputs, expected
 * outputs and report counts; a second holds programs that must be refused when the function is
 * built. Separate tests cover the full stack, clones, the nesting limit and missing entries.
 * Errors during evaluation leave the function usable and still give outputs, while compile errors
 * give a null function.
 */
#include "engine/content/postscript_function.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "tests/engine/content/function_test_file.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;

// Both bounds lie beyond the 32-bit integer limits, so results at those limits, such as
// -2147483648, and the real 2147483649 come through without being clipped.
constexpr char kWideRange[] = "-3000000000.0 3000000000.0";

// A calculator function over program; range empty gives every output the
// wide range, so that results are seen unlimited.
std::unique_ptr<PdfFunc> Calculator(const std::string& domain, std::string range, int outputs,
                                    const std::string& program) {
  // The number of pairs fixes the function's output count: with outputs at 2 this builds two
  // pairs, separated by a space from the second one on. When the caller gives a range, outputs is
  // not used and the caller's pairs decide the count.
  if (range.empty()) {
    for (int j = 0; j < outputs; ++j) range += std::string(j ? " " : "") + kWideRange;
  }
  // An empty domain is passed on as an empty array, which makes a function without inputs.
  return FunctionFromText(
      StreamObject("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]", program));
}

// One program with a single evaluation. The domain must hold one pair for each value in the
// inputs, and a range that is given must hold one pair for each expected output. Many programs
// begin with pop to drop an input they do not need, so that the operator under test sees just its
// own literals.
struct ProgramCase {
  const char* label;
  const char* domain;
  // Left empty for the wide range. With "0 1" the result is clipped: 2 3 add gives 5 on the stack
  // but 1 as the output.
  const char* range;
  // Integers and reals are kept apart. 7 2 idiv gives 3, but after 7 cvr the same division is a
  // type error that reports once and yields 0. Integer arithmetic wraps at 32 bits, so 65536 65536
  // mul gives 0, while the literal 2147483648 is too large for an integer, becomes a real, and
  // adding 1 gives 2147483649.
  const char* program;
  std::vector<double> in;
  // Listed from the bottom of the stack to the top, and taken from the topmost entries. The index
  // row leaves 10 20 30 10, so its two outputs are 30 and 10.
  std::vector<double> out;
  // An output with no stack entry counts too, and reads as 0 before the range is applied. {pop
  // dup} therefore reports twice, once for dup and once for the missing output, and {pop} with the
  // range 0.2 to 1 reports once and gives 0.2. A skipped if can cause the same: {0.5 gt {1} if}
  // consumes its input 0.3 and pushes nothing.
  int reports;  // stack errors reported during one evaluation
};

// GoogleTest finds this overload by argument lookup and prints the label for a failing row;
// without it the parameter would be shown as raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.label; }

// Worked by hand from the operator definitions.
const ProgramCase kPrograms[] = {
    {"dup_mul", "0 1", "", "{dup mul}", {0.5}, {0.25}, 0},
    {"add_ints_limited_to_range", "0 1", "0 1", "{pop 2 3 add}", {0.5}, {1}, 0},
    {"add_ints", "0 1", "", "{pop 2 3 add}", {0.5}, {5}, 0},
    {"sub", "0 1", "", "{pop 7 2 sub}", {0.5}, {5}, 0},
    {"mul_real", "0 1", "", "{pop 2.5 4 mul}", {0.5}, {10}, 0},
    {"div", "0 1", "", "{pop 7 2 div}", {0.5}, {3.5}, 0},
    {"idiv", "0 1", "", "{pop 7 2 idiv}", {0.5}, {3}, 0},
    {"idiv_negative", "0 1", "", "{pop -7 2 idiv}", {0.5}, {-3}, 0},
    {"mod_negative_dividend", "0 1", "", "{pop -7 2 mod}", {0.5}, {-1}, 0},
    {"mod_negative_divisor", "0 1", "", "{pop 7 -2 mod}", {0.5}, {1}, 0},
    {"abs_int", "0 1", "", "{pop -3 abs}", {0.5}, {3}, 0},
    {"abs_real", "0 1", "", "{pop -2.5 abs}", {0.5}, {2.5}, 0},
    {"neg_real", "0 1", "", "{neg}", {0.25}, {-0.25}, 0},
    {"ceiling", "0 1", "", "{pop -2.5 ceiling}", {0.5}, {-2}, 0},
    {"floor", "0 1", "", "{pop -2.5 floor}", {0.5}, {-3}, 0},
    {"round_negative_half", "0 1", "", "{pop -2.5 round}", {0.5}, {-3}, 0},
    {"round_positive_half", "0 1", "", "{pop 2.5 round}", {0.5}, {3}, 0},
    {"round_negative", "0 1", "", "{pop -2.4 round}", {0.5}, {-2}, 0},
    {"truncate", "0 1", "", "{pop -2.7 truncate}", {0.5}, {-2}, 0},
    {"floor_keeps_integer", "0 1", "", "{pop 3 floor 2 idiv}", {0.5}, {1}, 0},
    {"cvi", "0 1", "", "{pop -2.7 cvi 2 idiv}", {0.5}, {-1}, 0},
    {"cvi_saturates", "0 1", "", "{pop 10 400 exp cvi}", {0.5}, {2147483647}, 0},
    {"cvi_nan", "0 1", "", "{pop -1 sqrt cvi}", {0.5}, {0}, 0},
    {"cvr_makes_real", "0 1", "", "{pop 7 cvr 2 idiv}", {0.5}, {0}, 1},
    {"cvr", "0 1", "", "{pop 3 cvr}", {0.5}, {3}, 0},
    {"sqrt", "0 1", "", "{pop 2 sqrt}", {0.5}, {1.4142135623730951}, 0},
    {"ln", "0 1", "", "{pop 10 ln}", {0.5}, {2.302585092994046}, 0},
    {"log", "0 1", "", "{pop 1000 log}", {0.5}, {3}, 0},
    {"exp", "0 1", "", "{pop 2 10 exp}", {0.5}, {1024}, 0},
    {"exp_root", "0 1", "", "{pop 4 0.5 exp}", {0.5}, {2}, 0},
    {"sin_90", "0 1", "", "{pop 90 sin}", {0.5}, {1}, 0},
    {"sin_30", "0 1", "", "{pop 30 sin}", {0.5}, {0.5}, 0},
    {"cos_60", "0 1", "", "{pop 60 cos}", {0.5}, {0.5}, 0},
    {"cos_180", "0 1", "", "{pop 180 cos}", {0.5}, {-1}, 0},
    {"atan_0", "0 1", "", "{pop 0 1 atan}", {0.5}, {0}, 0},
    {"atan_90", "0 1", "", "{pop 1 0 atan}", {0.5}, {90}, 0},
    {"atan_270", "0 1", "", "{pop -1 0 atan}", {0.5}, {270}, 0},
    {"atan_45", "0 1", "", "{pop 1 1 atan}", {0.5}, {45}, 0},
    {"atan_225", "0 1", "", "{pop -1 -1 atan}", {0.5}, {225}, 0},
    {"eq_ints", "0 1", "", "{pop 1 1 eq {1} {0} ifelse}", {0.5}, {1}, 0},
    {"eq_ints_differ", "0 1", "", "{pop 1 2 eq {1} {0} ifelse}", {0.5}, {0}, 0},
    {"eq_int_real", "0 1", "", "{pop 1 1.0 eq {1} {0} ifelse}", {0.5}, {1}, 0},
    {"eq_bools", "0 1", "", "{pop true true eq {1} {0} ifelse}", {0.5}, {1}, 0},
    {"eq_nan_equals_everything", "0 1", "", "{pop -1 sqrt 5 eq {1} {0} ifelse}", {0.5}, {1}, 0},
    {"ne_bools", "0 1", "", "{pop true false ne {1} {0} ifelse}", {0.5}, {1}, 0},
    {"ne_ints", "0 1", "", "{pop 2 2 ne {1} {0} ifelse}", {0.5}, {0}, 0},
    {"lt", "0 1", "", "{pop 2 3 lt {1} {0} ifelse}", {0.5}, {1}, 0},
    {"ge_equal", "0 1", "", "{pop 3 3 ge {1} {0} ifelse}", {0.5}, {1}, 0},
    {"gt_equal", "0 1", "", "{pop 3 3 gt {1} {0} ifelse}", {0.5}, {0}, 0},
    {"le_real", "0 1", "", "{pop 3 2.5 le {1} {0} ifelse}", {0.5}, {0}, 0},
    {"le_real_true", "0 1", "", "{pop 2.5 3 le {1} {0} ifelse}", {0.5}, {1}, 0},
    {"ge_nan", "0 1", "", "{pop -1 sqrt 0 ge {1} {0} ifelse}", {0.5}, {0}, 0},
    {"gt_nan", "0 1", "", "{pop -1 sqrt 0 gt {1} {0} ifelse}", {0.5}, {0}, 0},
    {"le_nan", "0 1", "", "{pop -1 sqrt 0 le {1} {0} ifelse}", {0.5}, {1}, 0},
    {"lt_nan", "0 1", "", "{pop -1 sqrt 0 lt {1} {0} ifelse}", {0.5}, {1}, 0},
    {"lt_nan_second", "0 1", "", "{pop 0 -1 sqrt lt {1} {0} ifelse}", {0.5}, {1}, 0},
    {"and_ints", "0 1", "", "{pop 12 10 and}", {0.5}, {8}, 0},
    {"or_ints", "0 1", "", "{pop 12 10 or}", {0.5}, {14}, 0},
    {"xor_ints", "0 1", "", "{pop 12 10 xor}", {0.5}, {6}, 0},
    {"and_bools", "0 1", "", "{pop true false and {1} {0} ifelse}", {0.5}, {0}, 0},
    {"or_bools", "0 1", "", "{pop true false or {1} {0} ifelse}", {0.5}, {1}, 0},
    {"xor_bools", "0 1", "", "{pop true true xor {1} {0} ifelse}", {0.5}, {0}, 0},
    {"not_int", "0 1", "", "{pop 5 not}", {0.5}, {-6}, 0},
    {"not_bool", "0 1", "", "{pop false not {1} {0} ifelse}", {0.5}, {1}, 0},
    {"bitshift_right_one", "0 1", "", "{pop 1 -1 bitshift}", {0.5}, {0}, 0},
    {"bitshift_right", "0 1", "", "{pop 8 -2 bitshift}", {0.5}, {2}, 0},
    {"bitshift_left", "0 1", "", "{pop 1 3 bitshift}", {0.5}, {8}, 0},
    {"bitshift_zero", "0 1", "", "{pop 5 0 bitshift}", {0.5}, {5}, 0},
    {"bitshift_32_clears", "0 1", "", "{pop 1 32 bitshift}", {0.5}, {0}, 0},
    {"bitshift_into_sign", "0 1", "", "{pop 1 31 bitshift}", {0.5}, {-2147483648}, 0},
    {"bitshift_right_fills_zeros", "0 1", "", "{pop -1 -28 bitshift}", {0.5}, {15}, 0},
    {"bitshift_most_negative", "0 1", "", "{pop 3 -2147483648 bitshift}", {0.5}, {0}, 0},
    {"true", "0 1", "", "{pop true {1} {0} ifelse}", {0.5}, {1}, 0},
    {"false", "0 1", "", "{pop false {1} {0} ifelse}", {0.5}, {0}, 0},
    {"exch", "0 1", "", "{pop 1 2 exch sub}", {0.5}, {1}, 0},
    {"dup", "0 1", "", "{dup add}", {0.25}, {0.5}, 0},
    {"copy", "0 1", "", "{pop 1 2 2 copy add add add}", {0.5}, {6}, 0},
    {"copy_zero", "0 1", "", "{pop 1 2 0 copy add}", {0.5}, {3}, 0},
    {"index", "0 1", "", "{pop 10 20 30 2 index}", {0.5}, {30, 10}, 0},
    {"index_top", "0 1", "", "{pop 10 20 0 index}", {0.5}, {20, 20}, 0},
    {"roll_up", "0 1", "", "{pop 1 2 3 3 1 roll}", {0.5}, {3, 1, 2}, 0},
    {"roll_down", "0 1", "", "{pop 1 2 3 3 -1 roll}", {0.5}, {2, 3, 1}, 0},
    {"roll_zero_steps", "0 1", "", "{pop 1 2 3 3 0 roll}", {0.5}, {1, 2, 3}, 0},
    {"roll_more_than_n", "0 1", "", "{pop 1 2 3 3 4 roll}", {0.5}, {3, 1, 2}, 0},
    {"roll_down_more_than_n", "0 1", "", "{pop 1 2 3 3 -4 roll}", {0.5}, {2, 3, 1}, 0},
    {"roll_part", "0 1", "", "{pop 1 2 3 2 1 roll}", {0.5}, {1, 3, 2}, 0},
    {"roll_none", "0 1", "", "{pop 1 2 0 1 roll}", {0.5}, {1, 2}, 0},
    {"if_taken", "0 1", "0 1", "{0.5 gt {1} if}", {0.7}, {1}, 0},
    {"if_skipped_leaves_nothing", "0 1", "0 1", "{0.5 gt {1} if}", {0.3}, {0}, 1},
    {"ifelse_then", "0 1", "", "{0.5 gt {0.9} {0.1} ifelse}", {0.7}, {0.9}, 0},
    {"ifelse_else", "0 1", "", "{0.5 gt {0.9} {0.1} ifelse}", {0.3}, {0.1}, 0},
    {"nested_high",
     "0 1",
     "",
     "{dup 0.5 gt {0.75 gt {3} {2} ifelse} {pop 1} ifelse}",
     {0.9},
     {3},
     0},
    {"nested_middle",
     "0 1",
     "",
     "{dup 0.5 gt {0.75 gt {3} {2} ifelse} {pop 1} ifelse}",
     {0.6},
     {2},
     0},
    {"nested_low",
     "0 1",
     "",
     "{dup 0.5 gt {0.75 gt {3} {2} ifelse} {pop 1} ifelse}",
     {0.2},
     {1},
     0},
    {"code_after_conditional", "0 1", "", "{0.5 gt {0.25} {0.5} ifelse 2 mul}", {0.3}, {1}, 0},
    {"tight_braces", "0 1", "", "{0.5 gt{1}{0}ifelse}", {0.7}, {1}, 0},
    {"two_inputs", "0 1 0 1", "", "{exch sub}", {0.25, 0.75}, {0.5}, 0},
    {"add_wraps", "0 1", "", "{pop 2147483647 1 add}", {0.5}, {-2147483648}, 0},
    {"sub_wraps", "0 1", "", "{pop -2147483648 1 sub}", {0.5}, {2147483647}, 0},
    {"mul_wraps", "0 1", "", "{pop 65536 65536 mul}", {0.5}, {0}, 0},
    {"neg_most_negative", "0 1", "", "{pop -2147483648 neg}", {0.5}, {-2147483648}, 0},
    {"abs_most_negative", "0 1", "", "{pop -2147483648 abs}", {0.5}, {-2147483648}, 0},
    {"idiv_most_negative", "0 1", "", "{pop -2147483648 -1 idiv}", {0.5}, {-2147483648}, 0},
    {"mod_most_negative", "0 1", "", "{pop -2147483648 -1 mod}", {0.5}, {0}, 0},
    {"literal_beyond_int_is_real", "0 1", "", "{pop 2147483648 1 add}", {0.5}, {2147483649}, 0},
    {"number_two_points", "0 1", "", "{pop 1.2.3}", {0.5}, {1.2}, 0},
    {"number_point_first", "0 1", "", "{pop -.5}", {0.5}, {-0.5}, 0},
    {"number_point_last", "0 1", "", "{pop 5.}", {0.5}, {5}, 0},
    {"number_inner_minus", "0 1", "", "{pop 1-2}", {0.5}, {1}, 0},
    {"number_lone_minus", "0 1", "", "{pop -}", {0.5}, {0}, 0},
    {"number_lone_point", "0 1", "", "{pop .}", {0.5}, {0}, 0},
    {"comments", "0 1", "", "{ % a comment\n dup % another\r mul }", {0.5}, {0.25}, 0},
    {"underflow_add", "0 1", "", "{pop add}", {0.5}, {0}, 2},
    {"never_pushed_limited", "0 1", "0.2 1", "{pop}", {0.5}, {0.2}, 1},
    {"type_bool_in_add", "0 1", "", "{pop true 1 add}", {0.5}, {1}, 1},
    {"type_real_in_idiv", "0 1", "", "{pop 1.5 2 idiv}", {0.5}, {0}, 1},
    {"type_int_in_if", "0 1", "", "{pop 1 {2} if}", {0.5}, {1}, 1},
    {"type_bool_output", "0 1", "", "{pop true}", {0.5}, {0}, 1},
    {"eq_bool_and_int", "0 1", "", "{pop true 1 eq}", {0.5}, {0}, 3},
    {"copy_too_many", "0 1", "", "{pop 1 5 copy}", {0.5}, {1}, 1},
    {"copy_negative", "0 1", "", "{pop 1 -1 copy}", {0.5}, {1}, 1},
    {"index_negative", "0 1", "", "{pop 1 -1 index}", {0.5}, {1}, 1},
    {"index_too_deep", "0 1", "", "{pop 1 1 index}", {0.5}, {1}, 1},
    {"roll_too_many", "0 1", "", "{pop 1 2 5 1 roll}", {0.5}, {1, 2}, 1},
    {"roll_negative_count", "0 1", "", "{pop 1 2 -1 1 roll}", {0.5}, {1, 2}, 1},
    {"exch_one_entry", "0 1", "", "{exch}", {0.5}, {0.5}, 1},
    {"dup_empty", "0 1", "", "{pop dup}", {0.5}, {0}, 2},
    {"pop_empty", "0 1", "", "{pop pop 1}", {0.5}, {1}, 1},
    {"idiv_by_zero", "0 1", "", "{pop 5 0 idiv}", {0.5}, {0}, 1},
    {"mod_by_zero", "0 1", "", "{pop 5 0 mod}", {0.5}, {0}, 1},
};

// Some rows pin results that ordinary floating-point rules would not give. A NaN, made by -1 sqrt,
// is equal to 5, and is below 0 for lt and le but not above it for gt and ge; 0 lt NaN is true as
// well. Converting with cvi turns NaN into 0 and an overflowing power into 2147483647.
class CalculatorProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(CalculatorProgram, Evaluates) {
  const ProgramCase& c = GetParam();
  std::unique_ptr<PdfFunc> function =
      Calculator(c.domain, c.range, static_cast<int>(c.out.size()), c.program);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetFunctionType(), 4);
  // Evaluate gets bare pointers without lengths, so the counts are asserted first. A domain with
  // more pairs than the row has inputs would otherwise make it read past the end of the vector.
  ASSERT_EQ(function->InputCount(), static_cast<int>(c.in.size()));
  ASSERT_EQ(function->OutputCount(), static_cast<int>(c.out.size()));
  double out[kMaxFunctionOutputs] = {};
  // Created after the function is built, so the count covers the evaluation alone.
  ErrorReportObserver reports;
  // Inputs are pushed in order, the last one ending on top. For two_inputs the stack starts as
  // 0.25 0.75, exch makes it 0.75 0.25, and sub leaves 0.5.
  function->Evaluate(c.in.data(), out);
  // The tolerance absorbs rounding in rows such as sin, cos and ln. For results near 2147483648
  // neighbouring doubles are further apart than 1e-12, so there the check amounts to exact
  // equality.
  for (size_t j = 0; j < c.out.size(); ++j) EXPECT_NEAR(out[j], c.out[j], 1e-12) << "output " << j;
  EXPECT_EQ(reports.Count(), c.reports);
}

// The generated test names end in the row's index, so inserting a row in the middle of the table
// renumbers the ones after it. The label is what identifies a row reliably.
INSTANTIATE_TEST_SUITE_P(Table, CalculatorProgram, ::testing::ValuesIn(kPrograms));

// A count of zero gives an empty string.
std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// The input and 99 pushes fill the 100 entries; the 100th push is dropped.
TEST(CalculatorFunction, PushOntoFullStackIsDropped) {
  std::unique_ptr<PdfFunc> function = Calculator("0 1", "", 1, "{" + Repeat("2 ", 99) + "3 }");
  ASSERT_NE(function, nullptr);
  const double x = 0.5;
  double out[kMaxFunctionOutputs] = {};
  ErrorReportObserver reports;
  function->Evaluate(&x, out);
  // Had the last push replaced the top entry, the output would be 3.
  EXPECT_EQ(out[0], 2.0);
  EXPECT_EQ(reports.Count(), 1);
}

// The input, 59 ones and the 7 make 61 entries once copy has taken its count. Copying 60 more
// would need 121, over the 100 the stack holds. The refusal must be whole: a copy that stopped
// when the stack was full would leave a 1 on top instead of the 7.
TEST(CalculatorFunction, CopyBeyondTheStackIsRefused) {
  std::unique_ptr<PdfFunc> function =
      Calculator("0 1", "", 1, "{" + Repeat("1 ", 59) + "7 60 copy}");
  ASSERT_NE(function, nullptr);
  const double x = 0.5;
  double out[kMaxFunctionOutputs] = {};
  ErrorReportObserver reports;
  function->Evaluate(&x, out);
  EXPECT_EQ(out[0], 7.0);
  EXPECT_EQ(reports.Count(), 1);
}

TEST(CalculatorFunction, EvaluationsAreIndependentAndClonesToo) {
  std::unique_ptr<PdfFunc> function = Calculator("0 1", "", 1, "{pop pop pop 4}");
  ASSERT_NE(function, nullptr);
  std::unique_ptr<PdfFunc> copy = function->Clone();
  // The original is destroyed before the copy is first used, so a clone that still pointed into it
  // would fail here.
  function.reset();
  // Each run pops twice more than the single input allows and then pushes 4. Repeating it shows
  // that the underflow and the leftover entry of one run do not reach the next.
  for (int i = 0; i < 3; ++i) {
    const double x = 0.5;
    double out[kMaxFunctionOutputs] = {};
    copy->Evaluate(&x, out);
    EXPECT_EQ(out[0], 4.0);
  }
}

// Conditionals nest up to the limit; one level more fails to compile.
std::string NestedIfs(int levels) {
  // NestedIfs(2) gives "{true {true {1} if } if }". The outer braces of the program add one block
  // to the number of levels asked for.
  return "{" + Repeat("true {", levels) + "1" + Repeat("} if ", levels) + "}";
}

TEST(CalculatorFunction, NestingUpToTheLimitCompiles) {
  // With the outer block counted, kMaxBlockNesting - 1 conditionals reach the limit exactly. The
  // empty domain means there is no input, which is why Evaluate can be given a null pointer below.
  std::unique_ptr<PdfFunc> function =
      Calculator("", "0 1", 1, NestedIfs(CalculatorFunc::kMaxBlockNesting - 1));
  ASSERT_NE(function, nullptr);
  double out[kMaxFunctionOutputs] = {};
  function->Evaluate(nullptr, out);
  EXPECT_EQ(out[0], 1.0);
}

// The program is a std::string because several rows are assembled at run time by Repeat and
// NestedIfs.
struct CompileCase {
  const char* label;
  std::string program;
};

void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.label; }

// Each row breaks one rule of the syntax or one limit. if needs exactly one block before it and
// ifelse exactly two, and a block followed by neither is refused. The too_long row repeats two
// tokens kMaxCodeLength / 2 + 1 times, so its token count passes kMaxCodeLength whether that limit
// is even or odd. The row of 100000 open braces must end in an ordinary refusal, however deep the
// input goes.
const CompileCase kCompileFailures[] = {
    {"no_leading_brace", "dup mul"},
    {"empty", ""},
    {"exponent_is_an_operator", "{1e5}"},
    {"leading_plus_is_an_operator", "{+1}"},
    {"unknown_operator", "{foo}"},
    {"string_byte", "{1 (2) add}"},
    {"missing_closing_brace", "{dup mul"},
    {"if_after_two_blocks", "{{1} {2} if}"},
    {"ifelse_after_one_block", "{{1} ifelse}"},
    {"block_without_if", "{ {1} }"},
    {"three_blocks", "{ {1} {2} {3} ifelse }"},
    {"bare_if", "{true if}"},
    {"nested_one_too_deep", NestedIfs(CalculatorFunc::kMaxBlockNesting)},
    {"hundred_thousand_braces", std::string(100000, '{')},
    {"too_long", "{" + Repeat("1 pop ", CalculatorFunc::kMaxCodeLength / 2 + 1) + "}"},
};

class CalculatorCompileFailure : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CalculatorCompileFailure, IsReportedAndGivesNull) {
  ErrorReportObserver reports;
  // Domain and Range are valid for every row, which leaves the program as the cause of the
  // refusal.
  EXPECT_EQ(Calculator("0 1", "0 1", 1, GetParam().program), nullptr);
  EXPECT_GE(reports.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CalculatorCompileFailure, ::testing::ValuesIn(kCompileFailures));

// The first function has a program but no Range, and the second has a Range but is a plain
// dictionary with no stream to hold a program. The exact count of 2 means that each refusal is
// reported once.
TEST(CalculatorFunction, NeedsRangeAndStream) {
  ErrorReportObserver reports;
  EXPECT_EQ(FunctionFromText(StreamObject("/FunctionType 4 /Domain [0 1]", "{dup}")), nullptr);
  EXPECT_EQ(FunctionFromText("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>"), nullptr);
  EXPECT_EQ(reports.Count(), 2);
}

}  // namespace
}  // namespace morvenda::content
