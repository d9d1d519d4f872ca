/*
 * Builds a piecewise function from a PDF dictionary and evaluates it: the input is clamped to the
 * Domain, its segment is found, and a linear map carries it into that segment's sub-function. The
 * constructor does the whole parse through Build, and a failure shows as IsValid returning false,
 * so that must be checked before Evaluate. BuildParts creates the sub-functions recursively and
 * uses the shared context to stop reference cycles. Copies clone the sub-functions and share none
 * with the source.
 */
#include "engine/content/stitching_function.h"

#include <algorithm>

#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ObjectRef;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

StitchingFunc::StitchingFunc(const PdfValue&, const PdfDict* dict, FunctionBuildContext* context) {
  ok_ = Build(dict, context);
}

StitchingFunc::StitchingFunc(const StitchingFunc& other)
    : PdfFunc(other),
      bounds_(other.bounds_),
      encode_(other.encode_),
      scale_(other.scale_),
      ok_(other.ok_) {
  functions_.reserve(other.functions_.size());
  for (const auto& function : other.functions_) functions_.push_back(function->Clone());
}

bool StitchingFunc::Build(const PdfDict* dict, FunctionBuildContext* context) {
  // Comes first because it supplies domain_ and inputCount_, which the steps below read.
  if (!ReadDomainAndRange(dict)) return false;
  if (inputCount_ != 1) {
    ReportError(-1, "stitching function does not have exactly one input");
    return false;
  }
  PdfValue functions;
  dict->ValueFor("Functions", &functions);
  if (!functions.IsArray()) {
    ReportError(-1, "stitching function has no Functions array");
    return false;
  }
  const int k = functions.ArrayLength();
  if (k < 1) {
    ReportError(-1, "stitching function has no sub-functions");
    return false;
  }
  if (!BuildParts(functions, context)) return false;
  outputCount_ = functions_[0]->OutputCount();

  PdfValue array;
  // The k - 1 inner bounds go between the two Domain ends: Domain [0 1] with Bounds [0.25] gives
  // 0, 0.25, 1.
  bounds_.assign(k + 1, 0.0);
  bounds_[0] = domain_[0][0];
  bounds_[k] = domain_[0][1];
  dict->ValueFor("Bounds", &array);
  if (!ReadNumberArray(array, k - 1, bounds_.data() + 1)) {
    ReportError(-1, "stitching function Bounds is not an array of %d numbers", k - 1);
    return false;
  }
  encode_.assign(2 * static_cast<size_t>(k), 0.0);
  dict->ValueFor("Encode", &array);
  if (!ReadNumberArray(array, 2 * k, encode_.data())) {
    ReportError(-1, "stitching function Encode is not an array of %d numbers", 2 * k);
    return false;
  }
  scale_.assign(k, 0.0);
  for (int i = 0; i < k; ++i) {
    const double width = bounds_[i + 1] - bounds_[i];
    // With those bounds, Encode [0 1 1 0] gives 1 / 0.25 = 4 and -1 / 0.75 = -1.333. An empty
    // segment gets 0 instead of a division by zero and so maps to the start of its Encode pair.
    scale_[i] = width == 0.0 ? 0.0 : (encode_[2 * i + 1] - encode_[2 * i]) / width;
  }
  return true;
}

bool StitchingFunc::BuildParts(const PdfValue& functions, FunctionBuildContext* context) {
  const int k = functions.ArrayLength();
  functions_.reserve(k);
  PdfValue raw;
  PdfValue element;
  for (int i = 0; i < k; ++i) {
    // A sub-function that is the object being built (directly or further up)
    // would be built again without end.
    functions.GetArray()->RawValueAt(i, &raw);
    const bool isRef = raw.IsRef();
    if (isRef) {
      const ObjectRef ref = raw.GetRef();
      const bool seen =
          std::any_of(context->active.begin(), context->active.end(), [&](const ObjectRef& r) {
            return r.number == ref.number && r.generation == ref.generation;
          });
      if (seen) {
        ReportError(-1, "stitching function refers to itself (object %d)", ref.number);
        return false;
      }
      context->active.push_back(ref);
    }
    functions.GetArray()->ValueAt(i, &element);
    std::unique_ptr<PdfFunc> function = PdfFunc::CreateFromValue(element, context);
    // Popped as soon as the part is built, before the failure checks, so that active lists
    // ancestors alone. The same object may then serve two segments without being taken for a
    // cycle.
    if (isRef) context->active.pop_back();
    if (!function) return false;
    if (i > 0 &&
        (function->InputCount() != 1 || function->OutputCount() != functions_[0]->OutputCount())) {
      ReportError(-1, "stitching sub-function %d does not match the first one", i);
      return false;
    }
    functions_.push_back(std::move(function));
  }
  return true;
}

std::unique_ptr<PdfFunc> StitchingFunc::Clone() const {
  return std::make_unique<StitchingFunc>(*this);
}

void StitchingFunc::Evaluate(const double* in, double* out) const {
  const double x = Limit(in[0], domain_[0][0], domain_[0][1]);
  const int k = static_cast<int>(functions_.size());
  // A value on a bound belongs to the segment on its right, and the k - 1 limit keeps the Domain
  // maximum in the last one. In the example x = 0.5 picks i = 1 and becomes (0.5 - 0.25) * -1.333
  // + 1 = 0.667.
  int i = 0;
  while (i < k - 1 && x >= bounds_[i + 1]) ++i;
  // The first sub-function's input count is not checked when it is built,
  // so it gets a full input vector: x, then zeros.
  double subInput[kMaxFunctionInputs] = {};
  subInput[0] = (x - bounds_[i]) * scale_[i] + encode_[2 * i];
  functions_[i]->Evaluate(subInput, out);
}

}  // namespace morvenda::content
