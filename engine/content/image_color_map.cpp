#include "engine/content/image_color_map.h"

#include <cstring>
#include <utility>

#include "engine/content/number_conversion.h"
#include "engine/content/pdf_function.h"
#include "engine/content/special_color_spaces.h"

namespace morvenda::content {

using document::PdfValue;

ImageColorMap::ImageColorMap(int bits, const PdfValue& decode, std::unique_ptr<ColorSpace> space)
    : space_(std::move(space)), bits_(bits) {
  // Tables have 2^bits real entries; deeper samples never reach the map
  // (16-bit ones arrive as their high byte), and a wrong depth from a damaged
  // image must not size or shift anything.
  if (!space_ || bits_ < 1 || bits_ > 8) {
    ok_ = false;
    return;
  }
  const int maxSample = (1 << bits_) - 1;
  if (!ReadDecode(decode, maxSample)) {
    ok_ = false;
    return;
  }
  // A pixel without samples (a pattern space, an empty DeviceN) gives the row
  // readers nothing to step over; such an image is not drawable.
  if (componentCount_ < 1) {
    ok_ = false;
    return;
  }
  if (const auto* indexed = dynamic_cast<const IndexedSpace*>(space_.get())) {
    BuildIndexedTables(*indexed, maxSample);
  } else if (const auto* separation = dynamic_cast<const SeparationSpace*>(space_.get())) {
    BuildSeparationTables(*separation, maxSample);
  } else {
    BuildDirectTables(maxSample);
    keepLast_ = space_->GetKind() == ColorSpaceKind::DeviceN;
  }
  // Samples above maxSample cannot come from a row of this depth; should one
  // arrive anyway it reads the last real entry, not past the table.
  for (int t = 0; t < tableCount_; ++t) {
    ColorComponent* table = tables_.data() + static_cast<size_t>(t) * kTableSize;
    for (int s = maxSample + 1; s < kTableSize; ++s) table[s] = table[maxSample];
  }
}

ImageColorMap::~ImageColorMap() = default;

bool ImageColorMap::ReadDecode(const PdfValue& decode, int maxSample) {
  if (decode.IsNull()) {
    componentCount_ = space_->ComponentCount();
    space_->GetDefaultDecode(decodeLow_, decodeRange_, maxSample);
    return true;
  }
  if (!decode.IsArray()) return false;
  componentCount_ = decode.ArrayLength() / 2;
  if (componentCount_ != space_->ComponentCount()) return false;
  PdfValue low;
  PdfValue high;
  for (int i = 0; i < componentCount_; ++i) {
    decode.GetArray()->ValueAt(2 * i, &low);
    decode.GetArray()->ValueAt(2 * i + 1, &high);
    if (!low.IsNumber() || !high.IsNumber()) return false;
    decodeLow_[i] = low.GetNumber();
    decodeRange_[i] = high.GetNumber() - decodeLow_[i];
  }
  return true;
}

void ImageColorMap::BuildIndexedTables(const IndexedSpace& indexed, int maxSample) {
  baseSpace_ = &indexed.Base();
  baseCount_ = baseSpace_->ComponentCount();
  const int highest = indexed.HighestIndex();
  double baseLow[kMaxColorComponents] = {};
  double baseRange[kMaxColorComponents] = {};
  baseSpace_->GetDefaultDecode(baseLow, baseRange, highest);
  tableCount_ = baseCount_;
  tables_.assign(static_cast<size_t>(tableCount_) * kTableSize, 0);
  const uint8_t* lookup = indexed.LookupTable();
  for (int s = 0; s <= maxSample; ++s) {
    // The decoded sample is an index; a Decode array can send it anywhere,
    // so it is held inside the table.
    int index = ClampToInt32(s * decodeRange_[0] / maxSample + decodeLow_[0] + 0.5);
    if (index < 0) index = 0;
    if (index > highest) index = highest;
    const uint8_t* entry = lookup + static_cast<size_t>(index) * baseCount_;
    for (int k = 0; k < baseCount_; ++k) {
      tables_[static_cast<size_t>(k) * kTableSize + s] =
          DoubleToColorComponent(entry[k] / 255.0 * baseRange[k] + baseLow[k]);
    }
  }
}

void ImageColorMap::BuildSeparationTables(const SeparationSpace& separation, int maxSample) {
  baseSpace_ = &separation.Alternate();
  baseCount_ = baseSpace_->ComponentCount();
  tableCount_ = baseCount_;
  tables_.assign(static_cast<size_t>(tableCount_) * kTableSize, 0);
  const PdfFunc& tint = separation.TintTransform();
  for (int s = 0; s <= maxSample; ++s) {
    // One evaluation fills every alternate component of this sample. The
    // buffers are full-size and zeroed: the function may read more inputs or
    // write fewer outputs than expected.
    double in[kMaxFunctionInputs] = {};
    double out[kMaxFunctionOutputs] = {};
    in[0] = s * decodeRange_[0] / maxSample + decodeLow_[0];
    tint.Evaluate(in, out);
    for (int k = 0; k < baseCount_; ++k) {
      tables_[static_cast<size_t>(k) * kTableSize + s] = DoubleToColorComponent(out[k]);
    }
  }
}

void ImageColorMap::BuildDirectTables(int maxSample) {
  tableCount_ = componentCount_;
  tables_.assign(static_cast<size_t>(tableCount_) * kTableSize, 0);
  for (int i = 0; i < componentCount_; ++i) {
    ColorComponent* table = tables_.data() + static_cast<size_t>(i) * kTableSize;
    for (int s = 0; s <= maxSample; ++s) {
      // Saturating: a Decode of [0 1e6] must not overflow the component.
      table[s] = DoubleToColorComponent(s * decodeRange_[i] / maxSample + decodeLow_[i]);
    }
  }
}

const ColorSpace* ImageColorMap::PixelColor(const uint8_t* samples, ColorComponent* color) const {
  if (baseSpace_) {
    for (int k = 0; k < baseCount_; ++k) color[k] = tables_[k * kTableSize + samples[0]];
    return baseSpace_;
  }
  for (int i = 0; i < componentCount_; ++i) color[i] = tables_[i * kTableSize + samples[i]];
  return space_.get();
}

void ImageColorMap::PixelToGray(const uint8_t* samples, ColorComponent* gray) const {
  if (!ok_) {
    *gray = 0;
    return;
  }
  if (keepLast_ && lastGray_.valid &&
      std::memcmp(samples, lastGray_.samples, componentCount_) == 0) {
    *gray = lastGray_.result[0];
    return;
  }
  ColorComponent color[kMaxColorComponents];
  PixelColor(samples, color)->ToGray(color, gray);
  if (keepLast_) {
    std::memcpy(lastGray_.samples, samples, componentCount_);
    lastGray_.result[0] = *gray;
    lastGray_.valid = true;
  }
}

void ImageColorMap::PixelToRgb(const uint8_t* samples, ColorComponent* rgb) const {
  if (!ok_) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  if (keepLast_ && lastRgb_.valid && std::memcmp(samples, lastRgb_.samples, componentCount_) == 0) {
    for (int i = 0; i < 3; ++i) rgb[i] = lastRgb_.result[i];
    return;
  }
  ColorComponent color[kMaxColorComponents];
  PixelColor(samples, color)->ToRgb(color, rgb);
  if (keepLast_) {
    std::memcpy(lastRgb_.samples, samples, componentCount_);
    for (int i = 0; i < 3; ++i) lastRgb_.result[i] = rgb[i];
    lastRgb_.valid = true;
  }
}

}  // namespace morvenda::content
