// Shading fills: every shading type is cut into small regions of nearly
// constant colour, and each region is filled through the device as an
// ordinary path. Also the shading resource look-up and the shading pattern
// fill that both the sh operator and pattern paints lead to.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/content/color_space.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/content/mesh_shading.h"
#include "engine/content/shading.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfValue;
using document::ReportError;

namespace {

// Each level cuts a region into four, so one rectangle, triangle or patch started at depth 0 gives
// at most 4^6 = 4096 regions.
constexpr int kMaxSubdivisionDepth = 6;
constexpr int kSlots = 256;                  // parameter slots of axial and radial bands
constexpr ColorComponent kCloseDelta = 256;  // 1/256 of the full range
constexpr int kMaxCirclePoints = 200;
constexpr double kPi = 3.14159265358979323846;

bool ColorsClose(const ComponentColor& a, const ComponentColor& b, int count) {
  for (int i = 0; i < count; ++i) {
    // In 64 bits: components may lie far outside 0..1 and their difference
    // would overflow 32.
    if (std::llabs(int64_t{a.c[i]} - b.c[i]) > kCloseDelta) return false;
  }
  return true;
}

// Only the first count components: the rest are unused, and this runs for
// every region of a subdivision.
ComponentColor AverageColor(const ComponentColor& a, const ComponentColor& b, int count) {
  ComponentColor out;
  for (int i = 0; i < count; ++i) {
    out.c[i] = static_cast<ColorComponent>((int64_t{a.c[i]} + b.c[i]) / 2);
  }
  return out;
}

int ComponentCountOf(const Shading* shading) {
  return std::min(shading->GetColorSpace()->ComponentCount(), kMaxColorComponents);
}

// The parameter t for an axis position s, held to the Domain beyond the ends.
double ParameterAt(double s, double t0, double t1) {
  // Positions outside 0..1 occur on extended ends and take the end colour: with a Domain of 0.2 to
  // 0.8, s = -1 gives 0.2, s = 0.5 gives 0.5 and s = 3 gives 0.8.
  if (s < 0) return t0;
  if (s > 1) return t1;
  return t0 + s * (t1 - t0);
}

// A cubic Bezier control polygon split at one half.
void SplitCubic(const double* p, double* left, double* right) {
  // De Casteljau's construction by repeated midpoints. Both halves get the same mid, so they meet
  // without a gap: 0, 0, 6, 6 splits into 0, 0, 1.5, 3 and 3, 4.5, 6, 6.
  const double p01 = (p[0] + p[1]) / 2, p12 = (p[1] + p[2]) / 2, p23 = (p[2] + p[3]) / 2;
  const double p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2;
  const double mid = (p012 + p123) / 2;
  left[0] = p[0];
  left[1] = p01;
  left[2] = p012;
  left[3] = mid;
  right[0] = mid;
  right[1] = p123;
  right[2] = p23;
  right[3] = p[3];
}

// Splits a 4 x 4 grid in half along j (rows kept) into two grids.
void SplitGridAlongJ(const double g[4][4], double left[4][4], double right[4][4]) {
  for (int i = 0; i < 4; ++i) SplitCubic(g[i], left[i], right[i]);
}

// Splits along i (columns kept).
void SplitGridAlongI(const double g[4][4], double low[4][4], double high[4][4]) {
  for (int j = 0; j < 4; ++j) {
    const double column[4] = {g[0][j], g[1][j], g[2][j], g[3][j]};
    double a[4], b[4];
    SplitCubic(column, a, b);
    for (int i = 0; i < 4; ++i) {
      low[i][j] = a[i];
      high[i][j] = b[i];
    }
  }
}

// Four quarters of a grid: quarter[u][v] covers half u along i, half v along j.
void SplitGrid(const double g[4][4], double quarter[2][2][4][4]) {
  double left[4][4], right[4][4];
  // The first index of quarter must stay the half along i, since SubdividePatch pairs it with the
  // colour index u.
  SplitGridAlongJ(g, left, right);
  SplitGridAlongI(left, quarter[0][0], quarter[1][0]);
  SplitGridAlongI(right, quarter[0][1], quarter[1][1]);
}

}  // namespace

// --- resources ---

std::unique_ptr<Shading> ResourceScope::FindShading(const char* name, int64_t errorPosition) const {
  PdfValue value;
  if (!Find(kShading, name, false, &value)) {
    ReportError(errorPosition, "unknown shading '%s'", name);
    return nullptr;
  }
  std::unique_ptr<Shading> shading = Shading::CreateFromValue(value);
  if (shading == nullptr) ReportError(errorPosition, "shading '%s' cannot be used", name);
  return shading;
}

