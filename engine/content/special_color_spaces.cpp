#include "engine/content/special_color_spaces.h"

#include <cstring>
#include <utility>

#include "engine/content/number_conversion.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

using document::ByteString;
using document::PdfArray;
using document::PdfValue;
using document::ReportError;

namespace {

// The colorant that marks nothing.
bool IsNoneColorant(const ByteString& name) { return name.CompareToText("None") == 0; }

// Runs a tint transform on count components. The function may declare more
// inputs or fewer outputs than the space has components, so both buffers
// are full-size and zero-filled: it never reads past the inputs, and an
// output it does not write reads as 0. Outputs become components through the
// saturating conversion, since a function without Range may give anything.
void EvaluateTint(const PdfFunc& function, const ColorComponent* color, int count,
                  int alternateCount, ColorComponent* alternateColor) {
  double in[kMaxFunctionInputs] = {};
  double out[kMaxFunctionOutputs] = {};
  for (int i = 0; i < count; ++i) in[i] = ColorComponentToDouble(color[i]);
  function.Evaluate(in, out);
  for (int k = 0; k < alternateCount; ++k) alternateColor[k] = DoubleToColorComponent(out[k]);
}

// Element index of a layered-space array through the factory, one level
// deeper; null after a report.
std::unique_ptr<ColorSpace> NestedSpace(const PdfArray& array, int index, int depth,
                                        const char* family, const char* role) {
  PdfValue element;
  array.ValueAt(index, &element);
  auto space = ColorSpace::CreateFromValue(element, depth + 1);
  if (!space) ReportError(-1, "%s colour space without a usable %s space", family, role);
  return space;
}

std::unique_ptr<PdfFunc> TintTransformAt(const PdfArray& array, int index) {
  PdfValue element;
  array.ValueAt(index, &element);
  return PdfFunc::CreateFromValue(element);
}

}  // namespace

// ---------------------------------------------------------------- indexed

IndexedSpace::IndexedSpace(std::unique_ptr<ColorSpace> base, int highestIndex)
    : base_(std::move(base)),
      highestIndex_(highestIndex < 0
                        ? 0
                        : (highestIndex > kMaxHighestIndex ? kMaxHighestIndex : highestIndex)),
      baseCount_(base_->ComponentCount()),
      table_(static_cast<size_t>(highestIndex_ + 1) * static_cast<size_t>(baseCount_)) {
  base_->GetDefaultDecode(baseLow_, baseRange_, highestIndex_);
}

IndexedSpace::IndexedSpace(const IndexedSpace& other)
    : ColorSpace(other),
      base_(other.base_->Clone()),
      highestIndex_(other.highestIndex_),
      baseCount_(other.baseCount_),
      table_(other.table_) {
  std::memcpy(baseLow_, other.baseLow_, sizeof(baseLow_));
  std::memcpy(baseRange_, other.baseRange_, sizeof(baseRange_));
}

std::unique_ptr<IndexedSpace> IndexedSpace::Parse(const PdfArray& array, int depth) {
  if (array.Length() != 4) {
    ReportError(-1, "Indexed colour space array has %d elements, not 4", array.Length());
    return nullptr;
  }
  auto base = NestedSpace(array, 1, depth, "Indexed", "base");
  if (!base) return nullptr;
  PdfValue highest;
  array.ValueAt(2, &highest);
  if (!highest.IsInt()) {
    ReportError(-1, "Indexed colour space without an integer highest index");
    return nullptr;
  }
  if (highest.GetInt() < 0 || highest.GetInt() > kMaxHighestIndex) {
    ReportError(-1, "Indexed colour space with highest index %d", highest.GetInt());
    return nullptr;
  }
  auto space = std::make_unique<IndexedSpace>(std::move(base), highest.GetInt());
  PdfValue data;
  array.ValueAt(3, &data);
  if (!space->ReadTable(data)) return nullptr;
  return space;
}

