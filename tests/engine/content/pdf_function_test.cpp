/*
 * Checks how function objects are built from PDF values: the Identity name, the Domain and Range
 * entries, and bodies that must be refused. Functions come straight from a PdfValue through
 * CreateFromValue or from PDF text through FunctionFromText. A refusal shows as a null pointer
 * together with at least one error report, and the refused bodies sit in a table that drives one
 * parameterised test.
 */
#include "engine/content/pdf_function.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/document/error_report.h"
#include "tests/engine/content/function_test_file.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::PdfValue;

TEST(PdfFunction, IdentityCopiesThirtyTwoValues) {
  PdfValue name;
  name.SetName("Identity");
  std::unique_ptr<PdfFunc> function = PdfFunc::CreateFromValue(name);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetFunctionType(), -1);
  EXPECT_EQ(function->InputCount(), 32);
  EXPECT_EQ(function->OutputCount(), 32);
  EXPECT_FALSE(function->HasRange());
  EXPECT_EQ(function->DomainMin(31), 0.0);
  EXPECT_EQ(function->DomainMax(31), 1.0);
  double in[kMaxFunctionInputs];
  double out[kMaxFunctionOutputs] = {};
  // The inputs run from -3 to 12.5, largely outside the 0 to 1 domain reported above, so an
  // Identity that limited its input would fail the exact comparison below.
  for (int i = 0; i < kMaxFunctionInputs; ++i) in[i] = i * 0.5 - 3;
  function->Clone()->Evaluate(in, out);
  for (int i = 0; i < kMaxFunctionOutputs; ++i) EXPECT_EQ(out[i], in[i]) << i;
}

TEST(PdfFunction, DomainAndRangeAreRead) {
  std::unique_ptr<PdfFunc> function = FunctionFromText(
      "<< /FunctionType 2 /Domain [-1 2.5 7] /Range [0 1 -3 3] /C0 [0 0] "
      "/C1 [1 1] /N 1 >>");
  ASSERT_NE(function, nullptr);
  // An odd Domain length: the last number is left over.
  EXPECT_EQ(function->InputCount(), 1);
  EXPECT_EQ(function->DomainMin(0), -1.0);
  EXPECT_EQ(function->DomainMax(0), 2.5);
  EXPECT_TRUE(function->HasRange());
  EXPECT_EQ(function->OutputCount(), 2);
  EXPECT_EQ(function->RangeMin(1), -3.0);
  EXPECT_EQ(function->RangeMax(1), 3.0);
}

struct InvalidCase {
  const char* label;
  std::string body;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.label; }

// Pairs(2) gives "[ 0 1 0 1]". The table asks for 33 pairs, one more than the 32 inputs and
// outputs that Identity has.
std::string Pairs(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += " 0 1";
  return out + "]";
}

const InvalidCase kInvalid[] = {
    {"function_type_1", "<< /FunctionType 1 /Domain [0 1] >>"},
    {"function_type_5", "<< /FunctionType 5 /Domain [0 1] >>"},
    {"function_type_missing", "<< /Domain [0 1] /N 1 >>"},
    {"function_type_real", "<< /FunctionType 2.0 /Domain [0 1] /N 1 >>"},
    {"other_name", "/Default"},
    {"integer", "42"},
    {"array", "[/Identity]"},
    {"domain_missing", "<< /FunctionType 2 /N 1 >>"},
    {"domain_not_array", "<< /FunctionType 2 /Domain 1 /N 1 >>"},
    {"domain_non_number", "<< /FunctionType 2 /Domain [0 /One] /N 1 >>"},
    {"domain_33_inputs", "<< /FunctionType 2 /Domain " + Pairs(33) + " /N 1 >>"},
    {"range_33_outputs", "<< /FunctionType 2 /Domain [0 1] /Range " + Pairs(33) + " /N 1 >>"},
    {"range_non_number", "<< /FunctionType 2 /Domain [0 1] /Range [0 true] /N 1 >>"},
};

class FactoryInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(FactoryInvalid, IsReportedAndGivesNull) {
  // The observer must exist before the function is built, because the reports it counts are raised
  // during that build.
  ErrorReportObserver reports;
  EXPECT_EQ(FunctionFromText(GetParam().body), nullptr);
  EXPECT_GE(reports.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, FactoryInvalid, ::testing::ValuesIn(kInvalid));

}  // namespace
}  // namespace morvenda::content
