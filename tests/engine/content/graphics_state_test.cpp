/*
 * Checks the record that holds drawing state while page content runs, from page matrix and clip
 * box to path, colours, dashes, opacities and text position, together with the lookup of blend
 * modes. The cases build a state for a page box, change it and compare exact numbers. PushCopy
 * returns a new record that points back to the one it came from, and the path moves along with it;
 * PopToSaved hands the path and current point back and returns the older record, so callers go on
 * with the returned pointer. The counter liveObjects, shared by two test doubles, shows the clones
 * and deletes along that chain.
 */
#include "engine/content/graphics_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/document/value.h"

namespace morvenda::content {
namespace {

using document::PageBox;
using document::PdfValue;

const PageBox kLetter{0, 0, 612, 792};

// Compares entry by entry with a small tolerance, since scales such as 150/72 have no exact binary
// form. A matrix maps (x, y) to (a*x + c*y + e, b*x + d*y + f), which is how the expected numbers
// in these tests are worked out.
void ExpectMatrix(const AffineMatrix& m, const AffineMatrix& want) {
  EXPECT_NEAR(m.a, want.a, 1e-9);
  EXPECT_NEAR(m.b, want.b, 1e-9);
  EXPECT_NEAR(m.c, want.c, 1e-9);
  EXPECT_NEAR(m.d, want.d, 1e-9);
  EXPECT_NEAR(m.e, want.e, 1e-9);
  EXPECT_NEAR(m.f, want.f, 1e-9);
}

// Page coordinates grow upward, so a downward device needs a flip: at 72 dpi and rotation 0 the
// matrix {1, 0, 0, -1, 0, 792} sends the top edge y = 792 to device 0. Rotations of 90 and 270
// swap width and height, and 45, not being a quarter turn, gives the same result as 0.
TEST(GraphicsStateTest, PageMatrixForEveryRotation) {
  const double s = 150.0 / 72.0;
  // A box away from the origin shows that its corner is subtracted before scaling. It measures 100
  // by 200 points; at rotation 0 the corner (10, 20) lands on device (0, 200 * s), because 10 * s
  // - 10 * s = 0 and -20 * s + 220 * s = 200 * s.
  const PageBox offset{10, 20, 110, 220};
  const struct {
    double dpi;
    PageBox box;
    int rotation;
    bool downward;
    AffineMatrix matrix;
    double width, height;
  } rows[] = {
      {72, kLetter, 0, true, {1, 0, 0, -1, 0, 792}, 612, 792},
      {72, kLetter, 0, false, {1, 0, 0, 1, 0, 0}, 612, 792},
      {72, kLetter, 90, true, {0, 1, 1, 0, 0, 0}, 792, 612},
      {72, kLetter, 90, false, {0, -1, 1, 0, 0, 612}, 792, 612},
      {72, kLetter, 180, true, {-1, 0, 0, 1, 612, 0}, 612, 792},
      {72, kLetter, 180, false, {-1, 0, 0, -1, 612, 792}, 612, 792},
      {72, kLetter, 270, true, {0, -1, -1, 0, 792, 612}, 792, 612},
      {72, kLetter, 270, false, {0, 1, -1, 0, 792, 0}, 792, 612},
      {72, kLetter, 45, true, {1, 0, 0, -1, 0, 792}, 612, 792},
      {150, offset, 0, true, {s, 0, 0, -s, -10 * s, 220 * s}, 100 * s, 200 * s},
      {150, offset, 90, true, {0, s, s, 0, -20 * s, -10 * s}, 200 * s, 100 * s},
      {150, offset, 180, false, {-s, 0, 0, -s, 110 * s, 220 * s}, 100 * s, 200 * s},
      {150, offset, 270, true, {0, -s, -s, 0, 220 * s, 110 * s}, 200 * s, 100 * s},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.dpi) + " dpi, rotation " + std::to_string(row.rotation) +
                 (row.downward ? " down" : " up"));
    // The two equal leading arguments are the horizontal and vertical resolution, so these rows
    // cover uniform scaling.
    GraphicsState state(row.dpi, row.dpi, row.box, row.rotation, row.downward);
    ExpectMatrix(state.Matrix(), row.matrix);
    EXPECT_NEAR(state.pageWidth, row.width, 1e-9);
    EXPECT_NEAR(state.pageHeight, row.height, 1e-9);
    // The lower bounds are compared exactly because a new state starts its clip at plain zero,
    // whereas the upper bounds come out of scaled arithmetic.
    EXPECT_EQ(state.clipXMin, 0);
    EXPECT_EQ(state.clipYMin, 0);
    EXPECT_NEAR(state.clipXMax, row.width, 1e-9);
    EXPECT_NEAR(state.clipYMax, row.height, 1e-9);
    // Whatever the rotation, the page box fills the device page exactly.
    double xMin, yMin, xMax, yMax;
    // Asserted rather than expected, because the four variables start without a value and may be
    // read only after the call has succeeded.
    ASSERT_TRUE(state.ComputeUserClipBox(&xMin, &yMin, &xMax, &yMax));
    EXPECT_NEAR(xMin, row.box.x1, 1e-9);
    EXPECT_NEAR(yMin, row.box.y1, 1e-9);
    EXPECT_NEAR(xMax, row.box.x2, 1e-9);
    EXPECT_NEAR(yMax, row.box.y2, 1e-9);
  }
}

