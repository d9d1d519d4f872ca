// The operators that change the graphics state without painting: save and
// restore, the matrix, line parameters, extended graphics states and colour.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/content/color_space.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_state.h"
#include "engine/content/number_conversion.h"
#include "engine/content/pattern.h"
#include "engine/content/pdf_function.h"
#include "engine/content/special_color_spaces.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// The space under a pattern space's colour (uncoloured patterns), or null.
const ColorSpace* UnderlyingSpaceOf(const ColorSpace* space) {
  // The cast gives null both for a null space and for a space of another class, so callers need no
  // check of their own.
  const auto* pattern = dynamic_cast<const PatternSpace*>(space);
  return pattern != nullptr ? pattern->Underlying() : nullptr;
}

bool IsPatternSpace(const ColorSpace* space) {
  return space != nullptr && space->GetKind() == ColorSpaceKind::Pattern;
}

// Operand as a colour component; names (allowed among scn operands) count as 0.
ColorComponent OperandComponent(const PdfValue& operand) {
  return operand.IsNumber() ? DoubleToColorComponent(operand.GetNumber()) : 0;
}

}  // namespace

// Call this after the state has been changed: the device is handed the state, not the new space,
// and would otherwise be told of the old one. The same holds for ApplyColorChange.
void ContentInterpreter::ApplyColorSpaceChange(bool stroke) {
  if (stroke) {
    device_->ApplyStrokeColorSpace(state_);
  } else {
    device_->ApplyFillColorSpace(state_);
  }
}

void ContentInterpreter::ApplyColorChange(bool stroke) {
  if (stroke) {
    device_->ApplyStrokeColor(state_);
  } else {
    device_->ApplyFillColor(state_);
  }
}

// --- save, restore, matrix, line parameters ---

void ContentInterpreter::ExecuteSaveGraphicsState(PdfValue*, int) { PushGraphicsState(); }

void ContentInterpreter::ExecuteRestoreGraphicsState(PdfValue*, int) {
  // While a stream is being run, a Q may undo only saves above that run's floors, whether ignored
  // or real ones. Without the test a form with a stray Q would pop its caller's state. With a save
  // floor of 3 and one q the depth is 4 and a Q passes; a second Q finds 3 <= 3 and is refused.
  // With an empty runStack_ there is no floor to compare with, and PopGraphicsState decides alone.
  if (!runStack_.empty() && ignoredSaves_ <= runIgnoredFloor_ && saveDepth_ <= runSaveFloor_) {
    ReportError(CurrentStreamPosition(), "'Q' without a matching 'q' in this stream; ignored");
    return;
  }
  PopGraphicsState();
}

void ContentInterpreter::ExecuteConcatenateMatrix(PdfValue* operands, int) {
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = operands[i].GetNumber();
  state_->ComposeMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  // Glyph shapes depend on the current matrix too, so the next BeginShowing has to call ApplyFont
  // again.
  textStateChanged_ = true;
  device_->ApplyMatrixChange(state_, m);
}

// A bad element does not keep the earlier dash: it empties the vector, and the operator goes on to
// set the state and inform the device. [3 (x) 2] 0 d therefore ends as a solid line, just like []
// 0 d.
void ContentInterpreter::ExecuteLineDashPattern(PdfValue* operands, int) {
  const PdfValue& array = operands[0];
  int length = array.ArrayLength();
  std::vector<double> dash;
  dash.reserve(static_cast<size_t>(length));
  bool numeric = true;
  for (int i = 0; i < length; ++i) {
    PdfValue element;
    array.GetArray()->ValueAt(i, &element);
    if (!element.IsNumber()) {
      numeric = false;
      break;
    }
    dash.push_back(element.GetNumber());
  }
  if (!numeric) {
    ReportError(CurrentStreamPosition(), "dash array element is not a number; line drawn solid");
    dash.clear();
  }
  double phase = operands[1].GetNumber();
  // data() of an empty vector need not be null, so null is passed explicitly to mean no dash.
  if (!state_->SetLineDash(dash.empty() ? nullptr : dash.data(), static_cast<int>(dash.size()),
                           phase)) {
    ReportError(CurrentStreamPosition(),
                "dash array with negative or only zero lengths; line "
                "drawn solid");
  }
  device_->ApplyLineDash(state_);
}

void ContentInterpreter::ExecuteFlatnessTolerance(PdfValue* operands, int) {
  // Flatness is stored as an integer. The conversion clamps, because casting a double outside the
  // integer range is undefined in C++.
  state_->flatness = ClampToInt32(operands[0].GetNumber());
  device_->ApplyFlatness(state_);
}

