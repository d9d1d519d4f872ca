// Drawing one annotation: its appearance form fitted onto the annotation's
// rectangle, then its border.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/content/annotations.h"
#include "engine/content/color.h"
#include "engine/content/color_space.h"
#include "engine/content/pdf_function.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_state.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// Mirroring or turning matrices can exchange the two edges; sorting them again keeps the widths
// computed below from going negative.
void Order(double* low, double* high) {
  if (*low > *high) std::swap(*low, *high);
}

}  // namespace

// The appearance and the border share one rectangle, which is first carried into the current user
// space. When the appearance is not a stream only the border is drawn, while a stream without a
// readable BBox ends the method before the border too.
void ContentInterpreter::DrawAnnotationAppearance(const PdfValue& appearance,
                                                  const AnnotationBorder* border, double x1,
                                                  double y1, double x2, double y2,
                                                  document::ObjectRef identity) {
  const int64_t position = CurrentStreamPosition();
  // The rectangle in the current user space.
  AffineMatrix inverse;
  if (!state_->Matrix().Invert(&inverse)) return;  // a collapsed space shows nothing
  // baseMatrix_ leads to device space and inverse leads from there back into the current user
  // space. When both matrices are equal the product is the identity.
  const AffineMatrix toUser = AffineMatrix::Multiply(baseMatrix_, inverse);
  double ux1, uy1, ux2, uy2;
  toUser.Apply(x1, y1, &ux1, &uy1);
  toUser.Apply(x2, y2, &ux2, &uy2);
  Order(&ux1, &ux2);
  Order(&uy1, &uy2);

  if (appearance.IsStream()) {
    PdfDict* dict = appearance.GetStream()->FetchDict();
    PdfValue value;
    double box[4];
    if (dict == nullptr || !ReadFirstNumbers(*dict->ValueFor("BBox", &value), 4, box)) {
      ReportError(position, "annotation appearance without a bounding box; not drawn");
      return;
    }
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (!ReadFirstNumbers(*dict->ValueFor("Matrix", &value), 6, m)) {
      const double identityMatrix[6] = {1, 0, 0, 1, 0, 0};
      // m is refilled as a whole, so that a Matrix which cannot be read as six numbers leaves no
      // partial values behind.
      std::copy(identityMatrix, identityMatrix + 6, m);
    }
    const AffineMatrix formMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
    double qx1, qy1, qx2, qy2;
    formMatrix.Apply(box[0], box[1], &qx1, &qy1);
    formMatrix.Apply(box[2], box[3], &qx2, &qy2);
    Order(&qx1, &qx2);
    Order(&qy1, &qy2);
    // A box without width (or height) keeps that axis unscaled.
    const double sx = qx2 - qx1 == 0 ? 1 : (ux2 - ux1) / (qx2 - qx1);
    const double sy = qy2 - qy1 == 0 ? 1 : (uy2 - uy1) / (qy2 - qy1);
    // The fit is folded into the form matrix, so that qx1 lands on ux1 and qx2 on ux2. With an
    // identity matrix, a box from 0 to 50 and a rectangle from 100 to 200, sx is 2 and m[4]
    // becomes 2 * (0 - 0) + 100 = 100; x = 50 then ends at 200.
    m[0] *= sx;
    m[2] *= sx;
    m[4] = sx * (m[4] - qx1) + ux1;
    m[1] *= sy;
    m[3] *= sy;
    m[5] = uy1 + sy * (m[5] - qy1);
    PdfValue resources;
    dict->ValueFor("Resources", &resources);
    RunForm(appearance, resources.IsDict() ? resources.GetDict() : nullptr, m, box, false, false,
            nullptr, false, false, false, nullptr, nullptr, identity);
  }

  // The negated comparison turns away a NaN width along with zero and negative ones.
  if (border == nullptr || !(border->width > 0)) return;
  // The components stored below are red, green and blue, so the stroke space must be DeviceRGB
  // before they are set.
  if (state_->StrokeColorSpace() == nullptr ||
      state_->StrokeColorSpace()->GetKind() != ColorSpaceKind::DeviceRgb) {
    state_->SetStrokePattern(nullptr);
    state_->SetStrokeColorSpace(std::make_unique<DeviceRgbSpace>());
    device_->ApplyStrokeColorSpace(state_);
  }
  state_->strokeColor = ComponentColor{};
  state_->strokeColor.c[0] = DoubleToColorComponent(border->red);
  state_->strokeColor.c[1] = DoubleToColorComponent(border->green);
  state_->strokeColor.c[2] = DoubleToColorComponent(border->blue);
  device_->ApplyStrokeColor(state_);

  // The border width is given in default user space; k carries its length
  // into the current one.
  const AffineMatrix& b = baseMatrix_;
  // u and v are the vector (1, 1) carried through both matrices without their offsets. Its own
  // length is sqrt(2), hence the division by 2: a scale of 2 on both axes gives u = v = 2 and k =
  // sqrt(8 / 2) = 2.
  const double u = inverse.a * (b.a + b.c) + inverse.c * (b.b + b.d);
  const double v = inverse.b * (b.a + b.c) + inverse.d * (b.b + b.d);
  const double k = std::sqrt((u * u + v * v) / 2);
  state_->lineWidth = border->width * k;
  device_->ApplyLineWidth(state_);
  if (border->style == AnnotationBorder::Dashed && border->DashCount() > 0) {
    // A copy is scaled, because the annotation's own lengths must stay unscaled for the next
    // drawing.
    std::vector<double> dash(border->dash);
    for (double& length : dash) length *= k;
    if (!state_->SetLineDash(dash.data(), border->DashCount(), 0)) {
      ReportError(position, "annotation border dash cannot be drawn; solid line used");
    }
    device_->ApplyLineDash(state_);
  }

  // The path starts on the lower edge, where an underline belongs.
  state_->ClearPath();
  GraphicsPath* path = state_->Path();
  path->StartAt(ux1, uy1);
  path->AppendLine(ux2, uy1);
  // An underline stays an open path of one segment; the other styles, beveled and inset included,
  // get the same closed rectangle.
  if (border->style != AnnotationBorder::Underline) {
    path->AppendLine(ux2, uy2);
    path->AppendLine(ux1, uy2);
    path->CloseLast();
  }
  device_->StrokePath(state_);
  state_->ClearPath();
}

}  // namespace morvenda::content
