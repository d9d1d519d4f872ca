/*
 * Builds shadings of types 1 to 3 from their dictionaries and hands types 4 to 7 to the mesh
 * classes. CreateFromValue picks the kind by ShadingType; Parse then reads the geometry, the
 * functions and, through ReadCommon, the shared entries, and gives null as soon as a needed one
 * fails, so a half-read object never reaches the caller. Colours are computed on demand by
 * GetColor, which passes a position or parameter through the shading's functions. Copies clone the
 * functions and the colour space.
 */
#include "engine/content/shading.h"

#include "engine/content/mesh_shading.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

using document::PdfDict;
using document::PdfValue;
using document::ReportError;

// --- functions ---

ShadingFunctions::ShadingFunctions(const ShadingFunctions& other) { *this = other; }

ShadingFunctions& ShadingFunctions::operator=(const ShadingFunctions& other) {
  if (this == &other) return *this;
  for (int i = 0; i < kMaxShadingFunctions; ++i) {
    // Slots past the other's count are emptied too: when one function replaces three, slots 1 and
    // 2 become null.
    functions_[i] = i < other.count_ ? other.functions_[i]->Clone() : nullptr;
  }
  count_ = other.count_;
  return *this;
}

bool ShadingFunctions::Read(const PdfDict* dict, bool required) {
  PdfValue value;
  dict->ValueFor("Function", &value);
  if (value.IsNull()) {
    if (!required) return true;
    ReportError(-1, "shading has no Function");
    return false;
  }
  if (value.IsArray()) {
    const int length = value.ArrayLength();
    if (length > kMaxShadingFunctions) {
      ReportError(-1, "shading has more than %d functions", kMaxShadingFunctions);
      return false;
    }
    PdfValue element;
    for (int i = 0; i < length; ++i) {
      value.GetArray()->ValueAt(i, &element);
      functions_[i] = PdfFunc::CreateFromValue(element);
      if (functions_[i] == nullptr) {
        ReportError(-1, "shading function %d is invalid", i);
        return false;
      }
      // The count grows only after a function is built. On a new object a failure at element 2
      // leaves it at 2, so Evaluate and the copy meet only filled slots.
      count_ = i + 1;
    }
    return true;
  }
  functions_[0] = PdfFunc::CreateFromValue(value);
  if (functions_[0] == nullptr) {
    ReportError(-1, "shading function is invalid");
    return false;
  }
  count_ = 1;
  return true;
}

void ShadingFunctions::Evaluate(const double* in, int inputCount, ComponentColor* color) const {
  // A function may declare more inputs than the shading has; the extra ones
  // read as 0 instead of past the caller's numbers.
  double inputs[kMaxFunctionInputs] = {};
  for (int i = 0; i < inputCount && i < kMaxFunctionInputs; ++i) inputs[i] = in[i];
  // Each function writes up to 32 outputs from its own slot on; the spare
  // room keeps the last ones inside the buffer.
  double out[kMaxShadingFunctions + kMaxFunctionOutputs] = {};
  // Order matters: a single function with three outputs fills slots 0 to 2, but in an array a
  // second output of function 0 is overwritten by function 1.
  for (int i = 0; i < count_; ++i) functions_[i]->Evaluate(inputs, out + i);
  // Slots no function wrote hold 0.0, so the spare components are set as well.
  for (int i = 0; i < kMaxColorComponents; ++i) color->c[i] = DoubleToColorComponent(out[i]);
}

namespace {

// Reads the numbers of an array of exactly count elements; false when the
// value is something else or holds a non-number.
bool ReadNumbers(const PdfDict* dict, const char* key, int count, double* out) {
  PdfValue value;
  dict->ValueFor(key, &value);
  return ReadNumberArray(value, count, out);
}

}  // namespace

// --- common entries ---

Shading::~Shading() = default;