void ContentInterpreter::ExecuteLineJoinStyle(PdfValue* operands, int) {
  state_->lineJoin = operands[0].GetInt();
  device_->ApplyLineJoin(state_);
}

void ContentInterpreter::ExecuteLineCapStyle(PdfValue* operands, int) {
  state_->lineCap = operands[0].GetInt();
  device_->ApplyLineCap(state_);
}

void ContentInterpreter::ExecuteMiterLimit(PdfValue* operands, int) {
  state_->miterLimit = operands[0].GetNumber();
  device_->ApplyMiterLimit(state_);
}

void ContentInterpreter::ExecuteLineWidth(PdfValue* operands, int) {
  state_->lineWidth = operands[0].GetNumber();
  device_->ApplyLineWidth(state_);
}

// --- extended graphics state ---

void ContentInterpreter::ExecuteExtendedGraphicsState(PdfValue* operands, int) {
  PdfValue dictValue;
  if (!scope_->FindGraphicsStateDict(operands[0].GetName(), &dictValue, CurrentStreamPosition())) {
    return;
  }
  if (!dictValue.IsDict()) {
    ReportError(CurrentStreamPosition(), "graphics state '%s' is not a dictionary (%s)",
                operands[0].GetName(), dictValue.KindName());
    return;
  }
  if (trace_) {
    std::printf("gs ");
    dictValue.Dump(stdout);
    std::printf("\n");
    std::fflush(stdout);
  }
  const PdfDict* dict = dictValue.GetDict();
  // One value object serves the lookups below: ValueFor fills it and returns it for the type test,
  // so each entry must be used before the next lookup overwrites it. A number or boolean entry of
  // another type fails its test and leaves that parameter as it was.
  PdfValue value;

  if (!dict->ValueFor("BM", &value)->IsNull()) {
    BlendMode mode;
    // mode has no value until the lookup succeeds, so it is read in this branch alone; otherwise
    // the current blend mode stays.
    if (GraphicsState::LookUpBlendMode(value, &mode)) {
      state_->blendMode = mode;
      device_->ApplyBlendMode(state_);
    } else {
      ReportError(CurrentStreamPosition(), "invalid blend mode in graphics state");
    }
  }
  if (dict->ValueFor("ca", &value)->IsNumber()) {
    state_->SetFillOpacity(value.GetNumber());
    device_->ApplyFillOpacity(state_);
  }
  if (dict->ValueFor("CA", &value)->IsNumber()) {
    state_->SetStrokeOpacity(value.GetNumber());
    device_->ApplyStrokeOpacity(state_);
  }
  // OP governs both overprint flags unless op is present, which is why op is read first and
  // remembered. OP true with op false gives stroke true and fill false; OP true alone gives true
  // for both.
  bool fillOverprintGiven = false;
  if (dict->ValueFor("op", &value)->IsBool()) {
    state_->fillOverprint = value.GetBool();
    device_->ApplyFillOverprint(state_);
    fillOverprintGiven = true;
  }
  if (dict->ValueFor("OP", &value)->IsBool()) {
    state_->strokeOverprint = value.GetBool();
    device_->ApplyStrokeOverprint(state_);
    if (!fillOverprintGiven) {
      state_->fillOverprint = value.GetBool();
      device_->ApplyFillOverprint(state_);
    }
  }
  if (dict->ValueFor("SA", &value)->IsBool()) {
    state_->strokeAdjust = value.GetBool();
    device_->ApplyStrokeAdjust(state_);
  }
  // TR2 takes precedence over TR. With neither key the value ends up null, and
  // ReadTransferFunctions returns without touching the state.
  if (dict->ValueFor("TR2", &value)->IsNull()) dict->ValueFor("TR", &value);
  ReadTransferFunctions(value);
  if (!dict->ValueFor("SMask", &value)->IsNull()) ReadSoftMask(value);
  // Line width, dash, font, rendering intent, halftone and flatness entries
  // are not read, so that a document keeps converting to the pictures it has
  // always given; the operators w, d, Tf, ri and i set those values from the
  // content itself.
}

