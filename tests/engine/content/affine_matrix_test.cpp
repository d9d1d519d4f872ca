/*
 * Checks inversion, refusal to invert, and the order of multiplication of the six-number matrix. A
 * successful inverse is judged by multiplying it back to the identity, so the first test relies on
 * Multiply as well as on Invert.
 */
#include "engine/content/affine_matrix.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvenda::content {
namespace {

TEST(AffineMatrixTest, InvertsRegularMatrices) {
  const AffineMatrix rows[] = {
      {1, 0, 0, 1, 0, 0},
      {2, 0, 0, -4, 10, 20},
      {0, 1, 1, 0, 0, 0},
      {0.6, 0.8, -0.8, 0.6, 100, -50},
      {1e-3, 2e-3, 3e-3, -1e-3, 1e5, 1e5},
  };
  for (const AffineMatrix& m : rows) {
    AffineMatrix inverse;
    ASSERT_TRUE(m.Invert(&inverse));
    const AffineMatrix product = AffineMatrix::Multiply(m, inverse);
    EXPECT_NEAR(product.a, 1, 1e-9);
    EXPECT_NEAR(product.b, 0, 1e-9);
    EXPECT_NEAR(product.c, 0, 1e-9);
    EXPECT_NEAR(product.d, 1, 1e-9);
    // The offsets get a wider tolerance than the other four: the last row moves by 1e5, and
    // rounding errors grow with that size.
    EXPECT_NEAR(product.e, 0, 1e-6);
    EXPECT_NEAR(product.f, 0, 1e-6);
  }
}

TEST(AffineMatrixTest, SingularOrNonFiniteMatricesDoNotInvert) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const AffineMatrix rows[] = {
      {0, 0, 0, 0, 0, 0},       // the usual way to hide content
      {1, 2, 2, 4, 0, 0},       // rows in proportion
      {kNaN, 0, 0, 1, 0, 0},    //
      {kInf, 0, 0, 1, 0, 0},    //
      {1, 0, 0, 1, kInf, 0},    // finite determinant, infinite offset
      {1, 0, 0, 1e-320, 0, 0},  // tiny determinant: the inverse overflows
  };
  for (const AffineMatrix& m : rows) {
    // The sevens show that a refused inversion leaves the caller's matrix as it was.
    AffineMatrix inverse{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(m.Invert(&inverse)) << m.a << " " << m.b << " " << m.c << " " << m.d;
    EXPECT_EQ(inverse.a, 7);
    EXPECT_EQ(inverse.f, 7);
  }
}

TEST(AffineMatrixTest, MultiplyAppliesFirstThenSecond) {
  const AffineMatrix scale{2, 0, 0, 3, 0, 0};
  const AffineMatrix shift{1, 0, 0, 1, 10, 20};
  double x, y;
  // Scaling first takes (1, 1) to (2, 3), and the shift then gives (12, 23). The other way round
  // it is (11, 21), then (22, 63).
  AffineMatrix::Multiply(scale, shift).Apply(1, 1, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 23);
  AffineMatrix::Multiply(shift, scale).Apply(1, 1, &x, &y);
  EXPECT_EQ(x, 22);
  EXPECT_EQ(y, 63);
}

}  // namespace
}  // namespace morvenda::content