// Written by hand because the colour space sits in a unique_ptr and has to be cloned. A field
// added to the class must be added here too, or copies lose it.
Shading::Shading(const Shading& other)
    : shadingType_(other.shadingType_),
      colorSpace_(other.colorSpace_ ? other.colorSpace_->Clone() : nullptr),
      background_(other.background_),
      hasBackground_(other.hasBackground_),
      hasBBox_(other.hasBBox_) {
  for (int i = 0; i < 4; ++i) bbox_[i] = other.bbox_[i];
}

std::unique_ptr<Shading> Shading::CreateFromValue(const PdfValue& value) {
  const PdfDict* dict = nullptr;
  if (value.IsDict()) {
    dict = value.GetDict();
  } else if (value.IsStream()) {
    dict = value.GetStream()->FetchDict();
  }
  if (dict == nullptr) return nullptr;

  PdfValue type;
  dict->ValueFor("ShadingType", &type);
  if (!type.IsInt()) {
    ReportError(-1, "shading has no integer ShadingType");
    return nullptr;
  }
  const int shadingType = type.GetInt();
  switch (shadingType) {
    case 1:
      return FunctionShading::Parse(dict);
    case 2:
      return AxialShading::Parse(dict);
    case 3:
      return RadialShading::Parse(dict);
    case 4:
    case 5:
    case 6:
    case 7:
      if (!value.IsStream()) {
        ReportError(-1, "mesh shading of type %d is not a stream", shadingType);
        return nullptr;
      }
      if (shadingType <= 5) {
        return TriangleMeshShading::Parse(shadingType, dict, value.GetStream());
      }
      return PatchMeshShading::Parse(shadingType, dict, value.GetStream());
    default:
      ReportError(-1, "unknown shading type %d", shadingType);
      return nullptr;
  }
}

bool Shading::ReadCommon(const PdfDict* dict) {
  PdfValue value;
  dict->ValueFor("ColorSpace", &value);
  colorSpace_ = ColorSpace::CreateFromValue(value);
  if (colorSpace_ == nullptr) {
    ReportError(-1, "shading has no usable colour space");
    return false;
  }
  // A shading paints colours of its space; a pattern space has none.
  if (colorSpace_->GetKind() == ColorSpaceKind::Pattern) {
    ReportError(-1, "shading colour space is a pattern space");
    // Dropped so that GetColorSpace gives null after this failure, as it does when no space could
    // be built.
    colorSpace_.reset();
    return false;
  }

  background_ = ComponentColor{};
  hasBackground_ = false;
  dict->ValueFor("Background", &value);
  if (value.IsArray()) {
    double numbers[kMaxColorComponents];
    const int count = colorSpace_->ComponentCount();
    // Background and BBox are optional: a bad one is reported and left out, and the shading stays
    // usable. In a space of three components a Background of four numbers is dropped this way.
    if (count <= kMaxColorComponents && ReadNumberArray(value, count, numbers)) {
      for (int i = 0; i < count; ++i) background_.c[i] = DoubleToColorComponent(numbers[i]);
      hasBackground_ = true;
    } else {
      ReportError(-1, "shading Background does not fit its colour space");
    }
  }

  hasBBox_ = false;
  dict->ValueFor("BBox", &value);
  if (value.IsArray()) {
    if (ReadNumberArray(value, 4, bbox_)) {
      hasBBox_ = true;
    } else {
      // The failed read was given bbox_ itself, so whatever it stored there is wiped.
      for (double& v : bbox_) v = 0.0;
      ReportError(-1, "shading BBox is not four numbers");
    }
  }
  return true;
}

// --- type 1 ---

