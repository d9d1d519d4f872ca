// Colour spaces: the abstract ColorSpace with its conversions to gray, RGB and
// CMYK, the factory that builds one from a PDF value, and the device,
// calibrated, L*a*b* and ICC-based spaces.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/color.h"
#include "engine/document/value.h"

namespace morvenda::content {

// The numbers are returned by GetKind and compared by callers.
enum class ColorSpaceKind : int32_t {
  DeviceGray = 0,
  CalibratedGray = 1,
  DeviceRgb = 2,
  CalibratedRgb = 3,
  DeviceCmyk = 4,
  Lab = 5,
  IccBased = 6,
  Indexed = 7,
  Separation = 8,
  DeviceN = 9,
  Pattern = 10,
};

// How a colour of some space is turned into the device colours. Spaces are
// immutable once built and owned by one holder, which copies with Clone.
// Conversions read the colour from its first component and write to the
// caller's array; results are limited to 0..0x10000.
class ColorSpace {
 public:
  // Nested spaces (an ICC alternate, an indexed base, ...) are built through
  // the factory again; a file can make them refer to themselves, so nesting
  // deeper than this is refused. Real files nest about four deep.
  static constexpr int kMaxNesting = 8;

  virtual ~ColorSpace() = default;

  // A new space from a resolved value (a name or an array), owned by the
  // caller; null after a report when the value is not a colour space.
  static std::unique_ptr<ColorSpace> CreateFromValue(const document::PdfValue& value);
  // The same, for the parsers of nested spaces: depth is the nesting level of
  // the space being built (0 at the top).
  static std::unique_ptr<ColorSpace> CreateFromValue(const document::PdfValue& value, int depth);

  virtual std::unique_ptr<ColorSpace> Clone() const = 0;
  virtual ColorSpaceKind GetKind() const = 0;
  virtual void ToGray(const ColorComponent* color, ColorComponent* gray) const = 0;
  virtual void ToRgb(const ColorComponent* color, ColorComponent* rgb) const = 0;
  virtual void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const = 0;
  virtual int ComponentCount() const = 0;
  // The colour that selecting this space sets.
  virtual void GetInitialColor(ColorComponent* color) const = 0;
  // Low end and width of the default image decode range of each component;
  // maxSample is 2^bits - 1. The base gives 0 and 1 for every component.
  virtual void GetDefaultDecode(double* low, double* range, int maxSample) const;
  // True when painting in this space must leave the page untouched.
  virtual bool PaintsNothing() const { return false; }

 protected:
  ColorSpace() = default;
  ColorSpace(const ColorSpace&) = default;
  ColorSpace& operator=(const ColorSpace&) = default;
};

// One component of gray, 0 black to 0x10000 white.
class DeviceGraySpace : public ColorSpace {
 public:
  DeviceGraySpace() = default;

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::DeviceGray; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 1; }
  void GetInitialColor(ColorComponent* color) const override;
};

// Gray with calibration data. The data is kept but, as everywhere in the
// engine, does not enter the conversions.
class CalibratedGraySpace : public ColorSpace {
 public:
  CalibratedGraySpace() = default;
  // Element 1 must be a dictionary; null after a report otherwise.
  static std::unique_ptr<CalibratedGraySpace> Parse(const document::PdfArray& array);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::CalibratedGray; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 1; }
  void GetInitialColor(ColorComponent* color) const override;

  const double* WhitePoint() const { return whitePoint_; }
  const double* BlackPoint() const { return blackPoint_; }
  double Gamma() const { return gamma_; }

 private:
  double whitePoint_[3] = {1, 1, 1};
  double blackPoint_[3] = {0, 0, 0};
  double gamma_ = 1;
};

// Red, green, blue.
class DeviceRgbSpace : public ColorSpace {
 public:
  DeviceRgbSpace() = default;

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::DeviceRgb; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 3; }
  void GetInitialColor(ColorComponent* color) const override;
};

// RGB with calibration data (kept, not used in the conversions); its gray
// uses the video luma weights rather than the device ones.
class CalibratedRgbSpace : public ColorSpace {
 public:
  CalibratedRgbSpace() = default;
  static std::unique_ptr<CalibratedRgbSpace> Parse(const document::PdfArray& array);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::CalibratedRgb; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 3; }
  void GetInitialColor(ColorComponent* color) const override;

  const double* WhitePoint() const { return whitePoint_; }
  const double* BlackPoint() const { return blackPoint_; }
  const double* Gamma() const { return gamma_; }
  // Nine numbers in file order.
  const double* Matrix() const { return matrix_; }

 private:
  double whitePoint_[3] = {1, 1, 1};
  double blackPoint_[3] = {0, 0, 0};
  double gamma_[3] = {1, 1, 1};
  double matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Cyan, magenta, yellow, black; initially full black.
class DeviceCmykSpace : public ColorSpace {
 public:
  DeviceCmykSpace() = default;

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::DeviceCmyk; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 4; }
  void GetInitialColor(ColorComponent* color) const override;
};

// CIE L*a*b* relative to a white point, converted to sRGB-like RGB.
class LabSpace : public ColorSpace {
 public:
  LabSpace();
  static std::unique_ptr<LabSpace> Parse(const document::PdfArray& array);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::Lab; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return 3; }
  void GetInitialColor(ColorComponent* color) const override;
  // L* 0..100, then the a* and b* ranges; maxSample is not used.
  void GetDefaultDecode(double* low, double* range, int maxSample) const override;

  const double* WhitePoint() const { return whitePoint_; }
  const double* BlackPoint() const { return blackPoint_; }
  double AMin() const { return aMin_; }
  double AMax() const { return aMax_; }
  double BMin() const { return bMin_; }
  double BMax() const { return bMax_; }

 private:
  // The white-balance factors that make the white point full red, green, blue.
  void ComputeWhiteBalance();

  double whitePoint_[3] = {1, 1, 1};
  double blackPoint_[3] = {0, 0, 0};
  double aMin_ = -100, aMax_ = 100, bMin_ = -100, bMax_ = 100;
  double kR_ = 1, kG_ = 1, kB_ = 1;
};

// A space described by an ICC profile. Profiles are never read: colours are
// converted through the alternate space.
class IccBasedSpace : public ColorSpace {
 public:
  // Takes over alternate, which must have componentCount components.
  IccBasedSpace(int componentCount, std::unique_ptr<ColorSpace> alternate,
                document::ObjectRef profile);
  // Element 1 must be a stream; depth is this space's nesting level, passed on
  // to the factory for the Alternate.
  static std::unique_ptr<IccBasedSpace> Parse(const document::PdfArray& array, int depth);

  std::unique_ptr<ColorSpace> Clone() const override;
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::IccBased; }
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override;
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override;
  void ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const override;
  int ComponentCount() const override { return componentCount_; }
  void GetInitialColor(ColorComponent* color) const override;
  void GetDefaultDecode(double* low, double* range, int maxSample) const override;

  const ColorSpace& Alternate() const { return *alternate_; }
  double RangeMin(int i) const { return rangeMin_[i]; }
  double RangeMax(int i) const { return rangeMax_[i]; }
  // The profile stream's object, kept for identity; 0 0 for a direct stream.
  document::ObjectRef Profile() const { return profile_; }

 private:
  IccBasedSpace(const IccBasedSpace& other);

  int componentCount_;
  std::unique_ptr<ColorSpace> alternate_;
  double rangeMin_[kMaxColorComponents];
  double rangeMax_[kMaxColorComponents];
  document::ObjectRef profile_;
};

}  // namespace morvenda::content