namespace {

// A transfer function from the graphics state: one input and one output, so
// that no device ever evaluates a function of the wrong shape. The name
// Identity gives no function (nothing to apply). False after a report.
bool ReadOneTransferFunction(const PdfValue& value, std::unique_ptr<PdfFunc>* out,
                             int64_t position) {
  // Cleared up front, so that a failure leaves the caller with null just as Identity does.
  // ReadSoftMask relies on this when it carries on after a failure.
  out->reset();
  if (value.IsName("Identity")) return true;
  std::unique_ptr<PdfFunc> function = PdfFunc::CreateFromValue(value);
  if (function == nullptr) return false;  // the factory reported it
  // A function of one input and four outputs, such as a tint transform into CMYK, is valid in
  // itself but refused here; it is destroyed on return and *out stays null.
  if (function->InputCount() != 1 || function->OutputCount() != 1) {
    ReportError(position, "transfer function must have one input and one output");
    return false;
  }
  *out = std::move(function);
  return true;
}

}  // namespace

// A null value and the name Default are not the same: null means that the dictionary had no entry
// and keeps the current functions, whereas Default and Identity remove them. Otherwise the value
// is either one function or an array of exactly kTransferFunctionCount of them. The state is
// written after the whole value has parsed, so the device is not told of a half-read set.
void ContentInterpreter::ReadTransferFunctions(const PdfValue& value) {
  if (value.IsNull()) return;
  if (value.IsName("Default") || value.IsName("Identity")) {
    state_->SetTransferFunctions({});
    device_->ApplyTransferFunctions(state_);
    return;
  }
  const int64_t position = CurrentStreamPosition();
  std::array<std::unique_ptr<PdfFunc>, GraphicsState::kTransferFunctionCount> functions;
  if (value.IsArray() && value.ArrayLength() == GraphicsState::kTransferFunctionCount) {
    PdfValue element;
    for (int i = 0; i < GraphicsState::kTransferFunctionCount; ++i) {
      value.GetArray()->ValueAt(i, &element);
      // One that does not parse leaves all four as they were.
      if (!ReadOneTransferFunction(element, &functions[i], position)) return;
    }
  } else if (value.IsDict() || value.IsStream() || value.IsName()) {
    // A single function fills slot 0 and the other slots stay null. A name that gets this far is
    // neither Default nor Identity and is left to the function factory to judge.
    if (!ReadOneTransferFunction(value, &functions[0], position)) return;
  } else {
    ReportError(position, "invalid transfer function in graphics state (%s)", value.KindName());
    return;
  }
  state_->SetTransferFunctions(std::move(functions));
  device_->ApplyTransferFunctions(state_);
}

namespace {

// Runs a soft mask's group form as a soft-mask group, which the device turns
// into the current soft mask. identity names the form's object, so that a
// mask whose content applies the same mask again is refused at once.
void RenderSoftMask(ContentInterpreter* interpreter, const PdfValue& group,
                    document::ObjectRef identity, bool alpha, ColorSpace* blendingSpace,
                    bool isolated, bool knockout, PdfFunc* transfer,
                    const ComponentColor& backdrop) {
  const int64_t position = interpreter->CurrentStreamPosition();
  // ReadSoftMask has already checked that the group is a stream whose dictionary has a Group
  // entry, so neither step is tested again.
  PdfDict* dict = group.GetStream()->FetchDict();
  ContentInterpreter::FormGeometry geometry;
  if (!ContentInterpreter::ReadFormGeometry(dict, position, "soft mask form", &geometry)) return;
  const PdfValue& resources = geometry.resources;
  const double* box = geometry.box;
  const double* matrix = geometry.matrix;
  // Resources that are missing or not a dictionary are passed as null. The blending space,
  // transfer function and backdrop are borrowed from ReadSoftMask's frame and are gone once it
  // returns.
  interpreter->RunForm(group, resources.IsDict() ? resources.GetDict() : nullptr, matrix, box, true,
                       true, blendingSpace, isolated, knockout, alpha, transfer, &backdrop,
                       identity);
}

}  // namespace

