// Path construction, painting and clipping, pattern fills and the shading
// operator.
#include "engine/content/color_space.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pattern.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfValue;
using document::ReportError;

namespace {

// A missing colour space counts as an ordinary one, which sends the painting to the device's plain
// fill or stroke.
bool IsPatternSpace(const ColorSpace* space) {
  return space != nullptr && space->GetKind() == ColorSpaceKind::Pattern;
}

}  // namespace

// Guards the operators that continue a path. On false the caller drops its operator, leaving path
// and current point unchanged; op serves just the error message.
bool ContentInterpreter::PathCanExtend(const char* op) {
  if (!state_->Path()->IsEmpty()) return true;
  ReportError(CurrentStreamPosition(), "'%s' without a current point", op);
  return false;
}

// Walks the corners from (x1, y1) along the x direction first, then closes. The corners are not
// sorted, so a negative width or height reverses the direction of travel, which matters to the
// non-zero winding rule.
void ContentInterpreter::BuildRectanglePath(double x1, double y1, double x2, double y2) {
  GraphicsPath* path = state_->Path();
  path->StartAt(x1, y1);
  path->AppendLine(x2, y1);
  path->AppendLine(x2, y2);
  path->AppendLine(x1, y2);
  path->CloseLast();
  // Read back from the path after closing, so that the current point agrees with where the path
  // really ends.
  state_->currentX = path->LastSubPath().LastX();
  state_->currentY = path->LastSubPath().LastY();
}

// --- construction ---

void ContentInterpreter::ExecuteBeginSubpath(PdfValue* operands, int) {
  // Needs no PathCanExtend check, since this operator is what creates the current point.
  double x = operands[0].GetNumber();
  double y = operands[1].GetNumber();
  state_->currentX = x;
  state_->currentY = y;
  state_->Path()->StartAt(x, y);
}

void ContentInterpreter::ExecuteAppendLine(PdfValue* operands, int) {
  if (!PathCanExtend("l")) return;
  double x = operands[0].GetNumber();
  double y = operands[1].GetNumber();
  state_->currentX = x;
  state_->currentY = y;
  state_->Path()->AppendLine(x, y);
}

