// Exponential interpolation functions (FunctionType 2): one input x, outputs
// C0 + x^N (C1 - C0).
#pragma once

#include <memory>

#include "engine/content/pdf_function.h"

namespace morvenda::content {

// One input, up to 32 outputs between the C0 and C1 values.
class ExponentialFunc : public PdfFunc {
 public:
  ExponentialFunc(const document::PdfValue& value, const document::PdfDict* dict);

  std::unique_ptr<PdfFunc> Clone() const override;
  int GetFunctionType() const override { return 2; }
  void Evaluate(const double* in, double* out) const override;
  bool IsValid() const override { return ok_; }

 private:
  bool Build(const document::PdfDict* dict);

  double c0_[kMaxFunctionOutputs] = {};
  double c1_[kMaxFunctionOutputs] = {};
  double exponent_ = 1.0;
  bool ok_ = false;
};

}  // namespace morvenda::content