// The name None removes the mask, a dictionary has its G form run through RenderSoftMask, and a
// value of another type is reported and changes nothing. Unusable S, TR, BC or CS entries fall
// back to defaults and the mask is still made; without a group form there is nothing to render and
// the mask is skipped.
void ContentInterpreter::ReadSoftMask(const PdfValue& value) {
  const int64_t position = CurrentStreamPosition();
  if (value.IsName("None")) {
    device_->RemoveSoftMask(state_);
    return;
  }
  if (!value.IsDict()) {
    ReportError(position, "invalid soft mask in graphics state (%s)", value.KindName());
    return;
  }
  const PdfDict* dict = value.GetDict();
  PdfValue entry;
  // An S that is missing or has another value counts as not alpha.
  const bool alpha = dict->ValueFor("S", &entry)->IsName("Alpha");

  std::unique_ptr<PdfFunc> transfer;
  // An absent TR and one that fails both leave transfer null, so the mask is rendered without a
  // transfer function.
  if (!dict->ValueFor("TR", &entry)->IsNull() &&
      !ReadOneTransferFunction(entry, &transfer, position)) {
    ReportError(position, "soft mask transfer function dropped");
  }

  ComponentColor backdrop;
  bool backdropGiven = false;
  if (dict->ValueFor("BC", &entry)->IsArray()) {
    backdropGiven = true;
    // An array longer than the colour buffer is cut, not written past its end, and an element that
    // is not a number counts as 0.
    const int count = std::min(entry.ArrayLength(), kMaxColorComponents);
    PdfValue element;
    for (int i = 0; i < count; ++i) {
      entry.GetArray()->ValueAt(i, &element);
      backdrop.c[i] = element.IsNumber() ? DoubleToColorComponent(element.GetNumber()) : 0;
    }
  }

  PdfValue groupRef, group, groupDict;
  // G is fetched twice: the raw value keeps the reference, which serves as the form's identity
  // against a mask that applies itself, and the resolved value gives the stream to run.
  dict->RawValueFor("G", &groupRef);
  dict->ValueFor("G", &group);
  PdfDict* formDict = group.IsStream() ? group.GetStream()->FetchDict() : nullptr;
  if (formDict == nullptr || !formDict->ValueFor("Group", &groupDict)->IsDict()) {
    ReportError(position, "soft mask without a group form; skipped");
    return;
  }
  std::unique_ptr<ColorSpace> blendingSpace;
  if (!groupDict.GetDict()->ValueFor("CS", &entry)->IsNull()) {
    blendingSpace = ColorSpace::CreateFromValue(entry);
  }
  // ValueFor fills entry before GetBool reads it, so the two sides of the && must keep this order.
  // A missing or non-boolean entry counts as false, here and for K.
  const bool isolated = groupDict.GetDict()->ValueFor("I", &entry)->IsBool() && entry.GetBool();
  const bool knockout = groupDict.GetDict()->ValueFor("K", &entry)->IsBool() && entry.GetBool();
  // Zeros are not a fitting default for every space: in DeviceCMYK the initial colour is 0 0 0 1,
  // which is black, while four zeros are white.
  if (!backdropGiven && blendingSpace != nullptr) blendingSpace->GetInitialColor(backdrop.c);

  RenderSoftMask(this, group, groupRef.IsRef() ? groupRef.GetRef() : document::ObjectRef{}, alpha,
                 blendingSpace.get(), isolated, knockout, transfer.get(), backdrop);
}

// --- device colours ---

void ContentInterpreter::SetDeviceColor(bool stroke, int components, const PdfValue* operands) {
  std::unique_ptr<ColorSpace> space;
  if (components == 1) {
    space = std::make_unique<DeviceGraySpace>();
  } else if (components == 3) {
    space = std::make_unique<DeviceRgbSpace>();
  } else {
    space = std::make_unique<DeviceCmykSpace>();
  }
  ComponentColor color;
  for (int i = 0; i < components; ++i) color.c[i] = OperandComponent(operands[i]);
  if (stroke) {
    state_->SetStrokePattern(nullptr);
    state_->SetStrokeColorSpace(std::move(space));
  } else {
    state_->SetFillPattern(nullptr);
    state_->SetFillColorSpace(std::move(space));
  }
  ApplyColorSpaceChange(stroke);
  (stroke ? state_->strokeColor : state_->fillColor) = color;
  ApplyColorChange(stroke);
}

void ContentInterpreter::ExecuteFillGray(PdfValue* operands, int) {
  SetDeviceColor(false, 1, operands);
}
void ContentInterpreter::ExecuteStrokeGray(PdfValue* operands, int) {
  SetDeviceColor(true, 1, operands);
}
void ContentInterpreter::ExecuteFillRgb(PdfValue* operands, int) {
  SetDeviceColor(false, 3, operands);
}
void ContentInterpreter::ExecuteStrokeRgb(PdfValue* operands, int) {
  SetDeviceColor(true, 3, operands);
}
void ContentInterpreter::ExecuteFillCmyk(PdfValue* operands, int) {
  SetDeviceColor(false, 4, operands);
}
void ContentInterpreter::ExecuteStrokeCmyk(PdfValue* operands, int) {
  SetDeviceColor(true, 4, operands);
}

// --- colour spaces and colours ---