// --- entry points ---

void ContentInterpreter::PaintShadingPattern(Shading* shading, const double* patternMatrix,
                                             bool stroke, bool evenOdd) {
  if (shading == nullptr) return;
  // Beyond the save limit the push below would be ignored, and the clip it
  // sets up would outlive the fill.
  if (saveDepth_ >= kMaxSaveDepth) {
    ReportError(CurrentStreamPosition(), "shading pattern not painted: states saved too deep");
    return;
  }
  const AffineMatrix pattern{patternMatrix[0], patternMatrix[1], patternMatrix[2],
                             patternMatrix[3], patternMatrix[4], patternMatrix[5]};
  // Multiply applies its first matrix first. Pattern space reaches the device through baseMatrix_,
  // so the pattern does not move with the current matrix.
  const AffineMatrix patternToDevice = AffineMatrix::Multiply(pattern, baseMatrix_);
  AffineMatrix inverse;
  // When this is false patternToUser has no meaning, so the box clip and the shading itself are
  // skipped; clipping to the caller's path needs no pattern matrix.
  const bool invertible = state_->Matrix().Invert(&inverse);
  // Pattern space to the current user space.
  const AffineMatrix patternToUser = AffineMatrix::Multiply(patternToDevice, inverse);

  std::unique_ptr<GraphicsPath> kept = state_->Path()->Duplicate();
  PushGraphicsState();
  if (shading->HasBBox() && invertible) {
    // The box lies in the shading's space, which is pattern space here: its
    // corners are mapped into user space, where the clip is built.
    const double bx[4] = {shading->BBoxXMin(), shading->BBoxXMax(), shading->BBoxXMax(),
                          shading->BBoxXMin()};
    const double by[4] = {shading->BBoxYMin(), shading->BBoxYMin(), shading->BBoxYMax(),
                          shading->BBoxYMax()};
    state_->ClearPath();
    GraphicsPath* path = state_->Path();
    // All four corners are mapped, not two, because a rotated or skewed pattern turns the box into
    // a general quadrilateral.
    for (int k = 0; k < 4; ++k) {
      double x, y;
      patternToUser.Apply(bx[k], by[k], &x, &y);
      if (k == 0) {
        path->StartAt(x, y);
      } else {
        path->AppendLine(x, y);
      }
    }
    path->CloseLast();
    state_->currentX = path->LastSubPath().LastX();
    state_->currentY = path->LastSubPath().LastY();
    state_->NarrowClipToPath();
    device_->ClipToPath(state_);
    // The clip below is made from the state's path, so the caller's path has to replace the box
    // first. A copy goes in because kept is needed again at the end.
    state_->SetPath(kept->Duplicate());
  }
  if (stroke) {
    state_->NarrowClipToStroke();
    device_->ClipToStrokeOutline(state_);
  } else {
    state_->NarrowClipToPath();
    if (evenOdd) {
      device_->ClipToPathEvenOdd(state_);
    } else {
      device_->ClipToPath(state_);
    }
  }
  // The colour space is set before any colour, because the components of Background and of the
  // regions are meant in it. The state gets a clone and the shading keeps its own.
  state_->SetFillColorSpace(shading->GetColorSpace()->Clone());
  device_->ApplyFillColorSpace(state_);
  // Painted first so that the shading lands on top, and before ClearPath, since the fill uses the
  // path still in the state.
  if (shading->HasBackground()) {
    state_->fillColor = shading->Background();
    device_->ApplyFillColor(state_);
    device_->FillPath(state_);
  }
  // The painters append their regions to the state's path, so anything left in it would be filled
  // with the first region.
  state_->ClearPath();
  if (invertible) {
    const double m[6] = {patternToUser.a, patternToUser.b, patternToUser.c,
                         patternToUser.d, patternToUser.e, patternToUser.f};
    // From here user space is the shading's space, so the painters can use its coordinates as they
    // stand. The device has to hear of the same change.
    state_->ComposeMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    device_->ApplyMatrixChange(state_, m);
    PaintShading(shading);
  }
  PopGraphicsState();
  state_->SetPath(std::move(kept));
}

