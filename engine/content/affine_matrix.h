// The six-number affine transform (a b c d e f) that maps user space to
// device space, shared by the interpreter and the renderer.
#pragma once

namespace morvenda::content {

// x' = a*x + c*y + e, y' = b*x + d*y + f.
struct AffineMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static AffineMatrix Identity() { return AffineMatrix{}; }

  // first x second: apply first, then second (the order in which cm composes).
  static AffineMatrix Multiply(const AffineMatrix& first, const AffineMatrix& second);

  void Apply(double x, double y, double* outX, double* outY) const {
    *outX = a * x + c * y + e;
    *outY = b * x + d * y + f;
  }
  double Determinant() const { return a * d - b * c; }

  // Writes the inverse and answers true; answers false and leaves *inverse
  // untouched when the determinant is zero or not finite, so that no infinity
  // or NaN ever leaves a singular matrix (files hide content with 0 0 0 0 0 0 cm).
  bool Invert(AffineMatrix* inverse) const;
};

}  // namespace morvenda::content
