// The current path of the graphics state: subpaths in user space, built by
// the path operators and walked by the device when it paints or clips.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace morvenda::content {

// One run of points from a start point. Point 0 has flag 0; after it come
// either one point with flag 0 (a line end) or three with flags 1, 1, 0
// (two Bezier control points and the curve end).
class SubPath {
 public:
  // A subpath of the one start point, not closed.
  SubPath(double x, double y);

  void AppendPoint(double x, double y);
  void AppendCurve(double x1, double y1, double x2, double y2, double x3, double y3);
  // Appends the first point when the last one differs from it, then marks the
  // subpath closed.
  void CloseLoop();

  int Count() const { return static_cast<int>(xs_.size()); }
  const double* Xs() const { return xs_.data(); }
  const double* Ys() const { return ys_.data(); }
  // 1 for a control point, 0 for an on-curve point.
  const int32_t* Flags() const { return flags_.data(); }
  double X(int i) const { return xs_[i]; }
  double Y(int i) const { return ys_[i]; }
  bool IsControlPoint(int i) const { return flags_[i] != 0; }
  double LastX() const { return xs_.back(); }
  double LastY() const { return ys_.back(); }
  bool IsClosed() const { return closed_; }

 private:
  std::vector<double> xs_;
  std::vector<double> ys_;
  std::vector<int32_t> flags_;
  bool closed_ = false;
};

// The subpaths plus a start point that waits for its first segment: a move-to
// followed by another move-to, or by nothing, never becomes a subpath.
class GraphicsPath {
 public:
  GraphicsPath() = default;
  GraphicsPath(const GraphicsPath& other);
  GraphicsPath& operator=(const GraphicsPath&) = delete;

  // A deep copy on the heap; pattern and shading fills keep one around their work.
  std::unique_ptr<GraphicsPath> Duplicate() const;

  // Records the pending start point, replacing an earlier pending one.
  void StartAt(double x, double y);
  // The segment operations need a non-empty path (IsEmpty() false); the path
  // operators check that and report, so these do not. A pending start point
  // first becomes a new subpath; a line or curve after a close starts a new
  // subpath at the closed one's start point.
  void AppendLine(double x, double y);
  void AppendCurve(double x1, double y1, double x2, double y2, double x3, double y3);
  void CloseLast();

  // No subpath and no pending point.
  bool IsEmpty() const { return subPaths_.empty() && !pending_; }
  bool HasPendingPoint() const { return pending_; }
  double PendingX() const { return pendingX_; }
  double PendingY() const { return pendingY_; }

  int SubPathCount() const { return static_cast<int>(subPaths_.size()); }
  const SubPath& GetSubPath(int i) const { return *subPaths_[i]; }
  // The last subpath; the path must have one.
  const SubPath& LastSubPath() const { return *subPaths_.back(); }

 private:
  // Turns the pending start point into a new subpath; the caller keeps the
  // path non-empty.
  SubPath* CurrentSubPath();
  // CurrentSubPath, or a new one when that is closed.
  SubPath* OpenSubPath();

  bool pending_ = false;
  double pendingX_ = 0;
  double pendingY_ = 0;
  std::vector<std::unique_ptr<SubPath>> subPaths_;
};

}  // namespace morvenda::content
