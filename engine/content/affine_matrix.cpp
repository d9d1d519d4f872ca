#include "engine/content/affine_matrix.h"

#include <cmath>

namespace morvenda::content {

AffineMatrix AffineMatrix::Multiply(const AffineMatrix& first, const AffineMatrix& second) {
  AffineMatrix r;
  r.a = first.a * second.a + first.b * second.c;
  r.b = first.a * second.b + first.b * second.d;
  r.c = first.c * second.a + first.d * second.c;
  r.d = first.c * second.b + first.d * second.d;
  r.e = first.e * second.a + first.f * second.c + second.e;
  r.f = first.e * second.b + first.f * second.d + second.f;
  return r;
}

bool AffineMatrix::Invert(AffineMatrix* inverse) const {
  double det = Determinant();
  if (det == 0 || !std::isfinite(det)) return false;
  AffineMatrix r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.e = (c * f - d * e) / det;
  r.f = (b * e - a * f) / det;
  // A determinant that is merely tiny can still overflow the quotients.
  if (!std::isfinite(r.a) || !std::isfinite(r.b) || !std::isfinite(r.c) || !std::isfinite(r.d) ||
      !std::isfinite(r.e) || !std::isfinite(r.f)) {
    return false;
  }
  *inverse = r;
  return true;
}

}  // namespace morvenda::content
