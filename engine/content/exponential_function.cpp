/*
 * Parses and evaluates a function of one input whose outputs run from the C0 values to the C1
 * values along a power curve. Construction reads the dictionary once and keeps the outcome in ok_,
 * which IsValid reports; Evaluate tests nothing itself, so callers must check validity first. The
 * output count is settled while C0 is read, and both C1 and Evaluate then depend on it.
 */
#include "engine/content/exponential_function.h"

#include <cmath>

#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfDict;
using document::PdfValue;
using document::ReportError;

ExponentialFunc::ExponentialFunc(const PdfValue&, const PdfDict* dict) { ok_ = Build(dict); }

bool ExponentialFunc::Build(const PdfDict* dict) {
  if (!ReadDomainAndRange(dict)) return false;
  if (inputCount_ != 1) {
    ReportError(-1, "exponential function does not have exactly one input");
    return false;
  }
  PdfValue array;
  dict->ValueFor("C0", &array);
  if (array.IsArray()) {
    const int length = array.ArrayLength();
    if (hasRange_ && length != outputCount_) {
      ReportError(-1, "exponential function C0 does not match its Range");
      return false;
    }
    // The output arrays hold 32 values; a longer C0 cannot be met.
    if (length > kMaxFunctionOutputs) {
      ReportError(-1, "exponential function has more than %d outputs", kMaxFunctionOutputs);
      return false;
    }
    // Without a Range this is what fixes the output count, so C0 has to be handled before C1.
    outputCount_ = length;
    if (!ReadNumberArray(array, length, c0_)) {
      ReportError(-1, "exponential function C0 holds a non-number");
      return false;
    }
  } else {
    if (hasRange_ && outputCount_ != 1) {
      ReportError(-1, "exponential function without C0 has a Range of more than one output");
      return false;
    }
    outputCount_ = 1;
    c0_[0] = 0.0;
  }

  dict->ValueFor("C1", &array);
  if (array.IsArray()) {
    if (!ReadNumberArray(array, outputCount_, c1_)) {
      ReportError(-1, "exponential function C1 does not match C0 or holds a non-number");
      return false;
    }
  } else {
    if (outputCount_ != 1) {
      ReportError(-1, "exponential function without C1 has more than one output");
      return false;
    }
    c1_[0] = 1.0;
  }

  PdfValue exponent;
  dict->ValueFor("N", &exponent);
  if (!exponent.IsNumber()) {
    ReportError(-1, "exponential function has no number N");
    return false;
  }
  exponent_ = exponent.GetNumber();
  return true;
}

std::unique_ptr<PdfFunc> ExponentialFunc::Clone() const {
  return std::make_unique<ExponentialFunc>(*this);
}

// With C0 = 0.2, C1 = 1, N = 2 and x = 0.5, t is 0.25 and the output is 0.2 + 0.25 * 0.8 = 0.4.
void ExponentialFunc::Evaluate(const double* in, double* out) const {
  // Inputs beyond the domain give the result at its nearest end.
  const double x = Limit(in[0], domain_[0][0], domain_[0][1]);
  const double t = std::pow(x, exponent_);
  for (int j = 0; j < outputCount_; ++j) {
    const double v = c0_[j] + t * (c1_[j] - c0_[j]);
    out[j] = hasRange_ ? Limit(v, range_[j][0], range_[j][1]) : v;
  }
}

}  // namespace morvenda::content