void ContentInterpreter::ExecutePaintShading(PdfValue* operands, int) {
  std::unique_ptr<Shading> shading =
      scope_->FindShading(operands[0].GetName(), CurrentStreamPosition());
  if (shading == nullptr) return;
  if (saveDepth_ >= kMaxSaveDepth) {
    ReportError(CurrentStreamPosition(), "shading not painted: states saved too deep");
    return;
  }
  std::unique_ptr<GraphicsPath> kept = state_->Path()->Duplicate();
  PushGraphicsState();
  // For sh the shading's space is the current user space, so the box needs no mapping and the
  // matrix stays. Background is not painted here: PDF applies it to shading patterns only.
  if (shading->HasBBox()) {
    state_->ClearPath();
    BuildRectanglePath(shading->BBoxXMin(), shading->BBoxYMin(), shading->BBoxXMax(),
                       shading->BBoxYMax());
    state_->NarrowClipToPath();
    device_->ClipToPath(state_);
    state_->ClearPath();
  }
  state_->SetFillColorSpace(shading->GetColorSpace()->Clone());
  device_->ApplyFillColorSpace(state_);
  PaintShading(shading.get());
  PopGraphicsState();
  state_->SetPath(std::move(kept));
}

void ContentInterpreter::PaintShading(Shading* shading) {
  if (shadingPageFillsLeft_ <= 0) {
    if (!shadingPageBudgetReported_) {
      ReportError(CurrentStreamPosition(), "too many shading fills; further shadings not painted");
      shadingPageBudgetReported_ = true;
    }
    return;
  }
  // Neighbouring regions would show seams where their anti-aliased edges
  // blend with each other instead of covering the page.
  const bool antialiased = device_->QueryVectorAntialiasing();
  if (antialiased) device_->SwitchVectorAntialiasing(false);
  // The smaller of the budget per shading and what the page has left. With 1000 per shading and
  // 300 left on the page, this one starts at 300; if it uses 120, the page keeps 180.
  shadingFillsLeft_ = std::min(shadingFillBudget_, shadingPageFillsLeft_);
  const int64_t available = shadingFillsLeft_;
  // By class, not by the type number, so that no other subclass is ever
  // taken for one of these.
  if (auto* function = dynamic_cast<FunctionShading*>(shading)) {
    PaintFunctionShading(function);
  } else if (auto* axial = dynamic_cast<AxialShading*>(shading)) {
    PaintAxialShading(axial);
  } else if (auto* radial = dynamic_cast<RadialShading*>(shading)) {
    PaintRadialShading(radial);
  } else if (auto* triangles = dynamic_cast<TriangleMeshShading*>(shading)) {
    PaintTriangleMeshShading(triangles);
  } else if (auto* patches = dynamic_cast<PatchMeshShading*>(shading)) {
    PaintPatchMeshShading(patches);
  }
  if (antialiased) device_->SwitchVectorAntialiasing(true);
  // The painters may return early or fill past zero; taking the difference here covers each of
  // those ways out.
  shadingPageFillsLeft_ -= available - shadingFillsLeft_;
}

// Fills the path the caller has built in the state and leaves it empty for the next region. The
// count may go below zero, as it stops the cutting, not the filling.
void ContentInterpreter::FillShadingRegion(const ComponentColor& color) {
  GraphicsPath* path = state_->Path();
  if (path->SubPathCount() > 0) {
    state_->currentX = path->LastSubPath().LastX();
    state_->currentY = path->LastSubPath().LastY();
  }
  state_->fillColor = color;
  device_->ApplyFillColor(state_);
  device_->FillPath(state_);
  state_->ClearPath();
  --shadingFillsLeft_;
}

// --- type 1 ---

void ContentInterpreter::PaintFunctionShading(FunctionShading* shading) {
  if (device_->CanFillShadings() && device_->FillFunctionShading(state_, shading)) return;
  const double x0 = shading->DomainX0(), y0 = shading->DomainY0();
  const double x1 = shading->DomainX1(), y1 = shading->DomainY1();
  ComponentColor corners[4];
  shading->GetColor(x0, y0, &corners[0]);
  shading->GetColor(x0, y1, &corners[1]);
  shading->GetColor(x1, y0, &corners[2]);
  shading->GetColor(x1, y1, &corners[3]);
  SubdivideFunctionShading(shading, x0, y0, x1, y1, corners, 0);
}

