/*
 * Checks how a path grows point by point and how the flags stored beside the points mark where
 * subpaths start, end and close. MoveTo starts a subpath, LineTo and CurveTo extend it from the
 * current point, and CloseSubpath ends it, after which a new MoveTo is needed. The tests read the
 * point and flag arrays directly, so they depend on that layout.
 */
#include "engine/raster/raster_path.h"

#include <gtest/gtest.h>

namespace morvenda::raster {
namespace {

TEST(RasterPathTest, OperationsWithoutCurrentPointAnswerPointMissing) {
  RasterPath path;
  EXPECT_EQ(path.LineTo(1, 1), RasterResult::PointMissing);
  EXPECT_EQ(path.CurveTo(1, 1, 2, 2, 3, 3), RasterResult::PointMissing);
  EXPECT_EQ(path.CloseSubpath(), RasterResult::PointMissing);
  EXPECT_EQ(path.count, 0);
  double x, y;
  EXPECT_FALSE(path.GetCurrentPoint(&x, &y));
}

TEST(RasterPathTest, RepeatedMoveToKeepsFirstPoint) {
  RasterPath path;
  EXPECT_EQ(path.MoveTo(1, 2), RasterResult::Ok);
  EXPECT_EQ(path.MoveTo(3, 4), RasterResult::MoveToRepeated);
  ASSERT_EQ(path.count, 1);
  EXPECT_EQ(path.points[0].x, 1);
  EXPECT_EQ(path.points[0].y, 2);
  EXPECT_EQ(path.flags[0], kPathFirst | kPathLast);
}

// The added copy gives the subpath separate first and last points, so the two flags no longer
// share one entry.
TEST(RasterPathTest, ClosingALonePointAppendsAnEqualPoint) {
  RasterPath path;
  path.MoveTo(5, 6);
  EXPECT_EQ(path.CloseSubpath(), RasterResult::Ok);
  ASSERT_EQ(path.count, 2);
  EXPECT_EQ(path.points[1].x, 5);
  EXPECT_EQ(path.points[1].y, 6);
  EXPECT_EQ(path.flags[0], kPathFirst | kPathClosed);
  EXPECT_EQ(path.flags[1], kPathLast | kPathClosed);
}

// The last line already returns to (0, 0), so closing only adds kPathClosed to the first and last
// of the four points.
TEST(RasterPathTest, TriangleClosedOnItsStartGainsNoPoint) {
  RasterPath path;
  path.MoveTo(0, 0);
  path.LineTo(10, 0);
  path.LineTo(0, 10);
  path.LineTo(0, 0);
  EXPECT_EQ(path.CloseSubpath(), RasterResult::Ok);
  ASSERT_EQ(path.count, 4);
  EXPECT_EQ(path.flags[0], kPathFirst | kPathClosed);
  EXPECT_EQ(path.flags[1], 0);
  EXPECT_EQ(path.flags[3], kPathLast | kPathClosed);

  double x, y;
  EXPECT_FALSE(path.GetCurrentPoint(&x, &y));
  EXPECT_EQ(path.LineTo(1, 1), RasterResult::PointMissing);
  EXPECT_EQ(path.MoveTo(20, 20), RasterResult::Ok);
  EXPECT_EQ(path.flags[4], kPathFirst | kPathLast);
}

TEST(RasterPathTest, CurveStoresTwoControlPointsThenItsEnd) {
  RasterPath path;
  path.MoveTo(0, 0);
  EXPECT_EQ(path.CurveTo(1, 2, 3, 4, 5, 6), RasterResult::Ok);
  ASSERT_EQ(path.count, 4);
  EXPECT_EQ(path.flags[0], kPathFirst);
  EXPECT_EQ(path.flags[1], kPathControl);
  EXPECT_EQ(path.flags[2], kPathControl);
  EXPECT_EQ(path.flags[3], kPathLast);
  double x, y;
  ASSERT_TRUE(path.GetCurrentPoint(&x, &y));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
}

TEST(RasterPathTest, AppendedOpenSubpathCanBeContinued) {
  RasterPath closed;
  closed.MoveTo(0, 0);
  closed.LineTo(1, 0);
  closed.CloseSubpath();
  RasterPath open;
  open.MoveTo(5, 5);
  open.LineTo(6, 5);
  open.RecordStrokeHint(0, 1, 0, 1);

  // The closed path holds 3 points, its close having added one, so the appended subpath starts at
  // index 3.
  EXPECT_EQ(closed.AppendPath(open), 2);
  EXPECT_EQ(closed.count, 5);
  EXPECT_EQ(closed.hintCount, 0);  // hints are not copied
  EXPECT_EQ(closed.LineTo(7, 7), RasterResult::Ok);
  EXPECT_EQ(closed.CloseSubpath(), RasterResult::Ok);
  // The close went back to the appended subpath's start.
  EXPECT_EQ(closed.points[closed.count - 1].x, 5);
  EXPECT_EQ(closed.flags[3], kPathFirst | kPathClosed);
}

TEST(RasterPathTest, CapacityStartsAt32AndDoubles) {
  RasterPath path;
  EXPECT_EQ(path.capacity, 0);
  path.MoveTo(0, 0);
  EXPECT_EQ(path.capacity, 32);
  // With the MoveTo, these 31 lines fill all 32 slots without growing the arrays.
  for (int i = 1; i < 32; ++i) path.LineTo(i, 0);
  EXPECT_EQ(path.capacity, 32);
  path.LineTo(32, 0);  // the 33rd point
  EXPECT_EQ(path.capacity, 64);
  EXPECT_EQ(path.points[32].x, 32);
}

TEST(RasterPathTest, TranslateMovesEveryPoint) {
  RasterPath path;
  path.MoveTo(1, 2);
  path.CurveTo(3, 4, 5, 6, 7, 8);
  path.Translate(10, -1);
  EXPECT_EQ(path.points[0].x, 11);
  // Control points move too: the second one's y goes from 6 to 5.
  EXPECT_EQ(path.points[2].y, 5);
  EXPECT_EQ(path.points[3].x, 17);
}

}  // namespace
}  // namespace morvenda::raster