// Pins the values that drawing relies on before any operator has set them. Zero in DeviceGray is
// black, so fill starts as opaque black without a pattern. The path object already exists and is
// merely empty, so path calls need no null check on a new state, while a null DashArray stands for
// a solid line.
TEST(GraphicsStateTest, DefaultsOfANewRecord) {
  GraphicsState state(72, 72, kLetter, 0, true);
  ASSERT_NE(state.FillColorSpace(), nullptr);
  EXPECT_EQ(state.FillColorSpace()->GetKind(), ColorSpaceKind::DeviceGray);
  EXPECT_EQ(state.StrokeColorSpace()->GetKind(), ColorSpaceKind::DeviceGray);
  for (int i = 0; i < kMaxColorComponents; ++i) EXPECT_EQ(state.fillColor.c[i], 0);
  EXPECT_EQ(state.FillPattern(), nullptr);
  EXPECT_EQ(state.blendMode, BlendMode::Normal);
  EXPECT_EQ(state.FillOpacity(), 1.0);
  EXPECT_EQ(state.lineWidth, 1.0);
  EXPECT_EQ(state.miterLimit, 10.0);
  EXPECT_EQ(state.flatness, 1);
  EXPECT_EQ(state.horizontalScaling, 1.0);
  EXPECT_EQ(state.DashArray(), nullptr);
  ASSERT_NE(state.Path(), nullptr);
  EXPECT_TRUE(state.Path()->IsEmpty());
  EXPECT_EQ(state.Saved(), nullptr);
  ExpectMatrix(state.textMatrix, AffineMatrix::Identity());
}

// Both ways of setting the matrix hold each entry within -1e10 to 1e10, so repeated scaling cannot
// grow without bound.
TEST(GraphicsStateTest, MatrixEntriesAreClamped) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  GraphicsState state(72, 72, kLetter, 0, true);
  state.ReplaceMatrix(1, 0, 0, 1, 0, 0);
  state.ComposeMatrix(1e6, 0, 0, 1e6, 0, 0);
  // The second scaling would give 1e6 * 1e6 = 1e12, which is cut to 1e10.
  state.ComposeMatrix(1e6, 0, 0, 1e6, 0, 0);
  EXPECT_EQ(state.Matrix().a, 1e10);
  EXPECT_EQ(state.Matrix().d, 1e10);
  // NaN fails ordinary comparisons, so it needs a defined result of its own: it ends up at the
  // lower limit, -1e10. Entries already in range, here 2, 3 and 4, pass through unchanged.
  state.ReplaceMatrix(kNaN, -1e300, 1e300, 2, 3, 4);
  ExpectMatrix(state.Matrix(), {-1e10, -1e10, 1e10, 2, 3, 4});

  state.ReplaceMatrix(2, 0, 0, 2, 10, 10);
  state.ComposeMatrix(1, 0, 0, 1, 5, 0);  // translation in user space
  // The new matrix applies before the current one, so the shift of 5 is scaled by 2 and added to
  // the old offset: 2 * 5 + 10 = 20. Applied afterwards it would have given 15.
  ExpectMatrix(state.Matrix(), {2, 0, 0, 2, 20, 10});
}