// corners: the colours at (x0, y0), (x0, y1), (x1, y0), (x1, y1).
void ContentInterpreter::SubdivideFunctionShading(const FunctionShading* shading, double x0,
                                                  double y0, double x1, double y1,
                                                  const ComponentColor* corners, int depth) {
  const int count = ComponentCountOf(shading);
  bool flat = true;
  for (int i = 0; i < 4 && flat; ++i) flat = ColorsClose(corners[i], corners[(i + 1) % 4], count);
  const double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
  // At least one cut is made even when the corners agree, because the function can differ inside.
  // An empty budget ends the cutting but still fills the region, so the picture turns coarser
  // instead of gaining holes.
  if ((flat && depth > 0) || depth >= kMaxSubdivisionDepth || shadingFillsLeft_ <= 0) {
    ComponentColor center;
    shading->GetColor(xm, ym, &center);
    const double* m = shading->Matrix();
    const double xs[4] = {x0, x1, x1, x0};
    const double ys[4] = {y0, y0, y1, y1};
    GraphicsPath* path = state_->Path();
    for (int k = 0; k < 4; ++k) {
      const double x = m[0] * xs[k] + m[2] * ys[k] + m[4];
      const double y = m[1] * xs[k] + m[3] * ys[k] + m[5];
      if (k == 0) {
        path->StartAt(x, y);
      } else {
        path->AppendLine(x, y);
      }
    }
    path->CloseLast();
    FillShadingRegion(center);
    return;
  }
  // Edge midpoints: left (x0, ym), bottom (xm, y0), right (x1, ym), top (xm, y1).
  ComponentColor left, bottom, right, top, center;
  shading->GetColor(x0, ym, &left);
  shading->GetColor(xm, y0, &bottom);
  shading->GetColor(x1, ym, &right);
  shading->GetColor(xm, y1, &top);
  shading->GetColor(xm, ym, &center);
  // Each quarter keeps the order of the corners parameter: low x with low then high y, then high
  // x. The five new evaluations serve all four quarters.
  const ComponentColor q0[4] = {corners[0], left, bottom, center};
  const ComponentColor q1[4] = {left, corners[1], center, top};
  const ComponentColor q2[4] = {bottom, center, corners[2], right};
  const ComponentColor q3[4] = {center, top, right, corners[3]};
  SubdivideFunctionShading(shading, x0, y0, xm, ym, q0, depth + 1);
  SubdivideFunctionShading(shading, x0, ym, xm, y1, q1, depth + 1);
  SubdivideFunctionShading(shading, xm, y0, x1, ym, q2, depth + 1);
  SubdivideFunctionShading(shading, xm, ym, x1, y1, q3, depth + 1);
}

// --- type 2 ---

namespace {

// Where the boundary line through an axis point meets the clip box, as the
// positions u along the direction (-dy, dx).
struct AxialGeometry {
  double x0, y0, dx, dy;
  // These describe the axis, not the boundary: vertical means dx is nearly 0, horizontal that dy
  // is, and both that the ends coincide.
  bool vertical, horizontal;
  double xMin, yMin, xMax, yMax;

  void Boundary(double s, double* lowX, double* lowY, double* highX, double* highY) const {
    const double px = x0 + s * dx, py = y0 + s * dy;
    double lo = 0.0, hi = 0.0;
    if (vertical && horizontal) {
      // Coincident ends: the boundary shrinks to the axis point.
    } else if (vertical) {
      // Boundary points are (px - u * dy, py + u * dx). With dx near 0 the x sides give u, which
      // avoids dividing by dx.
      lo = (px - xMin) / dy;
      hi = (px - xMax) / dy;
    } else if (horizontal) {
      lo = (yMin - py) / dx;
      hi = (yMax - py) / dx;
    } else {
      double u[4] = {(yMin - py) / dx, (yMax - py) / dx, -(xMin - px) / dy, -(xMax - px) / dy};
      // For a line crossing the box the middle two are where it enters and leaves. With dx = dy =
      // 1, a point at (3, 3) and a box 0..10 the values are -7, -3, 3, 7; u = -3 and 3 give (6, 0)
      // and (0, 6).
      std::sort(u, u + 4);
      lo = u[1];
      hi = u[2];
    }
    // A negative dx or dy turns the order round; keeping lo below hi puts the low ends of
    // successive boundaries on one side, so the bands do not cross themselves.
    if (lo > hi) std::swap(lo, hi);
    *lowX = px - lo * dy;
    *lowY = py + lo * dx;
    *highX = px - hi * dy;
    *highY = py + hi * dx;
  }
};

}  // namespace

