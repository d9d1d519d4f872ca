/*
 * Builds the page-to-device matrix, keeps the stack of saved drawing records, and narrows a
 * device-space clip box as paths are used for clipping. Saved records form a linked chain:
 * PushCopy puts a copy in front of the current record, PopToSaved drops it again, and the single
 * path object moves along to whichever record is innermost. The matrix ties the rest together,
 * since path points go through it to reach the clip box and the clip box goes through its inverse
 * to reach user space. Setters replace bad numbers before storing them, so later readers need not
 * check again.
 */
#include "engine/content/graphics_state.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/document/value.h"

namespace morvenda::content {

namespace {

// Matrix entries are held inside +-1e10 so that repeated cm operators cannot
// run a matrix into infinities.
constexpr double kMatrixLimit = 1e10;

double ClampMatrixEntry(double v) {
  if (v > kMatrixLimit) return kMatrixLimit;
  // The test is written as a negated >= because a NaN fails every comparison; with a plain v <
  // -kMatrixLimit it would fall through and be stored.
  if (!(v >= -kMatrixLimit)) return -kMatrixLimit;  // NaN included
  return v;
}

double ClampOpacity(double v) {
  // Only a NaN differs from itself. Without this line both range tests below would be false and
  // the NaN would be returned.
  if (v != v) return 1.0;
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

struct BlendModeName {
  const char* name;
  BlendMode mode;
};

constexpr BlendModeName kBlendModeNames[] = {
    {"Normal", BlendMode::Normal},         {"Compatible", BlendMode::Normal},
    {"Multiply", BlendMode::Multiply},     {"Screen", BlendMode::Screen},
    {"Overlay", BlendMode::Overlay},       {"Darken", BlendMode::Darken},
    {"Lighten", BlendMode::Lighten},       {"ColorDodge", BlendMode::ColorDodge},
    {"ColorBurn", BlendMode::ColorBurn},   {"HardLight", BlendMode::HardLight},
    {"SoftLight", BlendMode::SoftLight},   {"Difference", BlendMode::Difference},
    {"Exclusion", BlendMode::Exclusion},   {"Hue", BlendMode::Hue},
    {"Saturation", BlendMode::Saturation}, {"Color", BlendMode::Color},
    {"Luminosity", BlendMode::Luminosity},
};

// Exact, case-sensitive match. On a miss *mode is left untouched, so a caller that wants a default
// has to write it.
bool FindBlendMode(const char* name, BlendMode* mode) {
  for (const BlendModeName& entry : kBlendModeNames) {
    if (std::strcmp(entry.name, name) == 0) {
      *mode = entry.mode;
      return true;
    }
  }
  return false;
}

}  // namespace

GraphicsState::GraphicsState(double horizontalDpi, double verticalDpi,
                             const document::PageBox& pageBox, int rotation, bool downwardY)
    : horizontalDpi(horizontalDpi),
      verticalDpi(verticalDpi),
      pageBox(pageBox),
      rotation(rotation),
      fillColorSpace_(std::make_unique<DeviceGraySpace>()),
      strokeColorSpace_(std::make_unique<DeviceGraySpace>()),
      path_(std::make_unique<GraphicsPath>()) {
  // User space has 72 units to the inch, so 144 dpi gives a scale of 2.
  const double sx = horizontalDpi / 72.0;
  const double sy = verticalDpi / 72.0;
  const double x1 = pageBox.x1, y1 = pageBox.y1, x2 = pageBox.x2, y2 = pageBox.y2;
  AffineMatrix& m = matrix_;
  switch (rotation) {
    // A quarter turn feeds y into device x and x into device y, so a and d are 0 and the page's
    // width and height swap. With downwardY the corner (x1, y1) lands on device (0, 0).
    case 90:
      m = {0, downwardY ? sy : -sy, sx, 0, -sx * y1, downwardY ? -sy * x1 : sy * x2};
      pageWidth = sx * (y2 - y1);
      pageHeight = sy * (x2 - x1);
      break;
    case 180:
      m = {-sx, 0, 0, downwardY ? sy : -sy, sx * x2, downwardY ? -sy * y1 : sy * y2};
      pageWidth = sx * (x2 - x1);
      pageHeight = sy * (y2 - y1);
      break;
    case 270:
      m = {0, downwardY ? -sy : sy, -sx, 0, sx * y2, downwardY ? sy * x2 : -sy * x1};
      pageWidth = sx * (y2 - y1);
      pageHeight = sy * (x2 - x1);
      break;
    default:
      // Example at 72 dpi with downwardY and a box of (0,0)-(612,792): the matrix is {1, 0, 0, -1,
      // 0, 792}, which sends the top left corner (0, 792) to device (0, 0).
      m = {sx, 0, 0, downwardY ? -sy : sy, -sx * x1, downwardY ? sy * y2 : -sy * y1};
      pageWidth = sx * (x2 - x1);
      pageHeight = sy * (y2 - y1);
      break;
  }
  // The clip box starts as the whole page; its minimum corner keeps the default of 0.
  clipXMax = pageWidth;
  clipYMax = pageHeight;
}

// Leaves path_ and saved_ null on purpose: PushCopy fills both in. A new field has to be added
// here as well, or it falls back to its default on every save.
GraphicsState::GraphicsState(const GraphicsState& other)
    : horizontalDpi(other.horizontalDpi),
      verticalDpi(other.verticalDpi),
      pageBox(other.pageBox),
      pageWidth(other.pageWidth),
      pageHeight(other.pageHeight),
      rotation(other.rotation),
      fillColor(other.fillColor),
      strokeColor(other.strokeColor),
      blendMode(other.blendMode),
      fillOverprint(other.fillOverprint),
      strokeOverprint(other.strokeOverprint),
      lineWidth(other.lineWidth),
      flatness(other.flatness),
      lineJoin(other.lineJoin),
      lineCap(other.lineCap),
      miterLimit(other.miterLimit),
      strokeAdjust(other.strokeAdjust),
      font(other.font),
      fontSize(other.fontSize),
      textMatrix(other.textMatrix),
      charSpacing(other.charSpacing),
      wordSpacing(other.wordSpacing),
      horizontalScaling(other.horizontalScaling),
      leading(other.leading),
      rise(other.rise),
      renderMode(other.renderMode),
      currentX(other.currentX),
      currentY(other.currentY),
      lineStartX(other.lineStartX),
      lineStartY(other.lineStartY),
      clipXMin(other.clipXMin),
      clipYMin(other.clipYMin),
      clipXMax(other.clipXMax),
      clipYMax(other.clipYMax),
      matrix_(other.matrix_),
      fillOpacity_(other.fillOpacity_),
      strokeOpacity_(other.strokeOpacity_),
      dashCount_(other.dashCount_),
      dashPhase_(other.dashPhase_) {
  if (other.fillColorSpace_) fillColorSpace_ = other.fillColorSpace_->Clone();
  if (other.strokeColorSpace_) strokeColorSpace_ = other.strokeColorSpace_->Clone();
  if (other.fillPattern_) fillPattern_ = other.fillPattern_->Clone();
  if (other.strokePattern_) strokePattern_ = other.strokePattern_->Clone();
  for (int i = 0; i < kTransferFunctionCount; ++i) {
    if (other.transferFunctions_[i]) transferFunctions_[i] = other.transferFunctions_[i]->Clone();
  }
  if (dashCount_ > 0) {
    dash_ = std::make_unique<double[]>(dashCount_);
    std::memcpy(dash_.get(), other.dash_.get(), sizeof(double) * dashCount_);
  }
}

GraphicsState::~GraphicsState() {
  // Unlink the chain first and delete it in a loop: a page with thousands of
  // unbalanced q operators must not recurse that deep.
  GraphicsState* next = saved_;
  saved_ = nullptr;
  while (next) {
    GraphicsState* record = next;
    next = record->saved_;
    // Cut the link before deleting, so that the nested destructor finds no chain and the depth
    // stays at one.
    record->saved_ = nullptr;
    delete record;
  }
}

// Until the matching PopToSaved this record has no path and Path() on it gives null, so the caller
// must go on with the returned record.
GraphicsState* GraphicsState::PushCopy() {
  auto* copy = new GraphicsState(*this);
  copy->path_ = std::move(path_);
  copy->saved_ = this;
  return copy;
}

GraphicsState* GraphicsState::PopToSaved() {
  if (!saved_) return this;
  GraphicsState* saved = saved_;
  // Must come before the delete below, whose destructor would otherwise free the very record being
  // returned.
  saved_ = nullptr;
  saved->path_ = std::move(path_);
  saved->currentX = currentX;
  saved->currentY = currentY;
  saved->lineStartX = lineStartX;
  saved->lineStartY = lineStartY;
  // Records with a saved link come only from new in PushCopy, so this delete is matched. From here
  // on only the local pointer may be used.
  delete this;
  return saved;
}

void GraphicsState::ReplaceMatrix(double a, double b, double c, double d, double e, double f) {
  matrix_ = {ClampMatrixEntry(a), ClampMatrixEntry(b), ClampMatrixEntry(c),
             ClampMatrixEntry(d), ClampMatrixEntry(e), ClampMatrixEntry(f)};
}

// The new matrix goes on the left, so it acts on points first. A translation by (10, 0) under a
// scale of 2 therefore moves the device offset by 20.
void GraphicsState::ComposeMatrix(double a, double b, double c, double d, double e, double f) {
  ReplaceMatrix(AffineMatrix::Multiply(AffineMatrix{a, b, c, d, e, f}, matrix_));
}

// Matrix and clip box shift together, so the clip keeps its place in user space.
void GraphicsState::TranslateDeviceOrigin(double dx, double dy) {
  matrix_.e += dx;
  matrix_.f += dy;
  clipXMin += dx;
  clipXMax += dx;
  clipYMin += dy;
  clipYMax += dy;
}

bool GraphicsState::ComputeUserClipBox(double* xMin, double* yMin, double* xMax,
                                       double* yMax) const {
  AffineMatrix inverse;
  if (!matrix_.Invert(&inverse)) return false;
  // All four corners are needed because a turned matrix can put an extreme at any of them. If the
  // inverse maps (x, y) to (-y, x), a clip of (0,0)-(100,50) becomes (-50,0)-(0,100).
  const double cornersX[4] = {clipXMin, clipXMax, clipXMin, clipXMax};
  const double cornersY[4] = {clipYMin, clipYMin, clipYMax, clipYMax};
  double x, y;
  inverse.Apply(cornersX[0], cornersY[0], &x, &y);
  double loX = x, hiX = x, loY = y, hiY = y;
  for (int i = 1; i < 4; ++i) {
    inverse.Apply(cornersX[i], cornersY[i], &x, &y);
    loX = std::fmin(loX, x);
    hiX = std::fmax(hiX, x);
    loY = std::fmin(loY, y);
    hiY = std::fmax(hiY, y);
  }
  *xMin = loX;
  *yMin = loY;
  *xMax = hiX;
  *yMax = hiY;
  return true;
}

void GraphicsState::NarrowClipToBox(double widenX, double widenY) {
  double loX = 0, loY = 0, hiX = 0, hiY = 0;
  if (path_ && path_->SubPathCount() > 0) {
    // Start inverted so that the first real point replaces both ends.
    loX = loY = std::numeric_limits<double>::infinity();
    hiX = hiY = -std::numeric_limits<double>::infinity();
    for (int s = 0; s < path_->SubPathCount(); ++s) {
      const SubPath& sub = path_->GetSubPath(s);
      for (int i = 0; i < sub.Count(); ++i) {
        double x, y;
        matrix_.Apply(sub.X(i), sub.Y(i), &x, &y);
        // fmin/fmax pass over a NaN point (an overflowing coordinate).
        loX = std::fmin(loX, x);
        hiX = std::fmax(hiX, x);
        loY = std::fmin(loY, y);
        hiY = std::fmax(hiY, y);
      }
    }
  }
  loX -= widenX;
  hiX += widenX;
  loY -= widenY;
  hiY += widenY;
  // Intersection only ever tightens the box. A clip of 0..600 and a path of 100..700 leave
  // 100..600; a path of 700..800 leaves a minimum of 700 above a maximum of 600, which
  // ClipBoxIsEmpty reports.
  if (loX > clipXMin) clipXMin = loX;
  if (hiX < clipXMax) clipXMax = hiX;
  if (loY > clipYMin) clipYMin = loY;
  if (hiY < clipYMax) clipYMax = hiY;
}

void GraphicsState::NarrowClipToPath() { NarrowClipToBox(0, 0); }

void GraphicsState::NarrowClipToStroke() {
  const double half = lineWidth / 2;
  // Device x depends on a and c, device y on b and d. A line width of 4 under a plain scale of 3
  // widens each side by 2 * 3 = 6.
  NarrowClipToBox(std::fmax(std::fabs(matrix_.a), std::fabs(matrix_.c)) * half,
                  std::fmax(std::fabs(matrix_.b), std::fabs(matrix_.d)) * half);
}

// Null is turned into an empty path, so the innermost record keeps a path object to append to.
void GraphicsState::SetPath(std::unique_ptr<GraphicsPath> path) {
  path_ = path ? std::move(path) : std::make_unique<GraphicsPath>();
}

void GraphicsState::ClearPath() { path_ = std::make_unique<GraphicsPath>(); }

// Takes ownership and frees the old space, so a pointer obtained earlier from FillColorSpace() is
// dead afterwards. The fill pattern is not touched.
void GraphicsState::SetFillColorSpace(std::unique_ptr<ColorSpace> space) {
  fillColorSpace_ = std::move(space);
}

void GraphicsState::SetStrokeColorSpace(std::unique_ptr<ColorSpace> space) {
  strokeColorSpace_ = std::move(space);
}

void GraphicsState::SetFillPattern(std::unique_ptr<Pattern> pattern) {
  fillPattern_ = std::move(pattern);
}

void GraphicsState::SetStrokePattern(std::unique_ptr<Pattern> pattern) {
  strokePattern_ = std::move(pattern);
}

void GraphicsState::SetFillOpacity(double opacity) { fillOpacity_ = ClampOpacity(opacity); }

void GraphicsState::SetStrokeOpacity(double opacity) { strokeOpacity_ = ClampOpacity(opacity); }

// Replaces all four slots at once; a null entry clears its slot.
void GraphicsState::SetTransferFunctions(
    std::array<std::unique_ptr<PdfFunc>, kTransferFunctionCount> functions) {
  transferFunctions_ = std::move(functions);
}

bool GraphicsState::SetLineDash(const double* array, int count, double phase) {
  // Resetting first makes every early return below leave a solid line. The array passed in must
  // not be this record's own DashArray(), which is freed here.
  dash_.reset();
  dashCount_ = 0;
  dashPhase_ = std::isfinite(phase) ? phase : 0;
  if (!array || count <= 0) return true;
  bool anyPositive = false;
  for (int i = 0; i < count; ++i) {
    // The negated >= catches negatives and NaN, the second test positive infinity. Zeros may pass
    // as long as some entry is positive: {3, 0} is kept, {0, 0} is refused.
    if (!(array[i] >= 0) || !std::isfinite(array[i])) return false;
    if (array[i] > 0) anyPositive = true;
  }
  if (!anyPositive) return false;
  dash_ = std::make_unique<double[]>(count);
  std::memcpy(dash_.get(), array, sizeof(double) * count);
  dashCount_ = count;
  return true;
}

// The offsets e and f are left out because this is a displacement, not a point: with a = 2 and b =
// 0, tx = 5 adds 10 to currentX.
void GraphicsState::AdvanceTextPosition(double tx, double ty) {
  currentX += tx * textMatrix.a + ty * textMatrix.c;
  currentY += tx * textMatrix.b + ty * textMatrix.d;
}

void GraphicsState::MoveCurrentPoint(double dx, double dy) {
  currentX += dx;
  currentY += dy;
}

bool GraphicsState::LookUpBlendMode(const document::PdfValue& value, BlendMode* mode) {
  if (value.IsName()) return FindBlendMode(value.GetName(), mode);
  if (!value.IsArray()) return false;
  const document::PdfArray* array = value.GetArray();
  for (int i = 0; i < array->Length(); ++i) {
    document::PdfValue element;
    array->ValueAt(i, &element);
    // Elements are checked only as far as the search gets: [Multiply 7] gives Multiply, while [Foo
    // 7] fails at the number. An empty array skips the loop and gives Normal.
    if (!element.IsName()) return false;
    if (FindBlendMode(element.GetName(), mode)) return true;
  }
  *mode = BlendMode::Normal;
  return true;
}

}  // namespace morvenda::content
