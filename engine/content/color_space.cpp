/*
 * Builds colour space objects from PDF values and converts their components to gray, RGB and CMYK
 * in 16.16 fixed point. CreateFromValue picks the family by name and passes the arrays of
 * parameterized families to their Parse methods. A Parse method here starts from default
 * parameters, replaces those it can read, and gives null after a report when a required part is
 * missing. An ICCBased space goes back through CreateFromValue for its Alternate and then leaves
 * the conversions to it. Lab reaches gray and CMYK by way of its own RGB result.
 */
#include "engine/content/color_space.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/content/special_color_spaces.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfArray;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// Component arithmetic runs in 64 bits: operands may lie anywhere in the
// int32 range, and 0x10000 - x would overflow 32 bits.
ColorComponent ClampWide(int64_t x) {
  return static_cast<ColorComponent>(x < 0 ? 0 : (x > kColorComponentOne ? kColorComponentOne : x));
}

// Complement of a component, limited to 0..0x10000: 0x4000 gives 0xC000, and -0x8000 gives
// 0x18000, which is cut to 0x10000.
ColorComponent Inverted(ColorComponent x) { return ClampWide(int64_t{kColorComponentOne} - x); }

// Moves the ink common to all three complements into K. RGB 0.75, 0.5, 0.25 has the complements
// 0.25, 0.5, 0.75, so K is 0.25 and the result is 0, 0.25, 0.5, 0.25. Inverted has already limited
// each complement and k is the smallest, so the differences stay within range.
void RgbToCmyk(const ColorComponent* rgb, ColorComponent* cmyk) {
  ColorComponent c = Inverted(rgb[0]);
  ColorComponent m = Inverted(rgb[1]);
  ColorComponent y = Inverted(rgb[2]);
  ColorComponent k = c < m ? c : m;
  if (y < k) k = y;
  cmyk[0] = c - k;
  cmyk[1] = m - k;
  cmyk[2] = y - k;
  cmyk[3] = k;
}