void ContentInterpreter::PaintAxialShading(AxialShading* shading) {
  if (device_->CanFillShadings() && device_->FillAxialShading(state_, shading)) return;
  AxialGeometry g;
  if (!state_->ComputeUserClipBox(&g.xMin, &g.yMin, &g.xMax, &g.yMax)) return;
  g.x0 = shading->X0();
  g.y0 = shading->Y0();
  g.dx = shading->X1() - g.x0;
  g.dy = shading->Y1() - g.y0;
  g.vertical = std::fabs(g.dx) < 0.01;
  g.horizontal = std::fabs(g.dy) < 0.01;

  double sMin = 0.0, sMax = 0.0;
  if (!(g.vertical && g.horizontal)) {
    const double length2 = g.dx * g.dx + g.dy * g.dy;
    const double xs[4] = {g.xMin, g.xMax, g.xMin, g.xMax};
    const double ys[4] = {g.yMin, g.yMin, g.yMax, g.yMax};
    for (int k = 0; k < 4; ++k) {
      // The projection of a clip corner on the axis, 0 at its start and 1 at its end. For an axis
      // from (0, 0) to (100, 0), a corner at x = 150 gives 1.5.
      const double s = ((xs[k] - g.x0) * g.dx + (ys[k] - g.y0) * g.dy) / length2;
      if (k == 0 || s < sMin) sMin = s;
      if (k == 0 || s > sMax) sMax = s;
    }
    if (!shading->ExtendStart() && sMin < 0) sMin = 0;
    if (!shading->ExtendEnd() && sMax > 1) sMax = 1;
    // The clip lies wholly beyond an end that does not extend.
    if (sMin > sMax) return;
  }

  const int count = ComponentCountOf(shading);
  const double t0 = shading->T0(), t1 = shading->T1();
  auto sAt = [&](int slot) { return sMin + slot * (sMax - sMin) / kSlots; };
  auto colorAt = [&](int slot, ComponentColor* color) {
    shading->GetColor(ParameterAt(sAt(slot), t0, t1), color);
  };

  // Boundaries still to reach, nearest on top; halving an interval pushes its midpoint.
  int pending[16];
  int top = 0;
  pending[top++] = kSlots;
  // Queued from the start, so ends of equal colour cannot hide a change at the middle. Halving
  // 0..128 down to 0..1 pushes seven more, nine entries at most.
  pending[top++] = kSlots / 2;
  int ia = 0;
  ComponentColor colorA;
  colorAt(ia, &colorA);
  double aLowX, aLowY, aHighX, aHighY;
  g.Boundary(sAt(ia), &aLowX, &aLowY, &aHighX, &aHighY);
  while (top > 0) {
    int ib = pending[top - 1];
    ComponentColor colorB;
    colorAt(ib, &colorB);
    // If 0..128 differs too much and 0..64 is close, 64 is pushed, the band 0..64 is filled, and
    // the next turn starts at 64 with 128 on top.
    while (!ColorsClose(colorA, colorB, count) && ib - ia > 1 && top < 16) {
      ib = (ia + ib) / 2;
      pending[top++] = ib;
      colorAt(ib, &colorB);
    }
    double bLowX, bLowY, bHighX, bHighY;
    g.Boundary(sAt(ib), &bLowX, &bLowY, &bHighX, &bHighY);
    GraphicsPath* path = state_->Path();
    path->StartAt(aLowX, aLowY);
    path->AppendLine(aHighX, aHighY);
    path->AppendLine(bHighX, bHighY);
    path->AppendLine(bLowX, bLowY);
    path->CloseLast();
    FillShadingRegion(AverageColor(colorA, colorB, count));
    --top;
    ia = ib;
    colorA = colorB;
    aLowX = bLowX;
    aLowY = bLowY;
    aHighX = bHighX;
    aHighY = bHighY;
  }
}

// --- type 3 ---

namespace {

struct Circle {
  double x, y, r;
  void PointAt(double angle, double* px, double* py) const {
    *px = x + r * std::cos(angle);
    *py = y + r * std::sin(angle);
  }
};

// The n-point polygon of a circle as a closed subpath, turning with direction (+1 or -1).
void AppendCirclePolygon(GraphicsPath* path, const Circle& circle, int n, double direction) {
  for (int j = 0; j < n; ++j) {
    double x, y;
    circle.PointAt(direction * j * 2 * kPi / n, &x, &y);
    if (j == 0) {
      path->StartAt(x, y);
    } else {
      path->AppendLine(x, y);
    }
  }
  path->CloseLast();
}

}  // namespace

