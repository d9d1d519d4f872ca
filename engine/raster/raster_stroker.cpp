// Stroking: curves flattened in user space, dash patterns, one-pixel
// hairlines, and stroke outlines (segment rectangles, caps and joins) that
// are filled through the pixel pipeline.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/raster/curve_halving.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/scan_converter.h"

namespace morvenda::raster {

namespace {

PathPoint ToDevice(const double* m, const PathPoint& p) {
  return PathPoint{m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

// floor() of a device coordinate as an int. FlatPath already clamped the
// coordinates far inside the int range; the bounds here only keep a derived
// value (an interpolated column) from converting out of range.
int FloorToPixel(double v) {
  constexpr double kLimit = 1073741824.0;  // 2^30
  if (!(v > -kLimit)) return -1073741824;
  if (v >= kLimit) return 1073741824;
  return static_cast<int>(std::floor(v));
}

// The unit vector from p to q; (0, 1) for a segment of length 0.
void UnitVector(const PathPoint& p, const PathPoint& q, double* ux, double* uy) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) {
    *ux = 0;
    *uy = 1;
  } else {
    *ux = dx / length;
    *uy = dy / length;
  }
}

// Index of the Last point of the subpath that starts at first (the path's
// last point when the flags end early).
int SubpathEnd(const RasterPath& path, int first) {
  int last = first;
  while (last < path.count - 1 && !(path.flags[last] & kPathLast)) ++last;
  return last;
}

}  // namespace

RasterResult Rasterizer::StrokePath(const RasterPath& path) {
  if (path.count == 0) return RasterResult::PathEmpty;
  std::unique_ptr<RasterPath> flat = FlattenCurves(path, *state, state->flatness);
  if (state->dashCount > 0) {
    // Null: a pattern that cannot be walked, or one that would cut the path
    // into more pieces than the bound; either is stroked undashed.
    std::unique_ptr<RasterPath> dashed = ApplyLineDash(*flat);
    if (dashed != nullptr) flat = std::move(dashed);
  }
  if (state->lineWidth == 0) {
    DrawHairline(*flat);
  } else {
    StrokeWithOutline(*flat);
  }
  return RasterResult::Ok;
}

std::unique_ptr<RasterPath> Rasterizer::FlattenCurves(const RasterPath& path,
                                                      const RasterState& state, double flatness) {
  auto out = std::make_unique<RasterPath>();
  const double flatnessSquared = flatness * flatness;
  PathPoint current{};
  for (int i = 0; i < path.count; ++i) {
    const uint8_t f = path.flags[i];
    if (f & kPathFirst) {
      out->MoveTo(path.points[i].x, path.points[i].y);
      current = path.points[i];
      continue;
    }
    int end = i;
    if (f & kPathControl) {
      if (i + 2 >= path.count) break;
      SubdivideCurve(current, path.points[i], path.points[i + 1], path.points[i + 2], state,
                     flatnessSquared, out.get());
      end = i + 2;
      i += 2;
    } else {
      out->LineTo(path.points[i].x, path.points[i].y);
    }
    current = path.points[end];
    if (path.flags[end] & kPathClosed) out->CloseSubpath();
  }
  return out;
}

void Rasterizer::SubdivideCurve(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2,
                                const PathPoint& p3, const RasterState& state,
                                double flatnessSquared, RasterPath* out) {
  // The halving of curve flattening, kept in user space; only the flatness
  // test looks through the matrix.
  const double* m = state.matrix;
  HalveCurve(
      p0, p1, p2, p3,
      [m, flatnessSquared](const PathPoint& start, const PathPoint& control1,
                           const PathPoint& control2, const PathPoint& end) {
        const PathPoint mid = ToDevice(m, Midpoint(start, end));
        // A NaN makes both tests fail; the halving still ends at one slot.
        return SquaredDistance(ToDevice(m, control1), mid) <= flatnessSquared &&
               SquaredDistance(ToDevice(m, control2), mid) <= flatnessSquared;
      },
      [out](const PathPoint&, const PathPoint& end) { out->LineTo(end.x, end.y); });
}

std::unique_ptr<RasterPath> Rasterizer::ApplyLineDash(const RasterPath& path) {
  const int n = std::min(state->dashCount, static_cast<int>(state->dashArray.size()));
  if (n <= 0) return nullptr;
  const double* entry = state->dashArray.data();
  double total = 0;
  for (int i = 0; i < n; ++i) {
    // A negative or non-finite length has no walk; the pattern is dropped.
    if (!(entry[i] >= 0) || !std::isfinite(entry[i])) return nullptr;
    total += entry[i];
  }
  // All zero: the walk would make no progress.
  if (!(total > 0) || !std::isfinite(total)) return nullptr;

  // An odd number of entries repeats with on and off exchanged, so the
  // pattern's true period is twice the sum; reducing the phase by the sum
  // alone would swap dashes and gaps.
  const double period = (n % 2 == 1) ? 2 * total : total;
  const int periodEntries = (n % 2 == 1) ? 2 * n : n;

  // Only the part of each segment near the clip is walked dash by dash; the
  // rest just advances the pattern. A dash cut there ends out of sight: the
  // box reaches past the clip by more than any cap, join or miter tip.
  const double* m = state->matrix;
  const double stretch = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
  const double reach =
      std::fabs(state->lineWidth) * stretch * std::max(1.0, state->miterLimit) + 2;
  const ClipRegion& clip = *state->clip;
  const bool clipWalk = std::isfinite(reach) && !clip.IsEmpty();
  const double boxX0 = clip.xMin - reach, boxX1 = clip.xMax + reach;
  const double boxY0 = clip.yMin - reach, boxY1 = clip.yMax + reach;
  // The parameter range [t0, t1] of a segment inside the box (Liang-Barsky);
  // false when it misses the box.
  auto visibleRange = [&](const PathPoint& p, const PathPoint& q, double* t0, double* t1) {
    *t0 = 0;
    *t1 = 1;
    if (!clipWalk) return true;
    const double px = m[0] * p.x + m[2] * p.y + m[4], py = m[1] * p.x + m[3] * p.y + m[5];
    const double qx = m[0] * q.x + m[2] * q.y + m[4], qy = m[1] * q.x + m[3] * q.y + m[5];
    const double dx = qx - px, dy = qy - py;
    const double edges[4][2] = {{-dx, px - boxX0}, {dx, boxX1 - px}, {-dy, py - boxY0},
                                {dy, boxY1 - py}};
    for (const auto& e : edges) {
      if (e[0] == 0) {
        if (!(e[1] >= 0)) return false;
        continue;
      }
      const double t = e[1] / e[0];
      if (e[0] < 0) {
        if (t > *t0) *t0 = t;
      } else if (t < *t1) {
        *t1 = t;
      }
      if (!(*t0 <= *t1)) return false;
    }
    return true;
  };

  // Bound the output before walking: a tiny dash over a long path would
  // otherwise make millions of pieces (or, once the length dwarfs the dash
  // in floating point, never finish). Only the walked lengths count.
  double walked = 0;
  for (int i = 0; i + 1 < path.count; ++i) {
    if (path.flags[i] & kPathLast) continue;
    double t0, t1;
    if (!visibleRange(path.points[i], path.points[i + 1], &t0, &t1)) continue;
    const double dx = path.points[i + 1].x - path.points[i].x;
    const double dy = path.points[i + 1].y - path.points[i].y;
    walked += std::sqrt(dx * dx + dy * dy) * (t1 - t0);
  }
  // Dash boundaries met on the walk; the path's own points add output too,
  // but those are bounded by the input.
  if (!(walked / total * n <= kMaxDashPieces)) return nullptr;

  double phase = std::isfinite(state->dashPhase) ? state->dashPhase : 0.0;
  phase -= std::floor(phase / period) * period;
  if (!(phase >= 0)) phase = 0;
  // The starting entry. Rounding can leave the phase equal to the period, so
  // the walk is held to one period and the index wraps.
  int startIndex = 0;
  bool startOn = true;
  for (int k = 0; k < periodEntries && entry[startIndex] <= phase; ++k) {
    phase -= entry[startIndex];
    startOn = !startOn;
    startIndex = (startIndex + 1) % n;
  }
  if (phase < 0) phase = 0;

  auto out = std::make_unique<RasterPath>();
  int index = 0;
  bool on = true;
  double remaining = 0;
  bool pending = true;
  auto nextEntry = [&]() {
    on = !on;
    index = (index + 1) % n;
    remaining = entry[index];
  };
  // Moves the pattern on by a length that is not drawn.
  auto skip = [&](double length) {
    if (!(length > 0)) return;
    pending = true;
    if (length < remaining) {
      remaining -= length;
      return;
    }
    length -= remaining;
    nextEntry();
    length = std::fmod(length, period);  // whole periods change nothing
    for (int k = 0; k < periodEntries && remaining <= length; ++k) {
      length -= remaining;
      nextEntry();
    }
    remaining = std::max(remaining - length, 0.0);
  };

  int pieces = 0;
  for (int first = 0; first < path.count; ++first) {
    if (!(path.flags[first] & kPathFirst)) continue;
    const int last = SubpathEnd(path, first);
    index = startIndex;
    on = startOn;
    remaining = entry[index] - phase;
    pending = true;
    for (int i = first; i < last; ++i) {
      const PathPoint& p = path.points[i];
      const PathPoint& q = path.points[i + 1];
      const double full = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
      double t0, t1;
      if (!visibleRange(p, q, &t0, &t1)) {
        skip(full);
        continue;
      }
      skip(full * t0);
      double x0 = t0 == 0 ? p.x : p.x + (q.x - p.x) * t0;
      double y0 = t0 == 0 ? p.y : p.y + (q.y - p.y) * t0;
      const double x1 = t1 == 1 ? q.x : p.x + (q.x - p.x) * t1;
      const double y1 = t1 == 1 ? q.y : p.y + (q.y - p.y) * t1;
      double len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
      while (len > 0) {
        if (remaining < len) {
          // The prediction bounds the boundaries already; the count is the
          // backstop for rounding that keeps len from shrinking.
          if (++pieces > kMaxDashPieces + n) return nullptr;
          const double t = remaining / len;
          const double nx = x0 + (x1 - x0) * t, ny = y0 + (y1 - y0) * t;
          if (on) {
            if (pending) out->MoveTo(x0, y0);
            out->LineTo(nx, ny);
          }
          len -= remaining;
          x0 = nx;
          y0 = ny;
          nextEntry();
          pending = true;
        } else {
          if (on) {
            if (pending) out->MoveTo(x0, y0);
            out->LineTo(x1, y1);
            pending = false;
          }
          remaining -= len;
          len = 0;
          if (remaining == 0) {
            nextEntry();
            pending = true;
          }
        }
      }
      skip(full * (1 - t1));
    }
    first = last;
  }
  return out;
}

void Rasterizer::StrokeWithOutline(const RasterPath& path) {
  std::unique_ptr<RasterPath> outline = BuildStrokeOutline(path, false);
  FillPathWith(*outline, false, state->strokePattern.get(), state->strokeAlpha);
}

std::unique_ptr<RasterPath> Rasterizer::BuildStrokeOutline(const RasterPath& path,
                                                           bool flattenAndDash) {
  std::unique_ptr<RasterPath> flattened;
  const RasterPath* flat = &path;
  if (flattenAndDash) {
    flattened = FlattenCurves(path, *state, state->flatness);
    if (state->dashCount > 0) {
      std::unique_ptr<RasterPath> dashed = ApplyLineDash(*flattened);
      if (dashed != nullptr) flattened = std::move(dashed);
    }
    flat = flattened.get();
  }

  auto out = std::make_unique<RasterPath>();
  if (flat->count < 2) return out;
  RasterPath& o = *out;
  const double width = state->lineWidth;
  const double r = width / 2;
  const int cap = state->capStyle, join = state->joinStyle;
  const bool adjust = state->strokeAdjust;
  const PathPoint* p = flat->points;
  // Outline point indices per segment of the subpath, for the hints.
  std::vector<int> S, E, C, P;

  for (int first = 0; first < flat->count; ++first) {
    if (!(flat->flags[first] & kPathFirst)) continue;
    const int last = SubpathEnd(*flat, first);
    if (last == first) continue;  // a subpath of one point draws nothing
    const bool closed = (flat->flags[first] & kPathClosed) != 0;
    S.clear();
    E.clear();
    C.clear();
    P.clear();
    const int m0 = o.count;

    for (int i = first; i < last; ++i) {
      const int k = i - first;
      const double x0 = p[i].x, y0 = p[i].y, x1 = p[i + 1].x, y1 = p[i + 1].y;
      double ux, uy;
      UnitVector(p[i], p[i + 1], &ux, &uy);
      const double Z = r * uy, W = r * ux;
      const bool startsOpen = i == first && !closed;
      const bool endsOpen = i + 1 == last && !closed;

      // The segment's rectangle with its caps.
      o.MoveTo(x0 - Z, y0 + W);
      const double kc = 0.55228475 * r, a = kc * ux, b = kc * uy;
      if (startsOpen && cap == 1) {
        o.CurveTo(x0 - Z - a, y0 + W - b, x0 - W - b, y0 - Z + a, x0 - W, y0 - Z);
        o.CurveTo(x0 - W + b, y0 - Z - a, x0 + Z - a, y0 - W - b, x0 + Z, y0 - W);
      } else {
        if (startsOpen && cap == 2) {
          o.LineTo(x0 - Z - W, y0 + W - Z);
          o.LineTo(x0 + Z - W, y0 - W - Z);
        }
        o.LineTo(x0 + Z, y0 - W);
      }
      S.push_back(o.count - 1);
      o.LineTo(x1 + Z, y1 - W);
      if (endsOpen && cap == 1) {
        o.CurveTo(x1 + Z + a, y1 - W + b, x1 + W + b, y1 + Z - a, x1 + W, y1 + Z);
        o.CurveTo(x1 + W - b, y1 + Z + a, x1 - Z + a, y1 + W + b, x1 - Z, y1 + W);
      } else {
        if (endsOpen && cap == 2) {
          o.LineTo(x1 + Z + W, y1 - W + Z);
          o.LineTo(x1 - Z + W, y1 + W + Z);
        }
        o.LineTo(x1 - Z, y1 + W);
      }
      E.push_back(o.count - 1);
      o.CloseSubpath();
      C.push_back(o.count - 1);
      P.push_back(o.count);

      if (adjust && k >= 1) {
        if (k == 1) {
          o.RecordStrokeHint(S[0], E[0], m0, S[1]);
        } else {
          o.RecordStrokeHint(S[k - 1], E[k - 1], S[k - 2] + 1, E[k - 2]);
          o.RecordStrokeHint(S[k - 1], E[k - 1], P[k - 2], S[k]);
        }
        o.RecordStrokeHint(S[k - 1], E[k - 1], C[k], C[k]);
      }

      // The join with the next segment: the following one, or the first one
      // when the subpath is closed.
      int nextStart = -1;
      if (i + 1 < last) {
        nextStart = i + 1;
      } else if (closed) {
        nextStart = first;
      }
      if (nextStart < 0) continue;
      double vx, vy;
      UnitVector(p[nextStart], p[nextStart + 1], &vx, &vy);
      const double c = -(ux * vx + uy * vy);
      double g, f;
      if (c > 0.99999) {
        g = (state->miterLimit + 1) * (state->miterLimit + 1);
        f = 0;
      } else {
        g = std::max(2 / (1 - c), 1.0);
        f = std::sqrt(g - 1);
      }
      if (join == 1) {
        const double kj = 0.276142375 * width;
        o.MoveTo(x1 + r, y1);
        o.CurveTo(x1 + r, y1 + kj, x1 + kj, y1 + r, x1, y1 + r);
        o.CurveTo(x1 - kj, y1 + r, x1 - r, y1 + kj, x1 - r, y1);
        o.CurveTo(x1 - r, y1 - kj, x1 - kj, y1 - r, x1, y1 - r);
        o.CurveTo(x1 + kj, y1 - r, x1 + r, y1 - kj, x1 + r, y1);
      } else {
        const bool tip = join == 0 && std::sqrt(g) <= state->miterLimit;
        o.MoveTo(x1, y1);
        if (ux * vy - uy * vx >= 0) {
          o.LineTo(x1 + Z, y1 - W);
          if (tip) o.LineTo(x1 + Z + f * W, y1 - W + f * Z);
          o.LineTo(x1 + r * vy, y1 - r * vx);
        } else {
          o.LineTo(x1 - r * vy, y1 + r * vx);
          if (tip) o.LineTo(x1 - Z + f * W, y1 + W + f * Z);
          o.LineTo(x1 - Z, y1 + W);
        }
      }
      o.CloseSubpath();
    }

    if (adjust) {
      const int L = last - first - 1;
      const int n = o.count - 1;
      if (L < 2) {
        o.RecordStrokeHint(S[L], E[L], m0, n);
      } else {
        o.RecordStrokeHint(S[L], E[L], S[L - 1] + 1, E[L - 1]);
        o.RecordStrokeHint(S[L], E[L], P[L - 1], n);
      }
      if (closed) {
        o.RecordStrokeHint(S[L], E[L], m0, S[0]);
        o.RecordStrokeHint(S[L], E[L], E[0] + 1, E[0] + 1);
        o.RecordStrokeHint(S[0], E[0], S[L] + 1, E[L]);
        o.RecordStrokeHint(S[0], E[0], P[L], n);
      }
    }
    first = last;
  }
  return out;
}

void Rasterizer::DrawHairline(const RasterPath& path) {
  if (bitmap->width <= 0 || bitmap->height <= 0 || !PlanesCoverBitmap()) return;
  FlatPath flat(path, state->matrix, state->flatness, false);
  if (flat.count == 0) return;
  ClipRegion& clip = *state->clip;
  PaintCursor cursor;
  StartPaintCursor(&cursor, 0, 0, state->strokePattern.get(), nullptr, state->strokeAlpha, false);

  // Rows and columns are walked only where the clip (and the bitmap) can
  // take pixels: a hairline may run millions of rows off the page.
  const int clipLeft = std::max(clip.xMinPixel, 0);
  const int clipRight = std::min(clip.xMaxPixel, bitmap->width - 1);
  const int clipTop = std::max(clip.yMinPixel, 0);
  const int clipBottom = std::min(clip.yMaxPixel, bitmap->height - 1);
  if (clipLeft > clipRight || clipTop > clipBottom) return;

  auto paintRun = [&](int from, int to, int y, bool inside) {
    if (y < clipTop || y > clipBottom) return;
    from = std::max(from, clipLeft);
    to = std::min(to, clipRight);
    if (from > to) return;
    if (inside) {
      PaintRun(&cursor, from, to, y);
    } else {
      for (int x = from; x <= to; ++x) PaintPixelAt(&cursor, x, y, false);
    }
  };

  for (int i = 0; i < flat.count; ++i) {
    const FlatSegment& s = flat.segments[i];
    double x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
    int xa = FloorToPixel(x0), ya = FloorToPixel(y0);
    int xb = FloorToPixel(x1), yb = FloorToPixel(y1);
    const double dxdy = s.dxdy;

    if (ya == yb) {
      const int lo = std::min(xa, xb), hi = std::max(xa, xb);
      const int spanClass = clip.ClassifySpan(lo, hi, ya);
      if (spanClass == kClipAllOutside) continue;
      paintRun(lo, hi, ya, spanClass == kClipAllInside);
      continue;
    }

    if (ya > yb) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    const int rectClass = clip.ClassifyRect(std::min(xa, xb), ya, std::max(xa, xb), yb);
    if (rectClass == kClipAllOutside) continue;
    const bool inside = rectClass == kClipAllInside;
    const int firstRow = std::max(ya + 1, clipTop), lastRow = std::min(yb - 1, clipBottom);

    if (std::fabs(dxdy) <= 1) {
      // Steep: one pixel per row.
      PaintPixelAt(&cursor, xa, ya, inside);
      for (int y = firstRow; y <= lastRow; ++y) {
        PaintPixelAt(&cursor, FloorToPixel((y - y0) * dxdy + x0), y, inside);
      }
      PaintPixelAt(&cursor, xb, yb, inside);
      continue;
    }

    // Shallow: one run per row, from where the line enters the row to where
    // it leaves it.
    auto leaves = [&](int y) { return FloorToPixel((y + 1 - y0) * dxdy + x0); };
    if (x1 - x0 > 0) {
      paintRun(xa, std::max(leaves(ya) - 1, xa), ya, inside);
      for (int y = firstRow; y <= lastRow; ++y) paintRun(leaves(y - 1), leaves(y) - 1, y, inside);
      const int enter = leaves(yb - 1);
      paintRun(enter, std::max(xb, enter), yb, inside);
    } else {
      paintRun(std::min(leaves(ya) + 1, xa), xa, ya, inside);
      for (int y = firstRow; y <= lastRow; ++y) paintRun(leaves(y) + 1, leaves(y - 1), y, inside);
      paintRun(xb, std::max(xb, leaves(yb - 1)), yb, inside);
    }
  }
}

}  // namespace morvenda::raster