// Gray of an RGB colour with the video luma weights.
ColorComponent LumaGray(const ColorComponent* rgb) {
  return RoundToClampedComponent(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
}

// RGB of the sixteen corners of the CMYK cube; the comment gives C M Y K.
constexpr double kCmykCorners[16][3] = {
    {1, 1, 1},                 // 0 0 0 0
    {0.1373, 0.1216, 0.1255},  // 0 0 0 1
    {1, 0.9490, 0},            // 0 0 1 0
    {0.1098, 0.1020, 0},       // 0 0 1 1
    {0.9255, 0, 0.5490},       // 0 1 0 0
    {0.1412, 0, 0},            // 0 1 0 1
    {0.9294, 0.1098, 0.1412},  // 0 1 1 0
    {0.1333, 0, 0},            // 0 1 1 1
    {0, 0.6784, 0.9373},       // 1 0 0 0
    {0, 0.0588, 0.1412},       // 1 0 0 1
    {0, 0.6510, 0.3137},       // 1 0 1 0
    {0, 0.0745, 0},            // 1 0 1 1
    {0.1804, 0.1922, 0.5725},  // 1 1 0 0
    {0, 0, 0.0078},            // 1 1 0 1
    {0.2118, 0.2119, 0.2235},  // 1 1 1 0
    {0, 0, 0},                 // 1 1 1 1
};

// XYZ to linear RGB, in the rounding the renderer has always used.
constexpr double kXyzToRgb[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

// The starting value of a ranged component: the end of the range nearest 0.
ColorComponent RangeStart(double min, double max) {
  // A range of 20 to 50 starts at 20, one of -50 to -20 starts at -20, and one that contains 0
  // starts at 0.
  if (min > 0) return DoubleToColorComponent(min);
  if (max < 0) return DoubleToColorComponent(max);
  return 0;
}

// A finite number from an Integer or a Real; false for anything else.
bool ReadNumber(const PdfValue& value, double* out) {
  // Infinities and NaN are refused as well, and out is written only on success, so a caller can
  // preset a default and ignore the result.
  if (!value.IsNumber()) return false;
  double v = value.GetNumber();
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Fills out from dict[key] when that is an array of exactly count entries;
// an entry that is not a number keeps its default.
void ReadNumberArray(const PdfDict& dict, const char* key, double* out, int count) {
  PdfValue value;
  dict.ValueFor(key, &value);
  // An array of the wrong length is ignored as a whole, since its entries could not be matched to
  // positions. The caller must have put the defaults in out beforehand.
  if (!value.IsArray() || value.GetArray()->Length() != count) return;
  for (int i = 0; i < count; ++i) {
    PdfValue element;
    value.GetArray()->ValueAt(i, &element);
    ReadNumber(element, &out[i]);
  }
}

// Element 1 of a calibrated or Lab space array: its parameter dictionary.
// The caller's value keeps the dictionary alive.
const PdfDict* ParameterDict(const PdfArray& array, PdfValue* holder, const char* family) {
  array.ValueAt(1, holder);
  if (!holder->IsDict()) {
    ReportError(-1, "%s colour space without a parameter dictionary", family);
    return nullptr;
  }
  return holder->GetDict();
}

// Stands in for a missing or unusable ICCBased Alternate. Other counts, such as 2, have no device
// space and give null.
std::unique_ptr<ColorSpace> DeviceSpaceFor(int components) {
  switch (components) {
    case 1:
      return std::make_unique<DeviceGraySpace>();
    case 3:
      return std::make_unique<DeviceRgbSpace>();
    case 4:
      return std::make_unique<DeviceCmykSpace>();
    default:
      return nullptr;
  }
}

// The device families, by full name or inline-image abbreviation.
std::unique_ptr<ColorSpace> DeviceSpaceNamed(const char* name) {
  if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) {
    return std::make_unique<DeviceGraySpace>();
  }
  if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) {
    return std::make_unique<DeviceRgbSpace>();
  }
  if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) {
    return std::make_unique<DeviceCmykSpace>();
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- factory

std::unique_ptr<ColorSpace> ColorSpace::CreateFromValue(const PdfValue& value) {
  return CreateFromValue(value, 0);
}

// Device names are accepted in both forms, so the array [/DeviceRGB] means the same as the name
// /DeviceRGB. IccBasedSpace::Parse hands depth + 1 back to this method for its Alternate, which is
// how a chain that leads back to itself reaches the limit below.
std::unique_ptr<ColorSpace> ColorSpace::CreateFromValue(const PdfValue& value, int depth) {
  // A nested space can name itself through a reference; without this limit
  // such a file would recurse until the stack runs out.
  if (depth > kMaxNesting) {
    ReportError(-1, "Colour spaces nested too deeply");
    return nullptr;
  }
  if (value.IsName()) {
    const char* name = value.GetName();
    if (auto space = DeviceSpaceNamed(name)) return space;
    if (!std::strcmp(name, "Pattern")) return std::make_unique<PatternSpace>();
    ReportError(-1, "Unknown colour space '%s'", name);
    return nullptr;
  }
  if (value.IsArray()) {
    const PdfArray& array = *value.GetArray();
    PdfValue family;
    array.ValueAt(0, &family);
    if (!family.IsName()) {
      ReportError(-1, "Colour space array without a family name");
      return nullptr;
    }
    const char* name = family.GetName();
    if (auto space = DeviceSpaceNamed(name)) return space;
    if (!std::strcmp(name, "CalGray")) return CalibratedGraySpace::Parse(array);
    if (!std::strcmp(name, "CalRGB")) return CalibratedRgbSpace::Parse(array);
    if (!std::strcmp(name, "Lab")) return LabSpace::Parse(array);
    if (!std::strcmp(name, "ICCBased")) return IccBasedSpace::Parse(array, depth);
    if (!std::strcmp(name, "Indexed") || !std::strcmp(name, "I")) {
      return IndexedSpace::Parse(array, depth);
    }
    if (!std::strcmp(name, "Separation")) return SeparationSpace::Parse(array, depth);
    if (!std::strcmp(name, "DeviceN")) return DeviceNSpace::Parse(array, depth);
    if (!std::strcmp(name, "Pattern")) return PatternSpace::Parse(array, depth);
    ReportError(-1, "Unknown colour space family '%s'", name);
    return nullptr;
  }
  ReportError(-1, "Colour space is a %s, not a name or an array", value.KindName());
  return nullptr;
}

// Here range is the width of the interval and not its upper end, so component i runs from low[i]
// to low[i] + range[i]. Both arrays need room for ComponentCount() values.
void ColorSpace::GetDefaultDecode(double* low, double* range, int /*maxSample*/) const {
  for (int i = 0; i < ComponentCount(); ++i) {
    low[i] = 0;
    range[i] = 1;
  }
}

// ---------------------------------------------------------------- gray

std::unique_ptr<ColorSpace> DeviceGraySpace::Clone() const {
  return std::make_unique<DeviceGraySpace>();
}

void DeviceGraySpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  *gray = ClampColorComponent(color[0]);
}

void DeviceGraySpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  rgb[0] = rgb[1] = rgb[2] = ClampColorComponent(color[0]);
}

void DeviceGraySpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  cmyk[0] = cmyk[1] = cmyk[2] = 0;
  cmyk[3] = Inverted(color[0]);
}

void DeviceGraySpace::GetInitialColor(ColorComponent* color) const { color[0] = 0; }

std::unique_ptr<CalibratedGraySpace> CalibratedGraySpace::Parse(const PdfArray& array) {
  PdfValue holder;
  const PdfDict* dict = ParameterDict(array, &holder, "CalGray");
  if (!dict) return nullptr;
  auto space = std::make_unique<CalibratedGraySpace>();
  ReadNumberArray(*dict, "WhitePoint", space->whitePoint_, 3);
  ReadNumberArray(*dict, "BlackPoint", space->blackPoint_, 3);
  PdfValue gamma;
  dict->ValueFor("Gamma", &gamma);
  // A missing or non-numeric Gamma leaves the default in place, so the result needs no test.
  ReadNumber(gamma, &space->gamma_);
  return space;
}

std::unique_ptr<ColorSpace> CalibratedGraySpace::Clone() const {
  return std::make_unique<CalibratedGraySpace>(*this);
}

void CalibratedGraySpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  *gray = ClampColorComponent(color[0]);
}

void CalibratedGraySpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  rgb[0] = rgb[1] = rgb[2] = ClampColorComponent(color[0]);
}

void CalibratedGraySpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  cmyk[0] = cmyk[1] = cmyk[2] = 0;
  cmyk[3] = Inverted(color[0]);
}

void CalibratedGraySpace::GetInitialColor(ColorComponent* color) const { color[0] = 0; }

// ---------------------------------------------------------------- RGB

std::unique_ptr<ColorSpace> DeviceRgbSpace::Clone() const {
  return std::make_unique<DeviceRgbSpace>();
}

// These weights differ slightly from those of LumaGray, which serves the calibrated RGB and Lab
// spaces. Pure green gives 0.59 here and 0.587 there, so swapping one for the other would change
// the output.
void DeviceRgbSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  *gray = RoundToClampedComponent(0.3 * color[0] + 0.59 * color[1] + 0.11 * color[2]);
}

void DeviceRgbSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  for (int i = 0; i < 3; ++i) rgb[i] = ClampColorComponent(color[i]);
}

void DeviceRgbSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  RgbToCmyk(color, cmyk);
}

void DeviceRgbSpace::GetInitialColor(ColorComponent* color) const {
  color[0] = color[1] = color[2] = 0;
}

std::unique_ptr<CalibratedRgbSpace> CalibratedRgbSpace::Parse(const PdfArray& array) {
  PdfValue holder;
  const PdfDict* dict = ParameterDict(array, &holder, "CalRGB");
  if (!dict) return nullptr;
  auto space = std::make_unique<CalibratedRgbSpace>();
  ReadNumberArray(*dict, "WhitePoint", space->whitePoint_, 3);
  ReadNumberArray(*dict, "BlackPoint", space->blackPoint_, 3);
  ReadNumberArray(*dict, "Gamma", space->gamma_, 3);
  ReadNumberArray(*dict, "Matrix", space->matrix_, 9);
  return space;
}

std::unique_ptr<ColorSpace> CalibratedRgbSpace::Clone() const {
  return std::make_unique<CalibratedRgbSpace>(*this);
}

void CalibratedRgbSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  *gray = LumaGray(color);
}

void CalibratedRgbSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  for (int i = 0; i < 3; ++i) rgb[i] = ClampColorComponent(color[i]);
}

void CalibratedRgbSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  RgbToCmyk(color, cmyk);
}

void CalibratedRgbSpace::GetInitialColor(ColorComponent* color) const {
  color[0] = color[1] = color[2] = 0;
}

// ---------------------------------------------------------------- CMYK

std::unique_ptr<ColorSpace> DeviceCmykSpace::Clone() const {
  return std::make_unique<DeviceCmykSpace>();
}

// Subtracts K and the weighted inks from white. C at 0.5 alone gives 1 - 0.3 * 0.5 = 0.85; full K
// together with other inks falls below 0 and is limited to 0.
void DeviceCmykSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  *gray = RoundToClampedComponent(65536.0 - color[3] - 0.3 * color[0] - 0.59 * color[1] -
                                  0.11 * color[2]);
}

// Interpolates between the sixteen corner colours in four dimensions. The weight of a corner is
// the product of comp[i] for the inks that are on in it and 1 - comp[i] for those that are off.
// Full cyan alone gives corner 8 the weight 1 and the others 0, so green is 0.6784 * 65536,
// truncated to 44459.
void DeviceCmykSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  // The components are used unclamped, as the blend has always done; the sums
  // stay finite in double and the result is limited before it becomes an int.
  const double comp[4] = {ColorComponentToDouble(color[0]), ColorComponentToDouble(color[1]),
                          ColorComponentToDouble(color[2]), ColorComponentToDouble(color[3])};
  double sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double weight = 1;
    for (int i = 0; i < 4; ++i) {
      // Bit 3 of corner stands for C, bit 2 for M, bit 1 for Y and bit 0 for K, which has to match
      // the row order of kCmykCorners.
      const bool set = (corner >> (3 - i)) & 1;
      weight *= set ? comp[i] : 1 - comp[i];
    }
    for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * kCmykCorners[corner][ch];
  }
  for (int ch = 0; ch < 3; ++ch) rgb[ch] = TruncateToClampedComponent(sum[ch] * 65536.0);
}

void DeviceCmykSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  for (int i = 0; i < 4; ++i) cmyk[i] = ClampColorComponent(color[i]);
}

void DeviceCmykSpace::GetInitialColor(ColorComponent* color) const {
  color[0] = color[1] = color[2] = 0;
  // Black is full K without other ink; four zeros would be white in this space.
  color[3] = kColorComponentOne;
}

// ---------------------------------------------------------------- L*a*b*

LabSpace::LabSpace() { ComputeWhiteBalance(); }

// Derives the factors that bring the white point to RGB 1, 1, 1. They are stored, so this has to
// run again after any change to whitePoint_; Parse does so once the dictionary has been read.
void LabSpace::ComputeWhiteBalance() {
  // A zero white point divides by zero here; the limits of ToRgb turn the
  // resulting infinities and NaNs into 1 and 0.
  double* k[3] = {&kR_, &kG_, &kB_};
  for (int i = 0; i < 3; ++i) {
    *k[i] = 1.0 / (kXyzToRgb[i][0] * whitePoint_[0] + kXyzToRgb[i][1] * whitePoint_[1] +
                   kXyzToRgb[i][2] * whitePoint_[2]);
  }
}

std::unique_ptr<LabSpace> LabSpace::Parse(const PdfArray& array) {
  PdfValue holder;
  const PdfDict* dict = ParameterDict(array, &holder, "Lab");
  if (!dict) return nullptr;
  auto space = std::make_unique<LabSpace>();
  ReadNumberArray(*dict, "WhitePoint", space->whitePoint_, 3);
  ReadNumberArray(*dict, "BlackPoint", space->blackPoint_, 3);
  // The current limits are loaded first, so a missing or wrongly sized Range writes the same
  // values back.
  double range[4] = {space->aMin_, space->aMax_, space->bMin_, space->bMax_};
  ReadNumberArray(*dict, "Range", range, 4);
  space->aMin_ = range[0];
  space->aMax_ = range[1];
  space->bMin_ = range[2];
  space->bMax_ = range[3];
  space->ComputeWhiteBalance();
  return space;
}