void ContentInterpreter::PaintRadialShading(RadialShading* shading) {
  if (device_->CanFillShadings() && device_->FillRadialShading(state_, shading)) return;
  double xMin, yMin, xMax, yMax;
  if (!state_->ComputeUserClipBox(&xMin, &yMin, &xMax, &yMax)) return;
  const double x0 = shading->X0(), y0 = shading->Y0(), r0 = shading->R0();
  const double x1 = shading->X1(), y1 = shading->Y1(), r1 = shading->R1();
  const bool e0 = shading->ExtendStart(), e1 = shading->ExtendEnd();

  // True when one circle holds the other; the bands are then rings. Otherwise the circles sweep
  // out a strip or cone, and the outlines follow their common tangents.
  bool nested;
  double phi = 0.0, theta = 0.0, sApex = 0.0;
  if (x0 == x1 && y0 == y1) {
    nested = true;
  } else if (r0 == r1) {
    nested = false;
    phi = std::atan2(y1 - y0, x1 - x0);
  } else {
    // The position where the blended radius reaches 0: radii 1 and 3 give -0.5, radii 3 and 1 give
    // 1.5. Past it the radius would be negative.
    sApex = -r0 / (r1 - r0);
    // One circle holds the other when the centres lie no further apart than
    // the radii differ. (Measured from the apex instead, a first circle of
    // radius 0 would sit on the apex and count as holding any second one.)
    const double centres = std::hypot(x1 - x0, y1 - y0);
    const double spread = std::fabs(r1 - r0);
    nested = centres <= spread;
    if (!nested) {
      // The cone's half-angle; spread < centres keeps the sine inside [-1, 1].
      theta = std::asin(spread / centres);
      if (r0 > r1) theta = -theta;
      phi = std::atan2(y1 - y0, x1 - x0);
    }
  }

  double sMin = 0.0, sMax = 1.0;
  if (!nested) {
    sMin = 1.0;
    sMax = 0.0;
    // Each pair solves for the position where a circle edge meets a clip side: right edge with
    // xMin, left with xMax, and likewise in y. For radii of 1, centres at x = 0 and 10 and a clip
    // from 5 to 8, the first two give 0.4 and 0.9.
    const double numerators[4] = {xMin - (x0 + r0), xMax - (x0 - r0), yMin - (y0 + r0),
                                  yMax - (y0 - r0)};
    const double denominators[4] = {(x1 + r1) - (x0 + r0), (x1 - r1) - (x0 - r0),
                                    (y1 + r1) - (y0 + r0), (y1 - r1) - (y0 - r0)};
    for (int k = 0; k < 4; ++k) {
      if (denominators[k] == 0) continue;
      const double s = numerators[k] / denominators[k];
      if (s < sMin) sMin = s;
      if (s > sMax) sMax = s;
    }
    if (r0 < r1 && sMin < sApex) sMin = sApex;
    if (r0 > r1 && sMax > sApex) sMax = sApex;
  }
  if (!e0 && sMin < 0) sMin = 0;
  if (!e1 && sMax > 1) sMax = 1;
  // The negated form also returns when a bound is NaN.
  if (!(sMin <= sMax)) return;

  // Points per circle: enough that the polygon stays within a tenth of a
  // pixel of the circle at the current scale.
  const AffineMatrix& ctm = state_->Matrix();
  const double scale = std::max(std::max(std::fabs(ctm.a), std::fabs(ctm.b)),
                                std::max(std::fabs(ctm.c), std::fabs(ctm.d)));
  const double radius = scale * std::max(r0, r1);
  int n = 3;
  if (radius >= 1) {
    // From radius * (1 - cos(pi / n)) = 0.1, the widest gap between a chord and its arc. A radius
    // of 100 gives about 70 points.
    const double points = kPi / std::acos(1 - 0.1 / radius);
    // Compared as doubles before the cast, because for a huge radius the division can yield
    // infinity, which has no int value.
    n = points < kMaxCirclePoints ? static_cast<int>(points) : kMaxCirclePoints;
    if (n <= 2) n = 3;
  }

  const int count = ComponentCountOf(shading);
  const double t0 = shading->T0(), t1 = shading->T1();
  auto sAt = [&](int slot) { return sMin + slot * (sMax - sMin) / kSlots; };
  auto circleAt = [&](double s) {
    return Circle{x0 + s * (x1 - x0), y0 + s * (y1 - y0), r0 + s * (r1 - r0)};
  };
  auto colorAt = [&](int slot, ComponentColor* color) {
    shading->GetColor(ParameterAt(sAt(slot), t0, t1), color);
  };

  // The angles at which the two common outer tangents touch, the same on each circle of the blend.
  // With equal radii theta is 0 and they lie at right angles to the line of centres.
  const double alpha = phi + theta + kPi / 2;
  const double beta = phi - theta - kPi / 2;
  int ia = 0;
  ComponentColor colorA;
  colorAt(ia, &colorA);
  while (ia < kSlots) {
    int ib = kSlots;
    ComponentColor colorB;
    colorAt(ib, &colorB);
    while (!ColorsClose(colorA, colorB, count) && ib - ia > 1) {
      ib = (ia + ib) / 2;
      colorAt(ib, &colorB);
    }
    const Circle a = circleAt(sAt(ia));
    const Circle b = circleAt(sAt(ib));
    GraphicsPath* path = state_->Path();
    if (nested) {
      // Opposite turns cancel inside the smaller circle, so only the ring between the two is
      // painted.
      AppendCirclePolygon(path, a, n, 1.0);
      AppendCirclePolygon(path, b, n, -1.0);
    } else {
      double x, y;
      // Two closed outlines. The first joins the arc of b facing along phi to the arc of a facing
      // back, the outer contour of both circles. The second takes the other two arcs; where the
      // circles overlap it turns against the first, so the overlap cancels.
      for (int half = 0; half < 2; ++half) {
        a.PointAt(alpha, &x, &y);
        path->StartAt(x, y);
        for (int j = 0; j < n; ++j) {
          // The sweeps pi + 2 * theta and pi - 2 * theta make a full turn together; both run from
          // alpha towards beta, on opposite sides of b.
          const double angle =
              half == 0 ? alpha - j * (kPi + 2 * theta) / n : alpha + j * (kPi - 2 * theta) / n;
          b.PointAt(angle, &x, &y);
          path->AppendLine(x, y);
        }
        for (int j = 0; j < n; ++j) {
          const double angle =
              half == 0 ? beta + j * (2 * theta - kPi) / n : beta + j * (kPi + 2 * theta) / n;
          a.PointAt(angle, &x, &y);
          path->AppendLine(x, y);
        }
        path->CloseLast();
      }
    }
    FillShadingRegion(AverageColor(colorA, colorB, count));
    ia = ib;
    colorA = colorB;
  }

  // Without nesting the extension is already in the bands, as sMin and sMax may run past 0 and 1.
  // Nested circles keep 0..1 and are extended here, inwards and outwards.
  if (!nested) return;
  ComponentColor startColor, endColor;
  shading->GetColor(t0, &startColor);
  shading->GetColor(t1, &endColor);
  const Circle first{x0, y0, r0};
  const Circle second{x1, y1, r1};
  // The inner disc goes with the smaller circle's Extend flag and colour: radii 2 and 5 use the
  // start, 5 and 2 the end.
  if (e0 && r0 <= r1) {
    AppendCirclePolygon(state_->Path(), first, n, 1.0);
    FillShadingRegion(startColor);
  } else if (e1 && r0 > r1) {
    AppendCirclePolygon(state_->Path(), second, n, 1.0);
    FillShadingRegion(endColor);
  }
  const bool outsideFirst = e0 && r1 < r0;
  const bool outsideSecond = !outsideFirst && e1 && r0 <= r1;
  if (outsideFirst || outsideSecond) {
    GraphicsPath* path = state_->Path();
    path->StartAt(xMin, yMin);
    path->AppendLine(xMin, yMax);
    path->AppendLine(xMax, yMax);
    path->AppendLine(xMax, yMin);
    path->CloseLast();
    // The box above runs the other way round from the circle, so the circle becomes a hole and the
    // bands painted inside it stay visible.
    AppendCirclePolygon(path, outsideFirst ? first : second, n, 1.0);
    FillShadingRegion(outsideFirst ? startColor : endColor);
  }
}

