#include "engine/content/graphics_path.h"

namespace morvenda::content {

namespace {

// Vectors grow geometrically on their own; a first reservation of 16 points
// covers most subpaths without any reallocation.
constexpr size_t kInitialPoints = 16;

}  // namespace

SubPath::SubPath(double x, double y) {
  xs_.reserve(kInitialPoints);
  ys_.reserve(kInitialPoints);
  flags_.reserve(kInitialPoints);
  xs_.push_back(x);
  ys_.push_back(y);
  flags_.push_back(0);
}

void SubPath::AppendPoint(double x, double y) {
  xs_.push_back(x);
  ys_.push_back(y);
  flags_.push_back(0);
}

void SubPath::AppendCurve(double x1, double y1, double x2, double y2, double x3, double y3) {
  xs_.insert(xs_.end(), {x1, x2, x3});
  ys_.insert(ys_.end(), {y1, y2, y3});
  flags_.insert(flags_.end(), {1, 1, 0});
}

void SubPath::CloseLoop() {
  if (xs_.back() != xs_.front() || ys_.back() != ys_.front()) AppendPoint(xs_.front(), ys_.front());
  closed_ = true;
}

GraphicsPath::GraphicsPath(const GraphicsPath& other)
    : pending_(other.pending_), pendingX_(other.pendingX_), pendingY_(other.pendingY_) {
  subPaths_.reserve(other.subPaths_.size());
  for (const auto& sub : other.subPaths_) subPaths_.push_back(std::make_unique<SubPath>(*sub));
}

std::unique_ptr<GraphicsPath> GraphicsPath::Duplicate() const {
  return std::make_unique<GraphicsPath>(*this);
}

void GraphicsPath::StartAt(double x, double y) {
  pending_ = true;
  pendingX_ = x;
  pendingY_ = y;
}

SubPath* GraphicsPath::CurrentSubPath() {
  if (pending_) {
    subPaths_.push_back(std::make_unique<SubPath>(pendingX_, pendingY_));
    pending_ = false;
  }
  // A segment on an empty path is the caller's fault; doing nothing keeps a
  // missed check from reading past the end.
  return subPaths_.empty() ? nullptr : subPaths_.back().get();
}

SubPath* GraphicsPath::OpenSubPath() {
  SubPath* sub = CurrentSubPath();
  if (sub != nullptr && sub->IsClosed()) {
    // A segment after a close starts a new subpath at the closing point;
    // added to the closed one it would be closed again when painted.
    subPaths_.push_back(std::make_unique<SubPath>(sub->Xs()[0], sub->Ys()[0]));
    sub = subPaths_.back().get();
  }
  return sub;
}

void GraphicsPath::AppendLine(double x, double y) {
  if (SubPath* sub = OpenSubPath()) sub->AppendPoint(x, y);
}

void GraphicsPath::AppendCurve(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (SubPath* sub = OpenSubPath()) sub->AppendCurve(x1, y1, x2, y2, x3, y3);
}

void GraphicsPath::CloseLast() {
  if (SubPath* sub = CurrentSubPath()) sub->CloseLoop();
}

}  // namespace morvenda::content
