#include "engine/content/sampled_function.h"

#include <cstdint>

#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ByteStream;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

bool IsAcceptedBitsPerSample(int bits) {
  switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// Reads pairs from an optional array of exactly 2 * count numbers. An array
// of another length is ignored (the defaults stay); false when an array of
// the right length holds a non-number.
bool ReadOptionalPairs(const PdfDict* dict, const char* key, int count, double (*pairs)[2]) {
  PdfValue array;
  dict->ValueFor(key, &array);
  if (!array.IsArray() || array.ArrayLength() != 2 * count) return true;
  double numbers[2 * kMaxFunctionOutputs];
  if (!ReadNumberArray(array, 2 * count, numbers)) return false;
  for (int i = 0; i < count; ++i) {
    pairs[i][0] = numbers[2 * i];
    pairs[i][1] = numbers[2 * i + 1];
  }
  return true;
}

}  // namespace

SampledFunc::SampledFunc(const PdfValue& value, const PdfDict* dict,
                         FunctionBuildContext* context) {
  ok_ = Build(value, dict, context);
}

bool SampledFunc::Build(const PdfValue& value, const PdfDict* dict, FunctionBuildContext* context) {
  if (!ReadDomainAndRange(dict)) return false;
  if (!hasRange_) {
    ReportError(-1, "sampled function has no Range");
    return false;
  }
  if (inputCount_ > kMaxInputs) {
    ReportError(-1, "sampled function has more than %d inputs", kMaxInputs);
    return false;
  }
  if (!value.IsStream()) {
    ReportError(-1, "sampled function is not a stream");
    return false;
  }

  PdfValue sizes;
  PdfValue element;
  dict->ValueFor("Size", &sizes);
  if (!sizes.IsArray() || sizes.ArrayLength() != inputCount_) {
    ReportError(-1, "sampled function Size is not an array of %d integers", inputCount_);
    return false;
  }
  // The table size is checked in 64 bits against the build's budget before
  // anything is read: a few bytes of Size may ask for any amount.
  int64_t count = outputCount_;
  for (int i = 0; i < inputCount_; ++i) {
    if (!sizes.GetArray()->ValueAt(i, &element)->IsInt() || element.GetInt() < 1) {
      ReportError(-1, "sampled function Size holds a value that is not a positive integer");
      return false;
    }
    size_[i] = element.GetInt();
    indexMultiplier_[i] = static_cast<int>(i == 0 ? outputCount_ : count);
    count *= size_[i];
    if (count > FunctionBuildContext::kCellBudget) break;
  }
  if (!context->TakeCells(count)) {
    ReportError(-1, "sampled function table is too large");
    return false;
  }

  PdfValue bitsValue;
  dict->ValueFor("BitsPerSample", &bitsValue);
  if (!bitsValue.IsInt() || !IsAcceptedBitsPerSample(bitsValue.GetInt())) {
    ReportError(-1, "sampled function has an unusable BitsPerSample");
    return false;
  }

  for (int i = 0; i < inputCount_; ++i) {
    encode_[i][0] = 0.0;
    encode_[i][1] = size_[i] - 1;
  }
  if (!ReadOptionalPairs(dict, "Encode", inputCount_, encode_)) {
    ReportError(-1, "sampled function Encode holds a non-number");
    return false;
  }
  for (int i = 0; i < inputCount_; ++i) {
    inputMultiplier_[i] = (encode_[i][1] - encode_[i][0]) / (domain_[i][1] - domain_[i][0]);
  }
  for (int j = 0; j < outputCount_; ++j) {
    decode_[j][0] = range_[j][0];
    decode_[j][1] = range_[j][1];
  }
  if (!ReadOptionalPairs(dict, "Decode", outputCount_, decode_)) {
    ReportError(-1, "sampled function Decode holds a non-number");
    return false;
  }

  ReadSamples(value.GetStream(), bitsValue.GetInt(), count);
  return true;
}

void SampledFunc::ReadSamples(ByteStream* stream, int bits, int64_t count) {
  auto samples = std::make_shared<std::vector<double>>();
  // Grown as the data arrives, so a short stream that claims a big table
  // costs only what it holds.
  samples->reserve(static_cast<size_t>(count < 65536 ? count : 65536));
  const double scale = 1.0 / static_cast<double>((uint64_t{1} << bits) - 1);
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  stream->Rewind();
  uint64_t buffer = 0;
  int buffered = 0;
  for (int64_t i = 0; i < count; ++i) {
    while (buffered < bits) {
      const int byte = stream->ReadByte();
      if (byte < 0) break;
      buffer = (buffer << 8) | static_cast<uint64_t>(byte);
      buffered += 8;
    }
    if (buffered < bits) break;
    buffered -= bits;
    samples->push_back(static_cast<double>((buffer >> buffered) & mask) * scale);
    buffer &= (uint64_t{1} << buffered) - 1;
  }
  stream->StopReading();
  samples_ = std::move(samples);
}

std::unique_ptr<PdfFunc> SampledFunc::Clone() const { return std::make_unique<SampledFunc>(*this); }

void SampledFunc::Evaluate(const double* in, double* out) const {
  // Per-pixel path: no allocation; the corners are folded as they are met
  // (a binary carry over the inputs), which gives the same sums in the same
  // order as halving a buffer of 2^m corners, with m partial values only.
  int low[kMaxInputs];
  int high[kMaxInputs];
  double fraction[kMaxInputs];
  int active[kMaxInputs];  // inputs whose fraction is not 0
  int activeCount = 0;
  int base = 0;
  for (int i = 0; i < inputCount_; ++i) {
    double e = (in[i] - domain_[i][0]) * inputMultiplier_[i] + encode_[i][0];
    e = Limit(e, 0.0, size_[i] - 1);
    low[i] = static_cast<int>(e);
    high[i] = low[i] + 1 < size_[i] ? low[i] + 1 : low[i];
    fraction[i] = e - low[i];
    base += indexMultiplier_[i] * low[i];
    // A zero fraction weights the upper corner by exactly 0, so that input
    // can be left out of the interpolation without changing the result.
    if (fraction[i] != 0.0) active[activeCount++] = i;
  }
  const std::vector<double>& samples = *samples_;
  const size_t available = samples.size();
  const int corners = 1 << activeCount;
  for (int j = 0; j < outputCount_; ++j) {
    double partial[kMaxInputs];
    double s = 0.0;
    for (int c = 0; c < corners; ++c) {
      size_t index = static_cast<size_t>(base) + j;
      for (int a = 0; a < activeCount; ++a) {
        if ((c >> a) & 1) {
          const int i = active[a];
          index += static_cast<size_t>(indexMultiplier_[i]) * (high[i] - low[i]);
        }
      }
      double v = index < available ? samples[index] : 0.0;
      int level = 0;
      while (level < activeCount && ((c >> level) & 1)) {
        const double f = fraction[active[level]];
        v = partial[level] * (1.0 - f) + v * f;
        ++level;
      }
      if (level < activeCount) {
        partial[level] = v;
      } else {
        s = v;
      }
    }
    const double decoded = decode_[j][0] + s * (decode_[j][1] - decode_[j][0]);
    out[j] = Limit(decoded, range_[j][0], range_[j][1]);
  }
}

}  // namespace morvenda::content
