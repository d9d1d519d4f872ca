// Painting and clipping the interpreter's current path: the path is rebuilt
// as a raster path in user space and handed to the rasterizer, which applies
// its own matrix.
#include "engine/content/color_space.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/raster/raster_device.h"

namespace morvenda::raster {

namespace {

bool PaintsNothing(const content::ColorSpace* space) {
  return space != nullptr && space->PaintsNothing();
}

}  // namespace

std::unique_ptr<RasterPath> RasterDevice::BuildRasterPath(const content::GraphicsPath& path) {
  auto out = std::make_unique<RasterPath>();
  for (int s = 0; s < path.SubPathCount(); ++s) {
    const content::SubPath& sub = path.GetSubPath(s);
    const int n = sub.Count();
    if (n < 1) continue;
    out->MoveTo(sub.X(0), sub.Y(0));
    int i = 1;
    while (i < n) {
      // A curve needs its two control points and its end; a damaged tail
      // without them is drawn as lines.
      if (sub.IsControlPoint(i) && i + 2 < n) {
        out->CurveTo(sub.X(i), sub.Y(i), sub.X(i + 1), sub.Y(i + 1), sub.X(i + 2), sub.Y(i + 2));
        i += 3;
      } else {
        out->LineTo(sub.X(i), sub.Y(i));
        ++i;
      }
    }
    if (sub.IsClosed()) out->CloseSubpath();
  }
  return out;
}

void RasterDevice::StrokePath(content::GraphicsState* state) {
  if (PaintsNothing(state->StrokeColorSpace())) return;
  std::unique_ptr<RasterPath> path = BuildRasterPath(*state->Path());
  rasterizer->StrokePath(*path);
}

void RasterDevice::FillPath(content::GraphicsState* state) {
  if (PaintsNothing(state->FillColorSpace())) return;
  std::unique_ptr<RasterPath> path = BuildRasterPath(*state->Path());
  rasterizer->FillPath(*path, false);
}

void RasterDevice::FillPathEvenOdd(content::GraphicsState* state) {
  if (PaintsNothing(state->FillColorSpace())) return;
  std::unique_ptr<RasterPath> path = BuildRasterPath(*state->Path());
  rasterizer->FillPath(*path, true);
}

void RasterDevice::ClipToPath(content::GraphicsState* state) {
  std::unique_ptr<RasterPath> path = BuildRasterPath(*state->Path());
  rasterizer->IntersectClip(*path, false);
}

void RasterDevice::ClipToPathEvenOdd(content::GraphicsState* state) {
  std::unique_ptr<RasterPath> path = BuildRasterPath(*state->Path());
  rasterizer->IntersectClip(*path, true);
}

void RasterDevice::ClipToStrokeOutline(content::GraphicsState* state) {
  std::unique_ptr<RasterPath> path = BuildRasterPath(*state->Path());
  std::unique_ptr<RasterPath> outline = rasterizer->BuildStrokeOutline(*path, true);
  rasterizer->IntersectClip(*outline, false);
}

}  // namespace morvenda::raster
