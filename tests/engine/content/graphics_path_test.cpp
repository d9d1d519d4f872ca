/*
 * Replays short lists of path operations on a GraphicsPath and compares the resulting subpaths
 * point by point, with their flags and closed state. A move-to only leaves a pending point; the
 * first segment after it turns that point into the start of a subpath. The table covers closing,
 * restarting and empty paths, and the later tests check that a copy is independent and that a long
 * subpath keeps its points.
 */
#include "engine/content/graphics_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvenda::content {
namespace {

// One path operation: m (StartAt), l (AppendLine), c (AppendCurve), h (CloseLast).
struct Op {
  char kind;
  // A move or a line uses the first two values, a curve all six as three x, y pairs, and a close
  // none. Values left out of an initialiser are zero.
  double v[6];
};

struct Point {
  double x, y;
  // 1 marks a control point of a curve and 0 a point the path passes through, so one curve adds
  // the flags 1 1 0.
  int flag;
};

struct ExpectedSubPath {
  std::vector<Point> points;
  bool closed;
};

struct PathRow {
  const char* what;
  std::vector<Op> ops;
  std::vector<ExpectedSubPath> subPaths;
  // True when the operations end with a move-to that no segment has followed.
  bool pending;
};

void RunOps(GraphicsPath* path, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.kind) {
      case 'm':
        path->StartAt(op.v[0], op.v[1]);
        break;
      case 'l':
        path->AppendLine(op.v[0], op.v[1]);
        break;
      case 'c':
        path->AppendCurve(op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]);
        break;
      case 'h':
        path->CloseLast();
        break;
    }
  }
}

// The counts are asserted before any indexing, so a mismatch cannot read past the expected
// vectors. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectPath(const GraphicsPath& path, const std::vector<ExpectedSubPath>& expected) {
  ASSERT_EQ(path.SubPathCount(), static_cast<int>(expected.size()));
  for (int s = 0; s < path.SubPathCount(); ++s) {
    const SubPath& sub = path.GetSubPath(s);
    const ExpectedSubPath& want = expected[s];
    EXPECT_EQ(sub.IsClosed(), want.closed) << "subpath " << s;
    ASSERT_EQ(sub.Count(), static_cast<int>(want.points.size())) << "subpath " << s;
    for (int i = 0; i < sub.Count(); ++i) {
      // Exact comparison of doubles works because the coordinates are small whole numbers that the
      // path should store unchanged.
      EXPECT_EQ(sub.Xs()[i], want.points[i].x) << s << "/" << i;
      EXPECT_EQ(sub.Ys()[i], want.points[i].y) << s << "/" << i;
      EXPECT_EQ(sub.Flags()[i], want.points[i].flag) << s << "/" << i;
    }
  }
}

