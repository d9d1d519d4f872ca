// Feeds arbitrary bytes to the calculator-function compiler as a program
// text: the first two bytes choose the input and output counts, the rest is
// the stream. A program that compiles is evaluated on a few inputs,
// including NaN and huge values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/content/pdf_function.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"

namespace {

using morvenda::content::kMaxFunctionInputs;
using morvenda::content::kMaxFunctionOutputs;
using morvenda::content::PdfFunc;
using morvenda::document::MemDupString;
using morvenda::document::MemorySource;
using morvenda::document::PdfValue;

void AddEntry(PdfValue* dict, const char* key, PdfValue* value) {
  dict->GetDict()->AddEntry(MemDupString(key), value);
}

// [low high low high ...] with count pairs.
void SetPairs(PdfValue* array, int count, double low, double high) {
  array->SetNewArray(nullptr);
  for (int i = 0; i < count; ++i) {
    PdfValue value;
    value.SetReal(low);
    array->GetArray()->PushValue(&value);
    value.SetReal(high);
    array->GetArray()->PushValue(&value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int inputs = data[0] % (kMaxFunctionInputs + 1);
  const int outputs = 1 + data[1] % kMaxFunctionOutputs;

  PdfValue dict;
  dict.SetNewDict(nullptr);
  PdfValue value;
  value.SetInt(4);
  AddEntry(&dict, "FunctionType", &value);
  SetPairs(&value, inputs, -1.0, 1.0);
  AddEntry(&dict, "Domain", &value);
  SetPairs(&value, outputs, -1e6, 1e6);
  AddEntry(&dict, "Range", &value);

  PdfValue stream;
  stream.SetStream(new MemorySource(data, 2, static_cast<int64_t>(size - 2), &dict));
  std::unique_ptr<PdfFunc> function = PdfFunc::CreateFromValue(stream);
  if (!function) return 0;

  const double probes[] = {0.0,
                           0.5,
                           -1.0,
                           1.0,
                           std::numeric_limits<double>::quiet_NaN(),
                           1e300,
                           -std::numeric_limits<double>::infinity()};
  std::unique_ptr<PdfFunc> copy = function->Clone();
  for (double probe : probes) {
    double in[kMaxFunctionInputs];
    for (int i = 0; i < kMaxFunctionInputs; ++i) in[i] = i % 2 ? probe : -probe;
    double out[kMaxFunctionOutputs];
    copy->Evaluate(in, out);
  }
  return 0;
}
