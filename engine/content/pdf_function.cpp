/*
 * Builds function objects out of PDF values and reads the parts their kinds have in common. A
 * value enters through CreateFromValue, which checks it against the limits of the build context,
 * picks a class by FunctionType and drops the object if its constructor did not leave it valid.
 * Kinds that contain other functions come back to the factory with the same context, so its limits
 * cover the whole tree and not one level of it.
 */
#include "engine/content/pdf_function.h"

#include "engine/content/exponential_function.h"
#include "engine/content/postscript_function.h"
#include "engine/content/sampled_function.h"
#include "engine/content/stitching_function.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfDict;
using document::PdfValue;
using document::ReportError;

// A refused request leaves the budget as it was; asking for exactly what is left succeeds and
// brings it to 0.
bool FunctionBuildContext::TakeCells(int64_t cells) {
  if (cells < 0 || cells > cellsLeft) return false;
  cellsLeft -= cells;
  return true;
}

// Each call starts with a fresh context, so what one build spends does not count against the next.
std::unique_ptr<PdfFunc> PdfFunc::CreateFromValue(const PdfValue& value) {
  FunctionBuildContext context;
  return CreateFromValue(value, &context);
}

std::unique_ptr<PdfFunc> PdfFunc::CreateFromValue(const PdfValue& value,
                                                  FunctionBuildContext* context) {
  // Names are answered before the limits are checked, so Identity uses up neither depth nor count.
  if (value.IsName()) {
    if (value.IsName("Identity")) return std::make_unique<IdentityFunc>();
    ReportError(-1, "unknown function name /%s", value.GetName());
    return nullptr;
  }
  const PdfDict* dict = nullptr;
  if (value.IsDict()) {
    dict = value.GetDict();
  } else if (value.IsStream()) {
    dict = value.GetStream()->FetchDict();
  }
  if (!dict) {
    ReportError(-1, "function is not a dictionary or stream (%s)", value.KindName());
    return nullptr;
  }
  if (context->depth >= FunctionBuildContext::kMaxNesting) {
    ReportError(-1, "functions nested too deeply");
    return nullptr;
  }
  if (context->functionCount >= FunctionBuildContext::kMaxFunctions) {
    ReportError(-1, "too many functions in one function object");
    return nullptr;
  }
  // Unlike depth, this count is not taken back when a function is finished: ten parts side by side
  // add ten here but share one level of depth.
  ++context->functionCount;

  PdfValue type;
  dict->ValueFor("FunctionType", &type);
  if (!type.IsInt()) {
    ReportError(-1, "function has no integer FunctionType");
    return nullptr;
  }
  std::unique_ptr<PdfFunc> function;
  // Nested functions are built inside the constructors, so the level is raised just around them.
  // The cases break instead of returning, because a return would skip the decrement and leave
  // later siblings one level too deep.
  ++context->depth;
  switch (type.GetInt()) {
    case 0:
      function = std::make_unique<SampledFunc>(value, dict, context);
      break;
    case 2:
      function = std::make_unique<ExponentialFunc>(value, dict);
      break;
    case 3:
      function = std::make_unique<StitchingFunc>(value, dict, context);
      break;
    case 4:
      function = std::make_unique<CalculatorFunc>(value, dict, context);
      break;
    default:
      ReportError(-1, "unknown FunctionType %d", type.GetInt());
      break;
  }
  --context->depth;
  // A constructor has no return value to fail with, so an unusable object is recognised by IsValid
  // and turned into null.
  if (function && !function->IsValid()) function.reset();
  return function;
}

bool PdfFunc::ReadDomainAndRange(const PdfDict* dict) {
  PdfValue array;
  PdfValue element;
  dict->ValueFor("Domain", &array);
  if (!array.IsArray()) {
    ReportError(-1, "function has no Domain array");
    return false;
  }
  // Integer division drops an unpaired last number: five elements give two inputs. The limit has
  // to be tested before the loop, since domain_ has a fixed size.
  inputCount_ = array.ArrayLength() / 2;
  if (inputCount_ > kMaxFunctionInputs) {
    ReportError(-1, "function has more than %d inputs", kMaxFunctionInputs);
    return false;
  }
  for (int i = 0; i < 2 * inputCount_; ++i) {
    if (!array.GetArray()->ValueAt(i, &element)->IsNumber()) {
      ReportError(-1, "function Domain holds a non-number");
      return false;
    }
    domain_[i / 2][i % 2] = element.GetNumber();
  }

  dict->ValueFor("Range", &array);
  // A missing Range is no error at this point; a kind that needs one, as the calculator does,
  // tests hasRange_ itself.
  if (!array.IsArray()) {
    hasRange_ = false;
    outputCount_ = 0;
    return true;
  }
  hasRange_ = true;
  outputCount_ = array.ArrayLength() / 2;
  if (outputCount_ > kMaxFunctionOutputs) {
    ReportError(-1, "function has more than %d outputs", kMaxFunctionOutputs);
    return false;
  }
  for (int i = 0; i < 2 * outputCount_; ++i) {
    if (!array.GetArray()->ValueAt(i, &element)->IsNumber()) {
      ReportError(-1, "function Range holds a non-number");
      return false;
    }
    range_[i / 2][i % 2] = element.GetNumber();
  }
  return true;
}

IdentityFunc::IdentityFunc() {
  inputCount_ = kMaxFunctionInputs;
  outputCount_ = kMaxFunctionOutputs;
  for (auto& pair : domain_) {
    pair[0] = 0.0;
    pair[1] = 1.0;
  }
}

std::unique_ptr<PdfFunc> IdentityFunc::Clone() const {
  return std::make_unique<IdentityFunc>(*this);
}

void IdentityFunc::Evaluate(const double* in, double* out) const {
  // The values are not limited to the domain, and in must hold all 32 of them even if the caller
  // cares about fewer.
  for (int i = 0; i < kMaxFunctionOutputs; ++i) out[i] = in[i];
}

bool ReadNumberArray(const PdfValue& array, int count, double* out) {
  if (!array.IsArray() || array.ArrayLength() != count) return false;
  PdfValue element;
  for (int i = 0; i < count; ++i) {
    // Elements before the bad one are already in out when this returns false, so out is meaningful
    // only after true.
    if (!array.GetArray()->ValueAt(i, &element)->IsNumber()) return false;
    out[i] = element.GetNumber();
  }
  return true;
}

bool ReadFirstNumbers(const PdfValue& array, int count, double* out) {
  if (!array.IsArray() || array.ArrayLength() < count) return false;
  PdfValue element;
  for (int i = 0; i < count; ++i) {
    if (!array.GetArray()->ValueAt(i, &element)->IsNumber()) return false;
    out[i] = element.GetNumber();
  }
  return true;
}

}  // namespace morvenda::content