// The user clip box comes from mapping the device clip back through the inverse matrix. An
// all-zero matrix has no inverse, so the call returns false and the preset -1 shows that the
// output was not written.
TEST(GraphicsStateTest, UserClipBoxNeedsAnInvertibleMatrix) {
  GraphicsState state(72, 72, kLetter, 0, true);
  state.ComposeMatrix(0, 0, 0, 0, 0, 0);
  double box[4] = {-1, -1, -1, -1};
  EXPECT_FALSE(state.ComputeUserClipBox(&box[0], &box[1], &box[2], &box[3]));
  EXPECT_EQ(box[0], -1);
}

// Works on one state in sequence, so each block starts from the bounds the previous one left.
TEST(GraphicsStateTest, NarrowsClipToPathAndStroke) {
  GraphicsState state(72, 72, kLetter, 0, true);
  // This matrix swaps the axes and scales by 3, so device x is 3 * y and device y is 3 * x. A
  // mix-up of axes would therefore show in the bounds.
  state.ReplaceMatrix(0, 3, 3, 0, 0, 0);
  state.Path()->StartAt(1, 1);
  state.Path()->AppendCurve(2, 1, 1, 4, 2, 4);  // control points count too

  GraphicsState* saved = state.PushCopy();
  // The points (1,1), (2,1), (1,4) and (2,4) have y from 1 to 4 and x from 1 to 2, giving device x
  // 3 to 12 and device y 3 to 6.
  saved->NarrowClipToPath();
  EXPECT_EQ(saved->clipXMin, 3);
  EXPECT_EQ(saved->clipXMax, 12);
  EXPECT_EQ(saved->clipYMin, 3);
  EXPECT_EQ(saved->clipYMax, 6);
  // Restoring drops the narrowed clip but keeps the path, so the stroke case below starts from the
  // full page with the same curve.
  ASSERT_EQ(saved->PopToSaved(), &state);

  state.lineWidth = 2;
  // Half the line width, 1, times the matrix scale of 3 gives the margin of 3 around the path box:
  // x 3 - 3 to 12 + 3, y 3 - 3 to 6 + 3.
  state.NarrowClipToStroke();  // widened by 3 each way
  EXPECT_EQ(state.clipXMin, 0);
  EXPECT_EQ(state.clipXMax, 15);
  EXPECT_EQ(state.clipYMin, 0);
  EXPECT_EQ(state.clipYMax, 9);

  // Bounds only move inward: the far point leaves the maxima alone.
  state.Path()->AppendLine(1000, 1000);
  // The path now reaches device 3000 on both axes. The minima still rise from 0 to 3, because the
  // fill box has no stroke margin.
  state.NarrowClipToPath();
  EXPECT_EQ(state.clipXMin, 3);
  EXPECT_EQ(state.clipXMax, 15);
  EXPECT_EQ(state.clipYMin, 3);
  EXPECT_EQ(state.clipYMax, 9);

  // An empty path narrows to the box (0,0)-(0,0): nothing can be painted.
  state.ClearPath();
  state.NarrowClipToPath();
  EXPECT_EQ(state.clipXMin, 3);
  EXPECT_EQ(state.clipXMax, 0);
  // The box counts as empty because its minimum of 3 lies beyond its maximum of 0.
  EXPECT_TRUE(state.ClipBoxIsEmpty());
  // Moving the origin shifts the matrix offset and all four bounds by the same amount. The
  // inverted bounds keep their order, 8 against 5, so an empty clip stays empty.
  state.TranslateDeviceOrigin(5, -2);
  EXPECT_EQ(state.clipXMin, 8);
  EXPECT_EQ(state.clipXMax, 5);
  EXPECT_EQ(state.clipYMin, 1);
  EXPECT_EQ(state.clipYMax, -2);
  EXPECT_EQ(state.Matrix().e, 5);
  EXPECT_EQ(state.Matrix().f, -2);
}

// A transfer function and a pattern that count their live copies, so that the
// tests see every clone and every delete.
int liveObjects = 0;

