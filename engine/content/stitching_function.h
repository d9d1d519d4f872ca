// Stitching functions (FunctionType 3): one input split by Bounds into k
// segments, each mapped through its Encode pair into a sub-function.
#pragma once

#include <memory>
#include <vector>

#include "engine/content/pdf_function.h"

namespace morvenda::content {

// k one-input sub-functions laid side by side over the Domain.
class StitchingFunc : public PdfFunc {
 public:
  StitchingFunc(const document::PdfValue& value, const document::PdfDict* dict,
                FunctionBuildContext* context);
  StitchingFunc(const StitchingFunc& other);

  std::unique_ptr<PdfFunc> Clone() const override;
  int GetFunctionType() const override { return 3; }
  void Evaluate(const double* in, double* out) const override;
  bool IsValid() const override { return ok_; }

 private:
  bool Build(const document::PdfDict* dict, FunctionBuildContext* context);
  bool BuildParts(const document::PdfValue& functions, FunctionBuildContext* context);

  std::vector<std::unique_ptr<PdfFunc>> functions_;
  std::vector<double> bounds_;  // k + 1: Domain minimum, the Bounds, Domain maximum
  std::vector<double> encode_;  // 2k
  std::vector<double> scale_;   // k
  bool ok_ = false;
};

}  // namespace morvenda::content