std::unique_ptr<ColorSpace> LabSpace::Clone() const { return std::make_unique<LabSpace>(*this); }

void LabSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  ColorComponent rgb[3];
  ToRgb(color, rgb);
  *gray = LumaGray(rgb);
}

// Goes from L*a*b* to XYZ, then to linear RGB, and takes the square root as the gamma curve. For
// L* 50 with a* and b* 0, t is 66 / 116 = 0.569 and f(t) about 0.184; the white balance makes that
// the linear value of each channel, and its root is about 0.43.
void LabSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  const double lStar = ColorComponentToDouble(color[0]);
  const double aStar = ColorComponentToDouble(color[1]);
  const double bStar = ColorComponentToDouble(color[2]);
  // Inverse of the CIE lightness curve: a cube from 6/29 up and a straight line below. The pieces
  // meet at L* 8, where t is (8 + 16) / 116 = 6/29.
  auto f = [](double u) {
    return u >= 6.0 / 29.0 ? u * u * u : (108.0 / 841.0) * (u - 4.0 / 29.0);
  };
  const double t = (lStar + 16) / 116;
  const double xyz[3] = {whitePoint_[0] * f(t + aStar / 500), whitePoint_[1] * f(t),
                         whitePoint_[2] * f(t - bStar / 200)};
  const double k[3] = {kR_, kG_, kB_};
  for (int i = 0; i < 3; ++i) {
    double v =
        k[i] * (kXyzToRgb[i][0] * xyz[0] + kXyzToRgb[i][1] * xyz[1] + kXyzToRgb[i][2] * xyz[2]);
    // Colours outside the RGB gamut give values below 0 or above 1. The limits must come before
    // the root and the cast, since the root of a negative number is NaN and NaN has no integer
    // value to be cast to.
    if (!(v >= 0)) v = 0;  // NaN included
    if (v > 1) v = 1;
    rgb[i] = static_cast<ColorComponent>(std::sqrt(v) * 65536.0);
  }
}

void LabSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  ColorComponent rgb[3];
  ToRgb(color, rgb);
  RgbToCmyk(rgb, cmyk);
}

void LabSpace::GetInitialColor(ColorComponent* color) const {
  color[0] = 0;
  color[1] = RangeStart(aMin_, aMax_);
  color[2] = RangeStart(bMin_, bMax_);
}

// Lab components have their own scale instead of 0..1: with a* from -100 to 100, low is -100 and
// range is 200.
void LabSpace::GetDefaultDecode(double* low, double* range, int /*maxSample*/) const {
  low[0] = 0;
  range[0] = 100;
  low[1] = aMin_;
  range[1] = aMax_ - aMin_;
  low[2] = bMin_;
  range[2] = bMax_ - bMin_;
}

// ---------------------------------------------------------------- ICC-based

IccBasedSpace::IccBasedSpace(int componentCount, std::unique_ptr<ColorSpace> alternate,
                             document::ObjectRef profile)
    : componentCount_(componentCount), alternate_(std::move(alternate)), profile_(profile) {
  for (int i = 0; i < kMaxColorComponents; ++i) {
    rangeMin_[i] = 0;
    rangeMax_[i] = 1;
  }
}

// Clones the alternate because a unique_ptr cannot be copied and each space owns its own. The
// other space's alternate_ must not be null; Parse builds no space without one.
IccBasedSpace::IccBasedSpace(const IccBasedSpace& other)
    : ColorSpace(other),
      componentCount_(other.componentCount_),
      alternate_(other.alternate_->Clone()),
      profile_(other.profile_) {
  std::memcpy(rangeMin_, other.rangeMin_, sizeof(rangeMin_));
  std::memcpy(rangeMax_, other.rangeMax_, sizeof(rangeMax_));
}