// --- types 4 and 5 ---

void ContentInterpreter::PaintTriangleMeshShading(TriangleMeshShading* shading) {
  const int count = ComponentCountOf(shading);
  // The budget limits the cutting, not this loop: once it is used up, each remaining triangle is
  // filled whole in the colour of its first vertex.
  for (int i = 0; i < shading->TriangleCount(); ++i) {
    MeshVertex a, b, c;
    shading->GetTriangle(i, &a, &b, &c);
    SubdivideTriangle(a, b, c, count, 0);
  }
}

void ContentInterpreter::SubdivideTriangle(const MeshVertex& a, const MeshVertex& b,
                                           const MeshVertex& c, int componentCount, int depth) {
  const bool flat = ColorsClose(a.color, b.color, componentCount) &&
                    ColorsClose(b.color, c.color, componentCount);
  if (flat || depth >= kMaxSubdivisionDepth || shadingFillsLeft_ <= 0) {
    GraphicsPath* path = state_->Path();
    path->StartAt(a.x, a.y);
    path->AppendLine(b.x, b.y);
    path->AppendLine(c.x, c.y);
    path->CloseLast();
    FillShadingRegion(a.color);
    return;
  }
  auto middle = [componentCount](const MeshVertex& p, const MeshVertex& q) {
    MeshVertex m;
    m.x = (p.x + q.x) / 2;
    m.y = (p.y + q.y) / 2;
    m.color = AverageColor(p.color, q.color, componentCount);
    return m;
  };
  // A midpoint depends on its edge alone, so triangles sharing an edge cut it at the same point.
  // The third call below takes the middle piece.
  const MeshVertex ab = middle(a, b), bc = middle(b, c), ac = middle(a, c);
  SubdivideTriangle(a, ab, ac, componentCount, depth + 1);
  SubdivideTriangle(ab, b, bc, componentCount, depth + 1);
  SubdivideTriangle(ab, bc, ac, componentCount, depth + 1);
  SubdivideTriangle(ac, bc, c, componentCount, depth + 1);
}

