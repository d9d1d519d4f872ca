// Curve flattening by halving, shared by the fill path (device space) and the
// stroker (user space, flatness judged through the matrix).
#pragma once

#include "engine/raster/raster_path.h"
#include "engine/raster/scan_converter.h"

namespace morvenda::raster {

inline PathPoint Midpoint(const PathPoint& p, const PathPoint& q) {
  return PathPoint{(p.x + q.x) * 0.5, (p.y + q.y) * 0.5};
}

inline double SquaredDistance(const PathPoint& p, const PathPoint& q) {
  const double dx = p.x - q.x, dy = p.y - q.y;
  return dx * dx + dy * dy;
}

// Cuts the cubic p0..p3 by halving until isFlat(start, control1, control2,
// end) holds for a piece or it is down to one of kMaxCurveSegments slots, and
// calls emit(start, end) for each piece in order along the curve. Fixed slots
// instead of recursion: slot i holds a piece that runs to the start of slot
// next[i].
template <typename IsFlat, typename Emit>
void HalveCurve(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3,
                IsFlat&& isFlat, Emit&& emit) {
  struct CurvePiece {
    PathPoint start, control1, control2;
  };
  // Left uninitialised: zeroing all 1025 slots (49 KB) for every curve cost
  // more than the halving itself; only the slots the halving reaches are
  // written, always before they are read.
  union Slot {
    Slot() {}
    CurvePiece piece;
  };
  Slot slots[kMaxCurveSegments + 1];
  int next[kMaxCurveSegments + 1];
  slots[0].piece = CurvePiece{p0, p1, p2};
  slots[kMaxCurveSegments].piece = CurvePiece{p3, p3, p3};
  next[0] = kMaxCurveSegments;
  int i = 0;
  while (i < kMaxCurveSegments) {
    const int j = next[i];
    CurvePiece& piece = slots[i].piece;
    const PathPoint end = slots[j].piece.start;
    if (j - i == 1 || isFlat(piece.start, piece.control1, piece.control2, end)) {
      emit(piece.start, end);
      i = j;
      continue;
    }
    // de Casteljau at t = 1/2: the left half stays in slot i.
    const PathPoint left1 = Midpoint(piece.start, piece.control1);
    const PathPoint across = Midpoint(piece.control1, piece.control2);
    const PathPoint right2 = Midpoint(piece.control2, end);
    const PathPoint left2 = Midpoint(left1, across);
    const PathPoint right1 = Midpoint(across, right2);
    const PathPoint split = Midpoint(left2, right1);
    const int k = (i + j) / 2;
    slots[k].piece = CurvePiece{split, right1, right2};
    piece.control1 = left1;
    piece.control2 = left2;
    next[i] = k;
    next[k] = j;
  }
}

}  // namespace morvenda::raster