TEST(GraphicsPathTest, BuildsSubPaths) {
  const PathRow rows[] = {
      {"a second move-to replaces the first",
       {{'m', {1, 2}}, {'m', {3, 4}}, {'l', {5, 6}}},
       {{{{3, 4, 0}, {5, 6, 0}}, false}},
       false},
      {"closing on the first point adds nothing",
       {{'m', {0, 0}}, {'l', {10, 0}}, {'l', {0, 0}}, {'h', {}}},
       {{{{0, 0, 0}, {10, 0, 0}, {0, 0, 0}}, true}},
       false},
      {"closing elsewhere appends the first point",
       {{'m', {0, 0}}, {'l', {10, 0}}, {'l', {10, 10}}, {'h', {}}},
       {{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}, true}},
       false},
      {"closing twice adds the point once",
       {{'m', {0, 0}}, {'l', {10, 0}}, {'h', {}}, {'h', {}}},
       {{{{0, 0, 0}, {10, 0, 0}, {0, 0, 0}}, true}},
       false},
      {"close right after a move-to", {{'m', {7, 8}}, {'h', {}}}, {{{{7, 8, 0}}, true}}, false},
      {"a line after a close starts a new subpath at the start point",
       {{'m', {0, 0}}, {'l', {10, 0}}, {'h', {}}, {'l', {5, 5}}},
       {{{{0, 0, 0}, {10, 0, 0}, {0, 0, 0}}, true}, {{{0, 0, 0}, {5, 5, 0}}, false}},
       false},
      {"a curve adds flags 1 1 0",
       {{'m', {0, 0}}, {'c', {1, 2, 3, 4, 5, 6}}, {'l', {7, 8}}},
       {{{{0, 0, 0}, {1, 2, 1}, {3, 4, 1}, {5, 6, 0}, {7, 8, 0}}, false}},
       false},
      {"two subpaths and a trailing move-to that stays pending",
       {{'m', {0, 0}}, {'l', {1, 1}}, {'m', {2, 2}}, {'l', {3, 3}}, {'m', {9, 9}}},
       {{{{0, 0, 0}, {1, 1, 0}}, false}, {{{2, 2, 0}, {3, 3, 0}}, false}},
       true},
      {"a move-to alone is no subpath", {{'m', {1, 1}}}, {}, true},
      // The operators check for an empty path before a segment; should one
      // slip through, the path ignores it rather than read past its end.
      {"segments on an empty path do nothing",
       {{'l', {1, 1}}, {'c', {1, 2, 3, 4, 5, 6}}, {'h', {}}},
       {},
       false},
  };
  for (const PathRow& row : rows) {
    SCOPED_TRACE(row.what);
    GraphicsPath path;
    RunOps(&path, row.ops);
    ExpectPath(path, row.subPaths);
    EXPECT_EQ(path.HasPendingPoint(), row.pending);
    // A pending point alone already makes a path non-empty: the row with a single move-to has no
    // subpaths but is not empty.
    EXPECT_EQ(path.IsEmpty(), row.subPaths.empty() && !row.pending);
  }
}

TEST(GraphicsPathTest, DuplicateIsDeep) {
  GraphicsPath path;
  // The final move-to leaves 5, 5 pending, so the copy has to carry over that state as well as the
  // finished subpath.
  RunOps(&path, {{'m', {0, 0}}, {'l', {1, 0}}, {'c', {1, 1, 2, 2, 3, 3}}, {'m', {5, 5}}});
  std::unique_ptr<GraphicsPath> copy = path.Duplicate();
  ExpectPath(*copy, {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {2, 2, 1}, {3, 3, 0}}, false}});
  EXPECT_TRUE(copy->HasPendingPoint());
  EXPECT_EQ(copy->PendingX(), 5);

  // Growing and closing the copy, and starting a new subpath in it, leave the
  // original as it was.
  RunOps(copy.get(), {{'l', {6, 6}}, {'m', {0, 1}}, {'l', {4, 4}}, {'h', {}}});
  // The three are the copied subpath, the line from the pending 5, 5 to 6, 6, and the closed one
  // that starts at 0, 1.
  ASSERT_EQ(copy->SubPathCount(), 3);
  ExpectPath(path, {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {2, 2, 1}, {3, 3, 0}}, false}});
  EXPECT_TRUE(path.HasPendingPoint());
}

TEST(GraphicsPathTest, LongSubPathKeepsEveryPoint) {
  GraphicsPath path;
  path.StartAt(0, 0);
  const int kSegments = 1000;
  for (int i = 1; i <= kSegments; ++i) {
    // Odd steps add a line with one point and even steps a curve with three, so the storage has to
    // grow by both amounts.
    if (i % 2) {
      path.AppendLine(i, -i);
    } else {
      path.AppendCurve(i, 0, i, 1, i, 2);
    }
  }
  ASSERT_EQ(path.SubPathCount(), 1);
  const SubPath& sub = path.LastSubPath();
  // That is 1 start point + 500 from the lines + 1500 from the curves = 2001.
  EXPECT_EQ(sub.Count(), 1 + kSegments / 2 + 3 * (kSegments / 2));
  EXPECT_EQ(sub.LastX(), kSegments);
  // Step 1000 is even, so the subpath ends with a curve whose end point is 1000, 2.
  EXPECT_EQ(sub.LastY(), 2);
  // Point 1 is the end of the very first line, 1, -1; it must still be intact after all the later
  // growth.
  EXPECT_EQ(sub.Y(1), -1);
}

}  // namespace
}  // namespace morvenda::content
