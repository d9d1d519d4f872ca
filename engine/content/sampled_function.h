// Sampled functions (FunctionType 0): a table of samples on a grid over the
// inputs, read from the function's stream and interpolated multilinearly.
#pragma once

#include <memory>
#include <vector>

#include "engine/content/pdf_function.h"

namespace morvenda::content {

// A sample table with its grid. The samples are shared between clones: they
// never change after construction, and a large table copied on every graphics
// state save would cost megabytes each time.
class SampledFunc : public PdfFunc {
 public:
  // 2^m corners are visited per output, so the input count stays small.
  static constexpr int kMaxInputs = 16;

  SampledFunc(const document::PdfValue& value, const document::PdfDict* dict,
              FunctionBuildContext* context);

  std::unique_ptr<PdfFunc> Clone() const override;
  int GetFunctionType() const override { return 0; }
  void Evaluate(const double* in, double* out) const override;
  bool IsValid() const override { return ok_; }

 private:
  bool Build(const document::PdfValue& value, const document::PdfDict* dict,
             FunctionBuildContext* context);
  // Reads count samples of bits each; a sample the data ends in is not stored.
  void ReadSamples(document::ByteStream* stream, int bits, int64_t count);

  int size_[kMaxInputs] = {};
  double encode_[kMaxInputs][2] = {};
  double decode_[kMaxFunctionOutputs][2] = {};
  double inputMultiplier_[kMaxInputs] = {};
  int indexMultiplier_[kMaxInputs] = {};
  // Scaled to 0..1, the first input varying fastest, the outputs of one grid
  // point together. Samples past the end of the stream data are missing and
  // count as 0.
  std::shared_ptr<const std::vector<double>> samples_;
  bool ok_ = false;
};

}  // namespace morvenda::content