void ContentInterpreter::SetColorSpace(bool stroke, const PdfValue& name) {
  if (stroke) {
    state_->SetStrokePattern(nullptr);
  } else {
    state_->SetFillPattern(nullptr);
  }
  PdfValue value;
  // The resources are asked first; a name they do not resolve is tried as a colour space itself,
  // which lets DeviceRGB or Pattern work without a resource entry.
  scope_->FindColorSpace(name.GetName(), &value);
  if (value.IsNull()) name.Clone(&value);
  std::unique_ptr<ColorSpace> space = ColorSpace::CreateFromValue(value);
  if (space == nullptr) {
    ReportError(CurrentStreamPosition(), "bad colour space '%s'", name.GetName());
    return;
  }
  ComponentColor color;  // all zero: a pattern space writes no component
  // Must come before the moves below, which leave space empty.
  space->GetInitialColor(color.c);
  if (stroke) {
    state_->SetStrokeColorSpace(std::move(space));
  } else {
    state_->SetFillColorSpace(std::move(space));
  }
  ApplyColorSpaceChange(stroke);
  (stroke ? state_->strokeColor : state_->fillColor) = color;
  ApplyColorChange(stroke);
}

void ContentInterpreter::ExecuteFillColorSpace(PdfValue* operands, int) {
  SetColorSpace(false, operands[0]);
}
void ContentInterpreter::ExecuteStrokeColorSpace(PdfValue* operands, int) {
  SetColorSpace(true, operands[0]);
}

// Sets a colour in the current space, for sc and SC and for scn and SCN outside pattern spaces.
// The count must equal the number of components, which also bounds the loop: 0.5 sc in a DeviceRGB
// space is reported as 1 operand for 3 components, and the colour stays as it was.
void ContentInterpreter::SetColor(bool stroke, const PdfValue* operands, int count) {
  const ColorSpace* space = stroke ? state_->StrokeColorSpace() : state_->FillColorSpace();
  if (count != space->ComponentCount()) {
    ReportError(CurrentStreamPosition(), "%d colour operands for a space of %d components", count,
                space->ComponentCount());
    return;
  }
  ComponentColor color;
  for (int i = 0; i < count; ++i) color.c[i] = OperandComponent(operands[i]);
  if (stroke) {
    state_->SetStrokePattern(nullptr);
  } else {
    state_->SetFillPattern(nullptr);
  }
  (stroke ? state_->strokeColor : state_->fillColor) = color;
  ApplyColorChange(stroke);
}

void ContentInterpreter::ExecuteFillColor(PdfValue* operands, int count) {
  SetColor(false, operands, count);
}
void ContentInterpreter::ExecuteStrokeColor(PdfValue* operands, int count) {
  SetColor(true, operands, count);
}

// In a pattern space the last operand names the pattern, and numbers before it colour an
// uncoloured one. With DeviceRGB underneath, 0.2 0.4 0.6 /P1 scn has count 4 = 3 + 1: the three
// numbers go into the colour, then P1 is looked up. With the name alone the stored colour is not
// touched.
void ContentInterpreter::SetColorOrPattern(bool stroke, const PdfValue* operands, int count) {
  const ColorSpace* space = stroke ? state_->StrokeColorSpace() : state_->FillColorSpace();
  if (!IsPatternSpace(space)) {
    SetColor(stroke, operands, count);
    return;
  }
  if (count == 0) return;
  if (count > 1) {
    const ColorSpace* under = UnderlyingSpaceOf(space);
    if (under == nullptr || count != under->ComponentCount() + 1) {
      ReportError(CurrentStreamPosition(), "%d operands for this pattern colour", count);
      return;
    }
    ComponentColor color;
    for (int i = 0; i < count - 1; ++i) color.c[i] = OperandComponent(operands[i]);
    (stroke ? state_->strokeColor : state_->fillColor) = color;
    ApplyColorChange(stroke);
  }
  const PdfValue& last = operands[count - 1];
  if (!last.IsName()) return;
  std::unique_ptr<Pattern> pattern = scope_->FindPattern(last.GetName(), CurrentStreamPosition());
  // A pattern that cannot be had leaves the previous one in place.
  if (pattern == nullptr) return;
  // The state owns the pattern from here on. No device call announces it; painting code takes it
  // from the state, as ShowCodeString does with FillPattern.
  if (stroke) {
    state_->SetStrokePattern(std::move(pattern));
  } else {
    state_->SetFillPattern(std::move(pattern));
  }
}

void ContentInterpreter::ExecuteFillColorOrPattern(PdfValue* operands, int count) {
  SetColorOrPattern(false, operands, count);
}
void ContentInterpreter::ExecuteStrokeColorOrPattern(PdfValue* operands, int count) {
  SetColorOrPattern(true, operands, count);
}

}  // namespace morvenda::content