bool IndexedSpace::ReadTable(const PdfValue& data) {
  const size_t size = table_.size();
  if (data.IsStream()) {
    document::ByteStream* stream = data.GetStream();
    stream->Rewind();
    bool complete = true;
    for (size_t i = 0; i < size; ++i) {
      const int byte = stream->ReadByte();
      if (byte < 0) {
        complete = false;
        break;
      }
      table_[i] = static_cast<uint8_t>(byte);
    }
    stream->StopReading();
    if (!complete) {
      ReportError(-1, "Indexed colour space lookup stream is shorter than %zu bytes", size);
      return false;
    }
    return true;
  }
  if (data.IsString()) {
    const ByteString& text = *data.GetString();
    if (static_cast<size_t>(text.Length()) < size) {
      ReportError(-1, "Indexed colour space lookup string has %d bytes, not %zu", text.Length(),
                  size);
      return false;
    }
    if (size > 0) std::memcpy(table_.data(), text.Data(), size);
    return true;
  }
  ReportError(-1, "Indexed colour space lookup is a %s, not a stream or a string", data.KindName());
  return false;
}

std::unique_ptr<ColorSpace> IndexedSpace::Clone() const {
  return std::unique_ptr<ColorSpace>(new IndexedSpace(*this));
}

void IndexedSpace::LookUp(const ColorComponent* color, ColorComponent* baseColor) const {
  int index = ClampToInt32(ColorComponentToDouble(color[0]) + 0.5);
  if (index < 0) index = 0;
  if (index > highestIndex_) index = highestIndex_;
  const uint8_t* entry = table_.data() + static_cast<size_t>(index) * baseCount_;
  for (int k = 0; k < baseCount_; ++k) {
    baseColor[k] = DoubleToColorComponent(entry[k] / 255.0 * baseRange_[k] + baseLow_[k]);
  }
}

void IndexedSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  ComponentColor baseColor;
  LookUp(color, baseColor.c);
  base_->ToGray(baseColor.c, gray);
}

void IndexedSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  ComponentColor baseColor;
  LookUp(color, baseColor.c);
  base_->ToRgb(baseColor.c, rgb);
}

void IndexedSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  ComponentColor baseColor;
  LookUp(color, baseColor.c);
  base_->ToCmyk(baseColor.c, cmyk);
}

void IndexedSpace::GetDefaultDecode(double* low, double* range, int maxSample) const {
  low[0] = 0;
  range[0] = maxSample;
}

// ---------------------------------------------------------------- separation

SeparationSpace::SeparationSpace(const ByteString& colorant, std::unique_ptr<ColorSpace> alternate,
                                 std::unique_ptr<PdfFunc> tintTransform)
    : colorant_(colorant),
      alternate_(std::move(alternate)),
      tintTransform_(std::move(tintTransform)),
      paintsNothing_(IsNoneColorant(colorant_)) {}

std::unique_ptr<SeparationSpace> SeparationSpace::Parse(const PdfArray& array, int depth) {
  if (array.Length() != 4) {
    ReportError(-1, "Separation colour space array has %d elements, not 4", array.Length());
    return nullptr;
  }
  PdfValue name;
  array.ValueAt(1, &name);
  if (!name.IsName()) {
    ReportError(-1, "Separation colour space without a colorant name");
    return nullptr;
  }
  auto alternate = NestedSpace(array, 2, depth, "Separation", "alternate");
  if (!alternate) return nullptr;
  auto tint = TintTransformAt(array, 3);
  if (!tint) return nullptr;  // the function factory has reported
  return std::make_unique<SeparationSpace>(ByteString(name.GetName()), std::move(alternate),
                                           std::move(tint));
}

std::unique_ptr<ColorSpace> SeparationSpace::Clone() const {
  return std::make_unique<SeparationSpace>(colorant_, alternate_->Clone(), tintTransform_->Clone());
}

void SeparationSpace::ToAlternate(const ColorComponent* color,
                                  ColorComponent* alternateColor) const {
  EvaluateTint(*tintTransform_, color, 1, alternate_->ComponentCount(), alternateColor);
}

void SeparationSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  ComponentColor alternateColor;
  ToAlternate(color, alternateColor.c);
  alternate_->ToGray(alternateColor.c, gray);
}

void SeparationSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  ComponentColor alternateColor;
  ToAlternate(color, alternateColor.c);
  alternate_->ToRgb(alternateColor.c, rgb);
}

void SeparationSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  ComponentColor alternateColor;
  ToAlternate(color, alternateColor.c);
  alternate_->ToCmyk(alternateColor.c, cmyk);
}

// ---------------------------------------------------------------- DeviceN