// Every constructor adds one to liveObjects and the destructor takes one away, so the counter
// equals the number of objects alive. Clone goes through the copy constructor, which must count as
// well or the balance would turn negative on delete.
class CountedFunc : public PdfFunc {
 public:
  CountedFunc() { ++liveObjects; }
  CountedFunc(const CountedFunc& other) : PdfFunc(other) { ++liveObjects; }
  ~CountedFunc() override { --liveObjects; }
  std::unique_ptr<PdfFunc> Clone() const override { return std::make_unique<CountedFunc>(*this); }
  int GetFunctionType() const override { return -1; }
  void Evaluate(const double* in, double* out) const override { out[0] = in[0]; }
  bool IsValid() const override { return true; }
};

// Follows the same counting scheme and shares the counter with CountedFunc, so the tests read one
// total for both kinds.
class CountedPattern : public Pattern {
 public:
  CountedPattern() : Pattern(1) { ++liveObjects; }
  CountedPattern(const CountedPattern& other) : Pattern(other) { ++liveObjects; }
  ~CountedPattern() override { --liveObjects; }
  std::unique_ptr<Pattern> Clone() const override {
    return std::make_unique<CountedPattern>(*this);
  }
};

// Walks through two nested saves and their restores, checking ownership through the counter and
// values through the fields.
TEST(GraphicsStateTest, SaveAndRestoreChain) {
  liveObjects = 0;
  auto* page = new GraphicsState(72, 72, kLetter, 0, true);
  page->lineWidth = 3;
  page->fillColor.c[0] = 0x8000;
  const double dash[] = {4, 2};
  page->SetLineDash(dash, 2, 1);
  page->SetFillPattern(std::make_unique<CountedPattern>());
  page->SetTransferFunctions({std::make_unique<CountedFunc>(), nullptr, nullptr, nullptr});
  page->SetFillColorSpace(std::make_unique<DeviceCmykSpace>());
  // One pattern and one function; the three null transfer slots and the colour space add nothing
  // to the count.
  EXPECT_EQ(liveObjects, 2);

  // q: the copy clones what it owns and takes over the path.
  GraphicsState* inner = page->PushCopy();
  EXPECT_EQ(inner->Saved(), page);
  EXPECT_EQ(liveObjects, 4);
  EXPECT_NE(inner->FillPattern(), page->FillPattern());
  EXPECT_NE(inner->TransferFunction(0), page->TransferFunction(0));
  EXPECT_EQ(inner->TransferFunction(1), nullptr);
  EXPECT_NE(inner->FillColorSpace(), page->FillColorSpace());
  EXPECT_EQ(inner->FillColorSpace()->GetKind(), ColorSpaceKind::DeviceCmyk);
  ASSERT_EQ(inner->DashCount(), 2);
  EXPECT_NE(inner->DashArray(), page->DashArray());
  EXPECT_EQ(inner->DashArray()[0], 4);
  EXPECT_EQ(inner->DashPhase(), 1);
  EXPECT_EQ(inner->lineWidth, 3);
  EXPECT_EQ(inner->fillColor.c[0], 0x8000);

  // Changes inside q ... Q.
  inner->lineWidth = 7;
  inner->fillColor.c[0] = 0x10000;
  inner->ComposeMatrix(2, 0, 0, 2, 0, 0);
  inner->clipXMax = 100;
  // Clearing the dash, the pattern and the colour space on the inner record must leave the outer
  // one's own copies intact, which is checked after the restore.
  inner->SetLineDash(nullptr, 0, 0);
  inner->SetFillPattern(nullptr);
  inner->SetFillColorSpace(std::make_unique<DeviceRgbSpace>());
  inner->Path()->StartAt(1, 2);
  inner->Path()->AppendLine(3, 4);
  inner->currentX = 3;
  inner->currentY = 4;
  inner->lineStartX = 5;
  inner->lineStartY = 6;
  // Dropping the inner pattern leaves three: the outer pattern and one function in each record.
  EXPECT_EQ(liveObjects, 3);

  // A second level, restored at once.
  GraphicsState* innermost = inner->PushCopy();
  innermost->lineWidth = 9;
  innermost->Path()->AppendLine(5, 6);
  // The restore also deletes the record it was called on, so innermost must not be used after this
  // line.
  ASSERT_EQ(innermost->PopToSaved(), inner);
  EXPECT_EQ(inner->lineWidth, 7);
  // The line added one level deeper is still there, giving the points (1,2), (3,4) and (5,6): the
  // path is handed back, not reverted.
  EXPECT_EQ(inner->Path()->LastSubPath().Count(), 3);

  // Q: the path, current point and line start survive; the rest reverts.
  GraphicsState* restored = inner->PopToSaved();
  ASSERT_EQ(restored, page);
  EXPECT_EQ(page->lineWidth, 3);
  EXPECT_EQ(page->fillColor.c[0], 0x8000);
  ExpectMatrix(page->Matrix(), {1, 0, 0, -1, 0, 792});
  EXPECT_EQ(page->clipXMax, 612);
  EXPECT_EQ(page->DashCount(), 2);
  EXPECT_NE(page->FillPattern(), nullptr);
  EXPECT_EQ(page->FillColorSpace()->GetKind(), ColorSpaceKind::DeviceCmyk);
  ASSERT_NE(page->Path(), nullptr);
  ASSERT_EQ(page->Path()->SubPathCount(), 1);
  EXPECT_EQ(page->Path()->LastSubPath().Count(), 3);
  EXPECT_EQ(page->currentX, 3);
  EXPECT_EQ(page->currentY, 4);
  EXPECT_EQ(page->lineStartX, 5);
  EXPECT_EQ(page->lineStartY, 6);
  // The inner record's function went with it, leaving just the pattern and function the page
  // started with.
  EXPECT_EQ(liveObjects, 2);

  // Q with nothing saved changes nothing.
  EXPECT_EQ(page->PopToSaved(), page);
  EXPECT_EQ(page->lineWidth, 3);
  delete page;
  EXPECT_EQ(liveObjects, 0);
}

