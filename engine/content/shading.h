// Shadings: smooth colour transitions painted by the sh operator and by
// shading patterns. This header holds the common base with its factory and
// the three kinds whose colour is a function of position; the mesh kinds
// live in mesh_shading.h.
#pragma once

#include <memory>

#include "engine/content/color.h"
#include "engine/content/color_space.h"
#include "engine/content/pdf_function.h"
#include "engine/document/value.h"

namespace morvenda::content {

// A shading holds at most this many functions (one per colour component).
constexpr int kMaxShadingFunctions = 32;

// The colour functions of a shading: none, one function giving every
// component, or one single-output function per component.
class ShadingFunctions {
 public:
  ShadingFunctions() = default;
  ShadingFunctions(const ShadingFunctions& other);
  ShadingFunctions& operator=(const ShadingFunctions& other);

  // Reads the Function entry; false after a report when it is malformed. A
  // missing entry is an error only when required is true.
  bool Read(const document::PdfDict* dict, bool required);

  int Count() const { return count_; }
  const PdfFunc* At(int i) const { return functions_[i].get(); }
  // Evaluates every function at the inputs in[0..inputCount) and writes all
  // 32 components of color.
  void Evaluate(const double* in, int inputCount, ComponentColor* color) const;

 private:
  std::unique_ptr<PdfFunc> functions_[kMaxShadingFunctions];
  int count_ = 0;
};

// The entries every shading type shares: its colour space, the optional
// Background colour and the optional BBox in shading space.
class Shading {
 public:
  virtual ~Shading();

  // A new shading from a resolved shading value (a dictionary, or a stream
  // for every type; mesh types only as streams). Null after a report when the
  // value is malformed; null without a report when it is neither.
  static std::unique_ptr<Shading> CreateFromValue(const document::PdfValue& value);

  // A new, independent deep copy.
  virtual std::unique_ptr<Shading> Clone() const = 0;

  // Reads ColorSpace, Background and BBox; false (reported) when the colour
  // space cannot be built.
  bool ReadCommon(const document::PdfDict* dict);

  int ShadingType() const { return shadingType_; }
  ColorSpace* GetColorSpace() const { return colorSpace_.get(); }
  bool HasBackground() const { return hasBackground_; }
  const ComponentColor& Background() const { return background_; }
  bool HasBBox() const { return hasBBox_; }
  double BBoxXMin() const { return bbox_[0]; }
  double BBoxYMin() const { return bbox_[1]; }
  double BBoxXMax() const { return bbox_[2]; }
  double BBoxYMax() const { return bbox_[3]; }

 protected:
  explicit Shading(int shadingType) : shadingType_(shadingType) {}
  Shading(const Shading& other);
  Shading& operator=(const Shading&) = delete;

 private:
  int shadingType_;
  std::unique_ptr<ColorSpace> colorSpace_;
  ComponentColor background_;
  bool hasBackground_ = false;
  double bbox_[4] = {};
  bool hasBBox_ = false;
};

// Type 1: colour as a function of (x, y) over a Domain rectangle, mapped to
// shading space by Matrix.
class FunctionShading : public Shading {
 public:
  static std::unique_ptr<FunctionShading> Parse(const document::PdfDict* dict);

  std::unique_ptr<Shading> Clone() const override;
  void GetColor(double x, double y, ComponentColor* color) const;

  double DomainX0() const { return domain_[0]; }
  double DomainY0() const { return domain_[1]; }
  double DomainX1() const { return domain_[2]; }
  double DomainY1() const { return domain_[3]; }
  // Six numbers a, b, c, d, e, f.
  const double* Matrix() const { return matrix_; }
  const ShadingFunctions& Functions() const { return functions_; }

 private:
  FunctionShading() : Shading(1) {}
  FunctionShading(const FunctionShading&) = default;

  double domain_[4] = {0, 0, 1, 1};  // x0, y0, x1, y1
  double matrix_[6] = {1, 0, 0, 1, 0, 0};
  ShadingFunctions functions_;
};

// Type 2: colour along the axis from (x0, y0) to (x1, y1), constant across it.
class AxialShading : public Shading {
 public:
  static std::unique_ptr<AxialShading> Parse(const document::PdfDict* dict);

  std::unique_ptr<Shading> Clone() const override;
  void GetColor(double t, ComponentColor* color) const;

  double X0() const { return coords_[0]; }
  double Y0() const { return coords_[1]; }
  double X1() const { return coords_[2]; }
  double Y1() const { return coords_[3]; }
  double T0() const { return t0_; }
  double T1() const { return t1_; }
  bool ExtendStart() const { return extend_[0]; }
  bool ExtendEnd() const { return extend_[1]; }
  const ShadingFunctions& Functions() const { return functions_; }

 private:
  AxialShading() : Shading(2) {}
  AxialShading(const AxialShading&) = default;

  double coords_[4] = {};
  double t0_ = 0.0;
  double t1_ = 1.0;
  bool extend_[2] = {false, false};
  ShadingFunctions functions_;
};

// Type 3: colour over the circles blended from (x0, y0, r0) to (x1, y1, r1).
class RadialShading : public Shading {
 public:
  static std::unique_ptr<RadialShading> Parse(const document::PdfDict* dict);

  std::unique_ptr<Shading> Clone() const override;
  void GetColor(double t, ComponentColor* color) const;

  double X0() const { return coords_[0]; }
  double Y0() const { return coords_[1]; }
  double R0() const { return coords_[2]; }
  double X1() const { return coords_[3]; }
  double Y1() const { return coords_[4]; }
  double R1() const { return coords_[5]; }
  double T0() const { return t0_; }
  double T1() const { return t1_; }
  bool ExtendStart() const { return extend_[0]; }
  bool ExtendEnd() const { return extend_[1]; }
  const ShadingFunctions& Functions() const { return functions_; }

 private:
  RadialShading() : Shading(3) {}
  RadialShading(const RadialShading&) = default;

  double coords_[6] = {};
  double t0_ = 0.0;
  double t1_ = 1.0;
  bool extend_[2] = {false, false};
  ShadingFunctions functions_;
};

}  // namespace morvenda::content