std::unique_ptr<FunctionShading> FunctionShading::Parse(const PdfDict* dict) {
  std::unique_ptr<FunctionShading> shading(new FunctionShading());
  // Read into a local array, so that a missing or malformed Domain leaves the default unit square
  // whole.
  double domain[4];
  if (ReadNumbers(dict, "Domain", 4, domain)) {
    // Stored as x0 x1 y0 y1 in the file.
    shading->domain_[0] = domain[0];
    // The members keep x0 y0 x1 y1, so the middle two change places: 0 2 5 9 in the file becomes 0
    // 5 2 9.
    shading->domain_[2] = domain[1];
    shading->domain_[1] = domain[2];
    shading->domain_[3] = domain[3];
  }
  double matrix[6];
  if (ReadNumbers(dict, "Matrix", 6, matrix)) {
    for (int i = 0; i < 6; ++i) shading->matrix_[i] = matrix[i];
  }
  if (!shading->functions_.Read(dict, true)) return nullptr;
  if (!shading->ReadCommon(dict)) return nullptr;
  return shading;
}

std::unique_ptr<Shading> FunctionShading::Clone() const {
  // The copy constructor is private, which std::make_unique could not reach; hence the plain new.
  return std::unique_ptr<Shading>(new FunctionShading(*this));
}

void FunctionShading::GetColor(double x, double y, ComponentColor* color) const {
  const double in[2] = {x, y};
  functions_.Evaluate(in, 2, color);
}

// --- types 2 and 3 ---

namespace {

// Domain and Extend, the entries axial and radial shadings share.
void ReadDomainAndExtend(const PdfDict* dict, double* t0, double* t1, bool* extend) {
  double domain[2];
  if (ReadNumbers(dict, "Domain", 2, domain)) {
    *t0 = domain[0];
    *t1 = domain[1];
  }
  PdfValue value;
  dict->ValueFor("Extend", &value);
  if (value.IsArray() && value.ArrayLength() == 2) {
    PdfValue element;
    for (int i = 0; i < 2; ++i) {
      value.GetArray()->ValueAt(i, &element);
      // Anything but a true boolean counts as not extended. An array of another length leaves both
      // flags as the caller set them.
      extend[i] = element.IsBool() && element.GetBool();
    }
  }
}

}  // namespace

std::unique_ptr<AxialShading> AxialShading::Parse(const PdfDict* dict) {
  std::unique_ptr<AxialShading> shading(new AxialShading());
  // Coords have no default, so the shading fails without them. They can be read straight into the
  // member because the object is discarded on failure.
  if (!ReadNumbers(dict, "Coords", 4, shading->coords_)) {
    ReportError(-1, "axial shading Coords are not four numbers");
    return nullptr;
  }
  ReadDomainAndExtend(dict, &shading->t0_, &shading->t1_, shading->extend_);
  if (!shading->functions_.Read(dict, true)) return nullptr;
  if (!shading->ReadCommon(dict)) return nullptr;
  return shading;
}

std::unique_ptr<Shading> AxialShading::Clone() const {
  return std::unique_ptr<Shading>(new AxialShading(*this));
}

// The parameter is passed on as it is; holding it to the range T0 to T1 is left to the caller.
void AxialShading::GetColor(double t, ComponentColor* color) const {
  functions_.Evaluate(&t, 1, color);
}

std::unique_ptr<RadialShading> RadialShading::Parse(const PdfDict* dict) {
  std::unique_ptr<RadialShading> shading(new RadialShading());
  if (!ReadNumbers(dict, "Coords", 6, shading->coords_)) {
    ReportError(-1, "radial shading Coords are not six numbers");
    return nullptr;
  }
  ReadDomainAndExtend(dict, &shading->t0_, &shading->t1_, shading->extend_);
  if (!shading->functions_.Read(dict, true)) return nullptr;
  if (!shading->ReadCommon(dict)) return nullptr;
  return shading;
}

std::unique_ptr<Shading> RadialShading::Clone() const {
  return std::unique_ptr<Shading>(new RadialShading(*this));
}

void RadialShading::GetColor(double t, ComponentColor* color) const {
  functions_.Evaluate(&t, 1, color);
}

}  // namespace morvenda::content