std::unique_ptr<IccBasedSpace> IccBasedSpace::Parse(const PdfArray& array, int depth) {
  document::ObjectRef profile;
  PdfValue raw;
  // The raw read keeps the reference itself for profile, while ValueAt below gives the stream it
  // leads to. A value that is not a reference leaves profile at its default.
  array.RawValueAt(1, &raw);
  if (raw.IsRef()) profile = raw.GetRef();

  PdfValue stream;
  array.ValueAt(1, &stream);
  const PdfDict* dict = stream.IsStream() ? stream.GetStream()->FetchDict() : nullptr;
  if (!dict) {
    ReportError(-1, "ICCBased colour space without a profile stream");
    return nullptr;
  }

  PdfValue countValue;
  dict->ValueFor("N", &countValue);
  if (!countValue.IsInt()) {
    ReportError(-1, "ICCBased colour space without an integer N");
    return nullptr;
  }
  int count = countValue.GetInt();
  // ComponentColor has 32 entries, so an N of 40 goes on as 32, and the Alternate is then compared
  // with 32.
  if (count > kMaxColorComponents) {
    ReportError(-1, "ICCBased colour space with %d components", count);
    count = kMaxColorComponents;  // usable only with an explicit Alternate
  }
  // A space without components would leave the colour operators and image
  // maps nothing to work on.
  if (count < 1) {
    ReportError(-1, "ICCBased colour space with %d components", count);
    return nullptr;
  }

  std::unique_ptr<ColorSpace> alternate;
  PdfValue alternateValue;
  dict->ValueFor("Alternate", &alternateValue);
  if (!alternateValue.IsNull()) {
    alternate = CreateFromValue(alternateValue, depth + 1);
    // Conversions and decode ranges go through the alternate with N
    // components; an alternate of another size would read or write past them.
    if (alternate && alternate->ComponentCount() != count) {
      ReportError(-1, "ICCBased Alternate has %d components, not %d", alternate->ComponentCount(),
                  count);
      alternate.reset();
    }
  }
  // Covers an absent Alternate, one that failed to parse and one of the wrong size. With N of 1, 3
  // or 4 the space still works, through device gray, RGB or CMYK.
  if (!alternate) alternate = DeviceSpaceFor(count);
  if (!alternate) {
    ReportError(-1, "ICCBased colour space with %d components and no usable Alternate", count);
    return nullptr;
  }

  auto space = std::make_unique<IccBasedSpace>(count, std::move(alternate), profile);
  PdfValue rangeValue;
  dict->ValueFor("Range", &rangeValue);
  // Range holds a minimum and a maximum per component, so N = 3 needs six entries and the last
  // component takes indexes 4 and 5. With another length the 0..1 set by the constructor stays.
  if (rangeValue.IsArray() && rangeValue.GetArray()->Length() == 2 * count) {
    for (int i = 0; i < count; ++i) {
      PdfValue element;
      rangeValue.GetArray()->ValueAt(2 * i, &element);
      ReadNumber(element, &space->rangeMin_[i]);
      rangeValue.GetArray()->ValueAt(2 * i + 1, &element);
      ReadNumber(element, &space->rangeMax_[i]);
    }
  }
  return space;
}

std::unique_ptr<ColorSpace> IccBasedSpace::Clone() const {
  return std::unique_ptr<ColorSpace>(new IccBasedSpace(*this));
}

// The alternate reads the same color array, which works because Parse made sure that it has
// componentCount_ components.
void IccBasedSpace::ToGray(const ColorComponent* color, ColorComponent* gray) const {
  alternate_->ToGray(color, gray);
}

void IccBasedSpace::ToRgb(const ColorComponent* color, ColorComponent* rgb) const {
  alternate_->ToRgb(color, rgb);
}

void IccBasedSpace::ToCmyk(const ColorComponent* color, ColorComponent* cmyk) const {
  alternate_->ToCmyk(color, cmyk);
}

void IccBasedSpace::GetInitialColor(ColorComponent* color) const {
  // Uses this space's own Range and not the initial colour of the alternate. With a DeviceCMYK
  // alternate and no Range, all four components start at 0 and not at full K.
  for (int i = 0; i < componentCount_; ++i) color[i] = RangeStart(rangeMin_[i], rangeMax_[i]);
}

void IccBasedSpace::GetDefaultDecode(double* low, double* range, int maxSample) const {
  // An alternate with its own scale, such as Lab, passes it on here; rangeMin_ and rangeMax_ play
  // no part.
  alternate_->GetDefaultDecode(low, range, maxSample);
}

}  // namespace morvenda::content