DeviceNSpace::DeviceNSpace(std::vector<ByteString> colorants, std::unique_ptr<ColorSpace> alternate,
                           std::unique_ptr<PdfFunc> tintTransform)
    : colorants_(std::move(colorants)),
      alternate_(std::move(alternate)),
      tintTransform_(std::move(tintTransform)),
      paintsNothing_(true) {
  if (colorants_.size() > static_cast<size_t>(kMaxColorComponents)) {
    colorants_.resize(kMaxColorComponents);
  }
  for (const ByteString& name : colorants_) {
    if (!IsNoneColorant(name)) {
      paintsNothing_ = false;
      break;
    }
  }
}

std::unique_ptr<DeviceNSpace> DeviceNSpace::Parse(const PdfArray& array, int depth) {
  if (array.Length() != 4 && array.Length() != 5) {
    ReportError(-1, "DeviceN colour space array has %d elements, not 4 or 5", array.Length());
    return nullptr;
  }
  PdfValue names;
  array.ValueAt(1, &names);
  if (!names.IsArray()) {
    ReportError(-1, "DeviceN colour space without a colorant array");
    return nullptr;
  }
  int count = names.ArrayLength();
  if (count > kMaxColorComponents) {
    ReportError(-1, "DeviceN colour space with %d colorants; the first %d are used", count,
                kMaxColorComponents);
    count = kMaxColorComponents;
  }
  std::vector<ByteString> colorants;
  colorants.reserve(count);
  for (int i = 0; i < count; ++i) {
    PdfValue name;
    names.GetArray()->ValueAt(i, &name);
    if (!name.IsName()) {
      ReportError(-1, "DeviceN colorant %d is a %s, not a name", i, name.KindName());
      return nullptr;
    }
    colorants.emplace_back(name.GetName());
  }
  auto alternate = NestedSpace(array, 2, depth, "DeviceN", "alternate");
  if (!alternate) return nullptr;
  auto tint = TintTransformAt(array, 3);
  if (!tint) return nullptr;
  return std::make_unique<DeviceNSpace>(std::move(colorants), std::move(alternate),
                                        std::move(tint));
}

std::unique_ptr<ColorSpace> DeviceNSpace::Clone() const {
  return std::make_unique<DeviceNSpace>(colorants_, alternate_->Clone(), tintTransform_->Clone());
}

void DeviceNSpace::GetInitialColor(ColorComponent* color) const {
  for (int i = 0; i < ComponentCount(); ++i) color[i] = kColorComponentOne;
}

void DeviceNSpace::ToAlternate(const ColorComponent* color, ColorComponent* alternateColor) const {
  EvaluateTint(*tintTransform_, color, ComponentCount(), alternate_->ComponentCount(),
               alternateColor);
}

void DeviceNSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  ComponentColor alternateColor;
  ToAlternate(color, alternateColor.c);
  alternate_->ToGray(alternateColor.c, gray);
}

void DeviceNSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  ComponentColor alternateColor;
  ToAlternate(color, alternateColor.c);
  alternate_->ToRgb(alternateColor.c, rgb);
}

void DeviceNSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  ComponentColor alternateColor;
  ToAlternate(color, alternateColor.c);
  alternate_->ToCmyk(alternateColor.c, cmyk);
}

// ---------------------------------------------------------------- pattern

PatternSpace::PatternSpace(std::unique_ptr<ColorSpace> underlying)
    : underlying_(std::move(underlying)) {}

std::unique_ptr<PatternSpace> PatternSpace::Parse(const PdfArray& array, int depth) {
  if (array.Length() == 1) return std::make_unique<PatternSpace>();
  if (array.Length() != 2) {
    ReportError(-1, "Pattern colour space array has %d elements, not 1 or 2", array.Length());
    return nullptr;
  }
  auto underlying = NestedSpace(array, 1, depth, "Pattern", "underlying");
  if (!underlying) return nullptr;
  return std::make_unique<PatternSpace>(std::move(underlying));
}

std::unique_ptr<ColorSpace> PatternSpace::Clone() const {
  return std::make_unique<PatternSpace>(underlying_ ? underlying_->Clone() : nullptr);
}

void PatternSpace::ToGray(const ColorComponent*, ColorComponent* gray) const { *gray = 0; }

void PatternSpace::ToRgb(const ColorComponent*, ColorComponent* rgb) const {
  rgb[0] = rgb[1] = rgb[2] = 0;
}

void PatternSpace::ToCmyk(const ColorComponent*, ColorComponent* cmyk) const {
  cmyk[0] = cmyk[1] = cmyk[2] = 0;
  cmyk[3] = kColorComponentOne;
}

}  // namespace morvenda::content