// --- types 6 and 7 ---

void ContentInterpreter::PaintPatchMeshShading(PatchMeshShading* shading) {
  const int patches = shading->PatchCount();
  if (patches < 1) return;
  // Many patches are each small already; starting deeper keeps the work of
  // a large mesh near that of a small one.
  const int startDepth = patches <= 16 ? 0 : patches <= 64 ? 1 : patches <= 128 ? 2 : 3;
  const int count = ComponentCountOf(shading);
  for (int i = 0; i < patches; ++i) {
    // The corner colours are resolved into this copy once; the cuts below average them without
    // asking the shading again.
    MeshPatch patch = shading->Patch(i);
    for (int u = 0; u < 2; ++u) {
      for (int v = 0; v < 2; ++v)
        shading->ResolveColor(shading->Patch(i).color[u][v], &patch.color[u][v]);
    }
    SubdividePatch(patch, count, startDepth);
  }
}

void ContentInterpreter::SubdividePatch(const MeshPatch& patch, int componentCount, int depth) {
  // Around the patch: c(0,0), c(0,1), c(1,1), c(1,0).
  const ComponentColor* around[4] = {&patch.color[0][0], &patch.color[0][1], &patch.color[1][1],
                                     &patch.color[1][0]};
  bool flat = true;
  for (int k = 0; k < 4 && flat; ++k) {
    flat = ColorsClose(*around[k], *around[(k + 1) % 4], componentCount);
  }
  if (flat || depth >= kMaxSubdivisionDepth || shadingFillsLeft_ <= 0) {
    const double(&x)[4][4] = patch.x;
    const double(&y)[4][4] = patch.y;
    GraphicsPath* path = state_->Path();
    // The outline is the grid's border: row 0, column 3, row 3 backwards, column 0 backwards. The
    // four inner control points matter only when the patch is cut.
    path->StartAt(x[0][0], y[0][0]);
    path->AppendCurve(x[0][1], y[0][1], x[0][2], y[0][2], x[0][3], y[0][3]);
    path->AppendCurve(x[1][3], y[1][3], x[2][3], y[2][3], x[3][3], y[3][3]);
    path->AppendCurve(x[3][2], y[3][2], x[3][1], y[3][1], x[3][0], y[3][0]);
    path->AppendCurve(x[2][0], y[2][0], x[1][0], y[1][0], x[0][0], y[0][0]);
    path->CloseLast();
    FillShadingRegion(patch.color[0][0]);
    return;
  }
  double qx[2][2][4][4], qy[2][2][4][4];
  SplitGrid(patch.x, qx);
  SplitGrid(patch.y, qy);
  // Colours on a 3 x 3 grid of corners: even indices are the patch's own.
  ComponentColor c[3][3];
  for (int u = 0; u < 2; ++u) {
    for (int v = 0; v < 2; ++v) c[2 * u][2 * v] = patch.color[u][v];
  }
  // Index 1 lies halfway: c[1][0] is between the corners u = 0 and u = 1 at v = 0. Positions are
  // split as curves, colours only averaged.
  c[1][0] = AverageColor(c[0][0], c[2][0], componentCount);
  c[1][2] = AverageColor(c[0][2], c[2][2], componentCount);
  c[0][1] = AverageColor(c[0][0], c[0][2], componentCount);
  c[2][1] = AverageColor(c[2][0], c[2][2], componentCount);
  c[1][1] = AverageColor(AverageColor(c[0][0], c[2][2], componentCount),
                         AverageColor(c[0][2], c[2][0], componentCount), componentCount);
  for (int u = 0; u < 2; ++u) {
    for (int v = 0; v < 2; ++v) {
      MeshPatch quarter;
      std::copy(&qx[u][v][0][0], &qx[u][v][0][0] + 16, &quarter.x[0][0]);
      std::copy(&qy[u][v][0][0], &qy[u][v][0][0] + 16, &quarter.y[0][0]);
      for (int a = 0; a < 2; ++a) {
        // Quarter (u, v) takes the 2 x 2 block of c starting at (u, v), matching the part of the
        // grid in qx[u][v], so neighbouring quarters share their edge colours.
        for (int b = 0; b < 2; ++b) quarter.color[a][b] = c[u + a][v + b];
      }
      SubdividePatch(quarter, componentCount, depth + 1);
    }
  }
}

}  // namespace morvenda::content