// Deleting the innermost record of a chain that was never restored frees every
// record and path once (the sanitizer build checks the "once"), and a very
// deep chain does not recurse.
TEST(GraphicsStateTest, DeletingAnUnrestoredChainIsSafe) {
  liveObjects = 0;
  auto* state = new GraphicsState(72, 72, kLetter, 0, true);
  state->SetStrokePattern(std::make_unique<CountedPattern>());
  state->Path()->StartAt(0, 0);
  state->Path()->AppendLine(1, 1);
  // Only the newest pointer is kept; each record is reached through the one saved after it.
  for (int i = 0; i < 200000; ++i) state = state->PushCopy();
  // The first pattern plus one clone for each of the 200000 copies.
  EXPECT_EQ(liveObjects, 200001);
  EXPECT_EQ(state->Path()->SubPathCount(), 1);
  delete state;
  EXPECT_EQ(liveObjects, 0);
}

// Entries must be finite and not negative, and at least one must be above zero, or a walk along
// the line would never move on. An empty array is a valid request for a solid line and returns
// true; a rejected one returns false and also leaves the line solid.
TEST(GraphicsStateTest, DashArraysThatCannotAdvanceAreSolid) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    std::vector<double> dash;
    double phase;
    bool accepted;
    int count;
    double storedPhase;
  } rows[] = {
      {"ordinary", {3, 1}, 2, true, 2, 2},
      {"zero and positive", {0, 2}, 0, true, 2, 0},
      {"solid", {}, 0, true, 0, 0},
      {"negative entry", {-2, 1}, 0, false, 0, 0},
      {"all zeros", {0, 0}, 0, false, 0, 0},
      {"NaN entry", {1, kNaN}, 0, false, 0, 0},
      {"infinite entry", {kInf}, 0, false, 0, 0},
      {"infinite phase", {1, 1}, kInf, true, 2, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    GraphicsState state(72, 72, kLetter, 0, true);
    const double before[] = {5, 5};
    // A dash is set beforehand so that a rejected array is seen to clear the old pattern rather
    // than keep it.
    state.SetLineDash(before, 2, 1);
    EXPECT_EQ(state.SetLineDash(row.dash.data(), static_cast<int>(row.dash.size()), row.phase),
              row.accepted);
    EXPECT_EQ(state.DashCount(), row.count);
    EXPECT_EQ(state.DashArray() == nullptr, row.count == 0);
    // An infinite phase alone does not reject the dash; the entries are kept and the phase becomes
    // 0.
    EXPECT_EQ(state.DashPhase(), row.storedPhase);
  }
}