void ContentInterpreter::ExecuteAppendCurve(PdfValue* operands, int) {
  if (!PathCanExtend("c")) return;
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = operands[i].GetNumber();
  state_->currentX = v[4];
  state_->currentY = v[5];
  state_->Path()->AppendCurve(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void ContentInterpreter::ExecuteAppendCurveFromCurrent(PdfValue* operands, int) {
  if (!PathCanExtend("v")) return;
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = operands[i].GetNumber();
  // The current point serves as the first control point, so the curve must be appended before
  // currentX and currentY move on. Updating them first would pass the curve's end as its first
  // control point.
  state_->Path()->AppendCurve(state_->currentX, state_->currentY, v[0], v[1], v[2], v[3]);
  state_->currentX = v[2];
  state_->currentY = v[3];
}

void ContentInterpreter::ExecuteAppendCurveToEnd(PdfValue* operands, int) {
  if (!PathCanExtend("y")) return;
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = operands[i].GetNumber();
  // The end point doubles as the second control point: operands 1 2 3 4 become the curve 1 2 3 4 3
  // 4.
  state_->Path()->AppendCurve(v[0], v[1], v[2], v[3], v[2], v[3]);
  state_->currentX = v[2];
  state_->currentY = v[3];
}

void ContentInterpreter::ExecuteAppendRectangle(PdfValue* operands, int) {
  double x = operands[0].GetNumber();
  double y = operands[1].GetNumber();
  double w = operands[2].GetNumber();
  double h = operands[3].GetNumber();
  // The operands are a corner and a size, turned into two opposite corners: 10 20 30 40 gives (10,
  // 20) and (40, 60).
  BuildRectanglePath(x, y, x + w, y + h);
}

void ContentInterpreter::ExecuteCloseSubpath(PdfValue*, int) {
  if (!PathCanExtend("h")) return;
  GraphicsPath* path = state_->Path();
  // Closing moves the current point, so it is fetched again from the path; a following curve that
  // starts from the current point depends on it.
  path->CloseLast();
  state_->currentX = path->LastSubPath().LastX();
  state_->currentY = path->LastSubPath().LastY();
}

// --- painting ---

void ContentInterpreter::PaintPath(bool close, bool fill, bool evenOdd, bool stroke) {
  // The shared end of the painting operators. The order is fixed: close, fill, stroke, then
  // FinishPath, so that the stroke lies over the fill and a pending clip does not affect the
  // painting of the path that defines it.
  GraphicsPath* path = state_->Path();
  if (path->SubPathCount() == 0) {
    // A lone move-to paints nothing but still ends the path (and applies a
    // pending clip); with no path at all the clip waits for the next one.
    if (path->HasPendingPoint()) FinishPath();
    return;
  }
  // Closing comes before both paints so that the stroke includes the closing segment.
  if (close) {
    path->CloseLast();
    state_->currentX = path->LastSubPath().LastX();
    state_->currentY = path->LastSubPath().LastY();
  }
  if (fill) {
    // Fill and stroke test their own colour spaces, so one operator may fill with a pattern and
    // stroke with a plain colour.
    if (IsPatternSpace(state_->FillColorSpace())) {
      FillWithPattern(evenOdd);
    } else if (evenOdd) {
      device_->FillPathEvenOdd(state_);
    } else {
      device_->FillPath(state_);
    }
  }
  if (stroke) {
    if (IsPatternSpace(state_->StrokeColorSpace())) {
      StrokeWithPattern();
    } else {
      device_->StrokePath(state_);
    }
  }
  FinishPath();
}

// Applies a clip requested by an earlier clip operator, then discards the path. If the path is
// empty, the request is dropped without narrowing anything.
void ContentInterpreter::FinishPath() {
  if (!state_->Path()->IsEmpty() && pendingClip_ != PendingClip::None) {
    // The state's clip is narrowed before the device hears of it, and both need the path that
    // ClearPath removes below.
    state_->NarrowClipToPath();
    if (pendingClip_ == PendingClip::NonZero) {
      device_->ClipToPath(state_);
    } else {
      device_->ClipToPathEvenOdd(state_);
    }
  }
  // Reset so that one clip operator affects one path.
  pendingClip_ = PendingClip::None;
  state_->ClearPath();
}

void ContentInterpreter::FillWithPattern(bool evenOdd) {
  PaintWithPattern(state_->FillPattern(), false, evenOdd);
}

void ContentInterpreter::StrokeWithPattern() {
  PaintWithPattern(state_->StrokePattern(), true, false);
}

// A null pattern, or a device that wants text alone, paints nothing and reports nothing. PaintPath
// still finishes the path afterwards, so a pending clip takes effect all the same.
void ContentInterpreter::PaintWithPattern(const Pattern* pattern, bool stroke, bool evenOdd) {
  if (!device_->WantsNonTextContent() || pattern == nullptr) return;
  if (const auto* tiling = dynamic_cast<const TilingPattern*>(pattern)) {
    PaintTilingPattern(tiling, stroke, evenOdd);
  } else if (const auto* shading = dynamic_cast<const ShadingPattern*>(pattern)) {
    const AffineMatrix& m = shading->PatternMatrix();
    // The matrix fields are laid out as a, b, c, d, e, f, the order of six numbers that
    // PaintShadingPattern receives.
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    PaintShadingPattern(shading->GetShading(), matrix, stroke, evenOdd);
  } else {
    ReportError(CurrentStreamPosition(), "unknown pattern type %d", pattern->PatternType());
  }
}

// The four flags in this group are close, fill, evenOdd and stroke, in that order; evenOdd has no
// effect unless fill is set.
void ContentInterpreter::ExecuteStrokePath(PdfValue*, int) { PaintPath(false, false, false, true); }
void ContentInterpreter::ExecuteCloseAndStroke(PdfValue*, int) {
  PaintPath(true, false, false, true);
}
void ContentInterpreter::ExecuteFillNonZero(PdfValue*, int) {
  PaintPath(false, true, false, false);
}
void ContentInterpreter::ExecuteFillEvenOdd(PdfValue*, int) { PaintPath(false, true, true, false); }
void ContentInterpreter::ExecuteFillNonZeroAndStroke(PdfValue*, int) {
  PaintPath(false, true, false, true);
}
void ContentInterpreter::ExecuteFillEvenOddAndStroke(PdfValue*, int) {
  PaintPath(false, true, true, true);
}
void ContentInterpreter::ExecuteCloseFillNonZeroAndStroke(PdfValue*, int) {
  PaintPath(true, true, false, true);
}
void ContentInterpreter::ExecuteCloseFillEvenOddAndStroke(PdfValue*, int) {
  PaintPath(true, true, true, true);
}
// Ends a path without painting, the usual way to use it purely as a clip.
void ContentInterpreter::ExecuteEndPathNoPaint(PdfValue*, int) { FinishPath(); }

// --- clipping ---

void ContentInterpreter::ExecuteClipNonZero(PdfValue*, int) { pendingClip_ = PendingClip::NonZero; }
// Both clip operators merely record the rule, and a later one replaces an earlier one. The clip
// takes effect in FinishPath, after the path has been painted.
void ContentInterpreter::ExecuteClipEvenOdd(PdfValue*, int) { pendingClip_ = PendingClip::EvenOdd; }

// --- shading: the sh operator lives with the shading fills (shading_fills.cpp) ---

}  // namespace morvenda::content
