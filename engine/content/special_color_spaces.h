// The colour spaces built on top of another space: indexed (a table of base
// colours), separation and DeviceN (tints turned into alternate-space colours
// by a function) and pattern (colours painted with a pattern).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/color_space.h"
#include "engine/content/pdf_function.h"
#include "engine/document/byte_string.h"
#include "engine/document/value.h"

namespace morvenda::content {

// A palette: one component, an index into a table of base-space colours.
class IndexedSpace : public ColorSpace {
 public:
  static constexpr int kMaxHighestIndex = 255;

  // Takes over base; highestIndex is held inside 0..255. The table starts
  // zero-filled, (highestIndex + 1) entries of the base's component count.
  IndexedSpace(std::unique_ptr<ColorSpace> base, int highestIndex);
  // [/Indexed base hival lookup]; depth is this space's nesting level, passed
  // on to the factory for the base.
  static std::unique_ptr<IndexedSpace> Parse(const document::PdfArray& array, int depth = 0);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::Indexed; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 1; }
  void GetInitialColor(ColorComponent* color) const override { color[0] = 0; }
  // Samples are indices: low 0, range maxSample.
  void GetDefaultDecode(double* low, double* range, int maxSample) const override;

  // The base colour of an index colour; the index is rounded and held inside
  // 0..HighestIndex, so any colour value looks up a real entry.
  void LookUp(const ColorComponent* color, ColorComponent* baseColor) const;

  const ColorSpace& Base() const { return *base_; }
  int HighestIndex() const { return highestIndex_; }
  // (HighestIndex() + 1) entries of Base().ComponentCount() bytes each.
  const uint8_t* LookupTable() const { return table_.data(); }

 private:
  IndexedSpace(const IndexedSpace& other);
  // Fills the table from a stream or string; false after a report when the
  // data is shorter than the table or of another kind.
  bool ReadTable(const document::PdfValue& data);

  std::unique_ptr<ColorSpace> base_;
  int highestIndex_;
  int baseCount_;
  std::vector<uint8_t> table_;
  // The base's default decode for maxSample = highestIndex_, fixed once the
  // base is, so the per-colour lookup needs no virtual call for it.
  double baseLow_[kMaxColorComponents] = {};
  double baseRange_[kMaxColorComponents] = {};
};

// One colorant, converted through its tint transform into the alternate space.
class SeparationSpace : public ColorSpace {
 public:
  // Takes over alternate and tintTransform.
  SeparationSpace(const document::ByteString& colorant, std::unique_ptr<ColorSpace> alternate,
                  std::unique_ptr<PdfFunc> tintTransform);
  static std::unique_ptr<SeparationSpace> Parse(const document::PdfArray& array, int depth = 0);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::Separation; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 1; }
  void GetInitialColor(ColorComponent* color) const override { color[0] = kColorComponentOne; }
  // True for the colorant None, which marks nothing.
  bool PaintsNothing() const override { return paintsNothing_; }

  const document::ByteString& Colorant() const { return colorant_; }
  const ColorSpace& Alternate() const { return *alternate_; }
  const PdfFunc& TintTransform() const { return *tintTransform_; }

 private:
  // The alternate-space colour of a tint.
  void ToAlternate(const ColorComponent* color, ColorComponent* alternateColor) const;

  document::ByteString colorant_;
  std::unique_ptr<ColorSpace> alternate_;
  std::unique_ptr<PdfFunc> tintTransform_;
  bool paintsNothing_;
};

// Up to 32 colorants, converted together through one tint transform.
class DeviceNSpace : public ColorSpace {
 public:
  // Takes over alternate and tintTransform; at most 32 colorants are kept.
  DeviceNSpace(std::vector<document::ByteString> colorants, std::unique_ptr<ColorSpace> alternate,
               std::unique_ptr<PdfFunc> tintTransform);
  // [/DeviceN names alternate tint attributes?]; the attributes are ignored.
  static std::unique_ptr<DeviceNSpace> Parse(const document::PdfArray& array, int depth = 0);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::DeviceN; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return static_cast<int>(colorants_.size()); }
  void GetInitialColor(ColorComponent* color) const override;
  // True when every colorant is None (also with no colorants at all).
  bool PaintsNothing() const override { return paintsNothing_; }

  const document::ByteString& Colorant(int i) const { return colorants_[i]; }
  const ColorSpace& Alternate() const { return *alternate_; }
  const PdfFunc& TintTransform() const { return *tintTransform_; }

 private:
  void ToAlternate(const ColorComponent* color, ColorComponent* alternateColor) const;

  std::vector<document::ByteString> colorants_;
  std::unique_ptr<ColorSpace> alternate_;
  std::unique_ptr<PdfFunc> tintTransform_;
  bool paintsNothing_;
};

// Colours painted with a pattern. It has no components of its own; an
// uncoloured pattern's colour lives in the underlying space.
class PatternSpace : public ColorSpace {
 public:
  // Takes over underlying, which may be null.
  explicit PatternSpace(std::unique_ptr<ColorSpace> underlying = nullptr);
  // [/Pattern] or [/Pattern underlying].
  static std::unique_ptr<PatternSpace> Parse(const document::PdfArray& array, int depth = 0);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::Pattern; }
  // Every colour is black: the pattern, not the colour, says what is painted.
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 0; }
  // Writes nothing; callers start from a cleared colour.
  void GetInitialColor(ColorComponent*) const override {}
  void GetDefaultDecode(double*, double*, int) const override {}

  // The space of an uncoloured pattern's colour, or null.
  const ColorSpace* Underlying() const { return underlying_.get(); }

 private:
  std::unique_ptr<ColorSpace> underlying_;
};

}  // namespace morvenda::content