// Out-of-range values go to the nearer end, so 2 becomes 1 and -1 becomes 0. NaN becomes 1, fully
// opaque.
TEST(GraphicsStateTest, OpacitiesStayInZeroToOne) {
  const struct {
    double in, out;
  } rows[] = {{0.5, 0.5}, {2, 1}, {-1, 0}, {0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& row : rows) {
    GraphicsState state(72, 72, kLetter, 0, true);
    state.SetFillOpacity(row.in);
    state.SetStrokeOpacity(row.in);
    EXPECT_EQ(state.FillOpacity(), row.out) << row.in;
    EXPECT_EQ(state.StrokeOpacity(), row.out) << row.in;
  }
}

TEST(GraphicsStateTest, TextPositionMovesUnderTheTextMatrix) {
  GraphicsState state(72, 72, kLetter, 0, true);
  state.textMatrix = {0, 2, -2, 0, 100, 100};  // the offset does not enter
  state.currentX = 1;
  state.currentY = 1;
  // The linear part turns (3, 4) into (0 * 3 - 2 * 4, 2 * 3 + 0 * 4) = (-8, 6). Adding the matrix
  // offset of 100 here would count the position twice.
  state.AdvanceTextPosition(3, 4);
  EXPECT_EQ(state.currentX, 1 - 8);
  EXPECT_EQ(state.currentY, 1 + 6);
  // Moves by plain addition without the text matrix: -7 + 10 = 3 and 7 - 10 = -3.
  state.MoveCurrentPoint(10, -10);
  EXPECT_EQ(state.currentX, 3);
  EXPECT_EQ(state.currentY, -3);
}

// Blend-mode values, built as the parser would give them.
PdfValue Name(const char* name) {
  PdfValue value;
  value.SetName(name);
  return value;
}

// With withNumber set, the number goes in front of the names, so a lookup meets it before any
// usable mode.
PdfValue Array(std::initializer_list<const char*> names, bool withNumber = false) {
  PdfValue value;
  value.SetNewArray(nullptr);
  if (withNumber) {
    PdfValue number;
    number.SetInt(3);
    value.GetArray()->PushValue(&number);
  }
  for (const char* name : names) {
    PdfValue element = Name(name);
    value.GetArray()->PushValue(&element);
  }
  return value;
}

// In an array the first known name wins, and an array without one, even an empty one, counts as
// found with Normal. A number ahead of the names makes the lookup fail. Names are case-sensitive,
// and Compatible is another name for Normal.
TEST(GraphicsStateTest, LooksUpBlendModes) {
  PdfValue number;
  number.SetReal(2);
  const struct {
    const char* what;
    PdfValue value;
    bool found;
    BlendMode mode;
  } rows[] = {
      {"Screen", Name("Screen"), true, BlendMode::Screen},
      {"Compatible", Name("Compatible"), true, BlendMode::Normal},
      {"Luminosity", Name("Luminosity"), true, BlendMode::Luminosity},
      {"ColorDodge", Name("ColorDodge"), true, BlendMode::ColorDodge},
      {"unknown name", Name("Foo"), false, BlendMode::Darken},
      {"lower case", Name("screen"), false, BlendMode::Darken},
      {"[Foo Screen]", Array({"Foo", "Screen"}), true, BlendMode::Screen},
      {"[Multiply Screen]", Array({"Multiply", "Screen"}), true, BlendMode::Multiply},
      {"[Foo]", Array({"Foo"}), true, BlendMode::Normal},
      {"[]", Array({}), true, BlendMode::Normal},
      {"[3 Screen]", Array({"Screen"}, true), false, BlendMode::Darken},
      {"number", std::move(number), false, BlendMode::Darken},
  };
  for (const auto& row : rows) {
    // Darken is expected in no successful row, so seeing it afterwards proves that a failed lookup
    // left the output alone.
    BlendMode mode = BlendMode::Darken;
    EXPECT_EQ(GraphicsState::LookUpBlendMode(row.value, &mode), row.found) << row.what;
    EXPECT_EQ(mode, row.mode) << row.what;
  }
}

}  // namespace
}  // namespace morvenda::content
