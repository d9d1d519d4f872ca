// Tiling-pattern fills and strokes: the path becomes the clip, and the
// pattern's cell content runs once per cell that can touch the clip box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/content/color_space.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pattern.h"
#include "engine/content/special_color_spaces.h"
#include "engine/content/tile_range.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfDict;
using document::ReportError;

void ContentInterpreter::PaintTilingPattern(const TilingPattern* pattern, bool stroke,
                                            bool evenOdd) {
  const int64_t position = CurrentStreamPosition();
  AffineMatrix inverseMatrix;
  // A collapsed user space shows nothing, so no cell can show either.
  if (!state_->Matrix().Invert(&inverseMatrix)) return;
  // Pattern space hangs off the base matrix, not the current one.
  const AffineMatrix patternToDevice =
      AffineMatrix::Multiply(pattern->PatternMatrix(), baseMatrix_);
  AffineMatrix deviceToPattern;
  if (!patternToDevice.Invert(&deviceToPattern)) {
    ReportError(position, "tiling pattern matrix cannot be inverted; not drawn");
    return;
  }
  const AffineMatrix patternToUser = AffineMatrix::Multiply(patternToDevice, inverseMatrix);
  // The paint and every cell each save the state: when the saves cannot be
  // made, the cells' clips and matrices would stay behind.
  if (saveDepth_ + 2 > kMaxSaveDepth) {
    ReportError(position, "graphics states saved too deep for a pattern; not drawn");
    return;
  }

  std::unique_ptr<GraphicsPath> keptPath = state_->Path()->Duplicate();
  PushGraphicsState();

  // An uncoloured cell paints in the colour that selected the pattern.
  const ColorSpace* sideSpace = stroke ? state_->StrokeColorSpace() : state_->FillColorSpace();
  const auto* patternSpace = dynamic_cast<const PatternSpace*>(sideSpace);
  if (pattern->PaintType() == 2 && patternSpace != nullptr &&
      patternSpace->Underlying() != nullptr) {
    const ComponentColor color = stroke ? state_->strokeColor : state_->fillColor;
    std::unique_ptr<ColorSpace> fillSpace = patternSpace->Underlying()->Clone();
    std::unique_ptr<ColorSpace> strokeSpace = patternSpace->Underlying()->Clone();
    state_->SetFillColorSpace(std::move(fillSpace));
    device_->ApplyFillColorSpace(state_);
    state_->SetStrokeColorSpace(std::move(strokeSpace));
    device_->ApplyStrokeColorSpace(state_);
    state_->fillColor = color;
    state_->strokeColor = color;
  } else {
    // Black, as a cell that sets no colour of its own would expect.
    state_->SetFillColorSpace(std::make_unique<DeviceGraySpace>());
    device_->ApplyFillColorSpace(state_);
    state_->SetStrokeColorSpace(std::make_unique<DeviceGraySpace>());
    device_->ApplyStrokeColorSpace(state_);
    state_->fillColor = ComponentColor();
    state_->strokeColor = ComponentColor();
  }
  state_->SetFillPattern(nullptr);
  state_->SetStrokePattern(nullptr);
  device_->ApplyFillColor(state_);
  device_->ApplyStrokeColor(state_);

  if (stroke) {
    state_->NarrowClipToStroke();
    device_->ClipToStrokeOutline(state_);
  } else {
    state_->lineWidth = 0;
    device_->ApplyLineWidth(state_);
    state_->NarrowClipToPath();
    if (evenOdd) {
      device_->ClipToPathEvenOdd(state_);
    } else {
      device_->ClipToPath(state_);
    }
  }
  state_->ClearPath();

  PdfDict* resources = pattern->Resources().IsDict() ? pattern->Resources().GetDict() : nullptr;
  const double* box = pattern->Box();
  const double clip[4] = {state_->clipXMin, state_->clipYMin, state_->clipXMax, state_->clipYMax};
  const double xs = std::fabs(pattern->XStep());
  const double ys = std::fabs(pattern->YStep());
  TileRange range;
  const TileRangeResult result =
      ComputeTileRange(deviceToPattern, clip, box, pattern->XStep(), pattern->YStep(), &range);
  if (result == TileRangeResult::BadStep) {
    ReportError(position, "tiling pattern with a zero or unusable step; not drawn");
  } else if (result == TileRangeResult::TooMany) {
    ReportError(position, "tiling pattern needs more than %lld cells; not drawn",
                static_cast<long long>(kMaxPatternTiles));
  }

  const document::PdfValue& content = pattern->Content();
  const int64_t cellCount =
      result == TileRangeResult::Ok && range.firstColumn < range.endColumn &&
              range.firstRow < range.endRow
          ? (int64_t{range.endColumn} - range.firstColumn) * (int64_t{range.endRow} - range.firstRow)
          : 0;
  const double u[6] = {patternToUser.a, patternToUser.b, patternToUser.c,
                       patternToUser.d, patternToUser.e, patternToUser.f};
  if (cellCount > 0 && device_->CanFillTilingPatterns()) {
    device_->FillTilingPattern(state_, content.GetStream(), pattern->PaintType(), resources, u,
                               box, range.firstColumn, range.firstRow, range.endColumn,
                               range.endRow, xs, ys);
  } else if (cellCount > 0) {
    // Each cell is a nested run. A fill that cannot finish within the runs
    // the page has left is not started: half a pattern misleads more than
    // none.
    const int64_t runsLeft = std::max<int64_t>(kMaxNestedRunsInAll - nestedRunsStarted_, 0);
    if (cellCount > runsLeft) {
      ReportError(position,
                  "tiling pattern needs %lld cells, more than the %lld nested runs left; "
                  "not drawn",
                  static_cast<long long>(cellCount), static_cast<long long>(runsLeft));
    } else if (NestedRunAllowed(content, pattern->Identity())) {
      // One scope for all cells: fonts and other resources are read once,
      // not once per cell.
      EnterResourceScope(resources);
      int64_t cells = 0;
      bool stop = false;
      for (int32_t j = range.firstRow; j < range.endRow && !stop; ++j) {
        for (int32_t i = range.firstColumn; i < range.endColumn; ++i) {
          const double dx = i * xs;
          const double dy = j * ys;
          const double cell[6] = {u[0], u[1], u[2], u[3], dx * u[0] + dy * u[2] + u[4],
                                  dx * u[1] + dy * u[3] + u[5]};
          // Cells whose content draws forms or patterns spend more of the
          // budget of nested runs than counted above; past it every further
          // cell would be refused anyway.
          if (!RunForm(content, nullptr, cell, box, false, false, nullptr, false, false, false,
                       nullptr, nullptr, pattern->Identity()) ||
              nestedRunsStarted_ > kMaxNestedRunsInAll) {
            stop = true;
            break;
          }
          if (++cells % kTilesPerAbortPoll == 0 && abortCheck_ != nullptr &&
              abortCheck_(abortData_) != 0) {
            stop = true;
            break;
          }
        }
      }
      LeaveResourceScope();
    }
  }

  PopGraphicsState();
  state_->SetPath(std::move(keptPath));
}

}  // namespace morvenda::content
