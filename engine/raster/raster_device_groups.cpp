// Transparency groups and soft masks of the raster device: a group draws
// into a private bitmap over its box with a rasterizer of its own, and is
// then either composited onto the bitmap below or turned into the soft mask
// of the current state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/content/color_space.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pdf_function.h"
#include "engine/document/error_report.h"
#include "engine/raster/raster_device.h"

namespace morvenda::raster {

namespace {

const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// The group's pixel range on one axis of a bitmap of the given size: first
// pixel and count, from the box's device extent. False when the box misses
// the bitmap (NaN included), so that no group bitmap lies past its edge.
bool GroupAxis(double low, double high, int size, int* first, int* count) {
  if (!(low <= high)) return false;
  const double start = std::floor(low);
  const double end = std::ceil(high);
  if (!(end >= 0) || !(start < size)) return false;
  const int x = start < 0 ? 0 : static_cast<int>(start);
  // end - x + 1 pixels, no further than the bitmap's edge.
  const double n = std::min(end - x + 1, static_cast<double>(size - x));
  *first = x;
  *count = std::max(1, static_cast<int>(n));
  return true;
}

// What a group's rasterizer takes over from the one it draws for: the
// colours, line parameters and opacities in force, and the rectangle of the
// clip (moved to the group's origin). The soft mask stays outside: the group
// as a whole is composited through it.
void TakeOverDrawingState(const RasterState& from, int dx, int dy, Rasterizer* to) {
  to->ReplaceFillPattern(from.fillPattern->Clone());
  to->ReplaceStrokePattern(from.strokePattern->Clone());
  to->UseBlendFunction(from.blendFunction);
  to->SetFillOpacity(from.fillAlpha);
  to->SetStrokeOpacity(from.strokeAlpha);
  to->TakeLineParameters(from);
  const ClipRegion& clip = *from.clip;
  to->state->clip->IntersectRect(clip.xMin - dx, clip.yMin - dy, clip.xMax - dx, clip.yMax - dy);
}

// A soft-mask value (0 to 1) through the transfer function, as a mask byte.
uint8_t MaskByte(double value, const content::PdfFunc* transfer) {
  if (transfer != nullptr) {
    double in[content::kMaxFunctionInputs] = {};
    double out[content::kMaxFunctionOutputs] = {};
    in[0] = value;
    transfer->Evaluate(in, out);
    value = out[0];
  }
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<uint8_t>(value * 255 + 0.5);
}

// The luminosity of a colour (one gray byte, or red, green, blue), 0 to 1.
double Luminosity(const uint8_t* colour, bool colourMode) {
  if (!colourMode) return colour[0] / 255.0;
  return 0.3 * colour[0] / 255 + 0.59 * colour[1] / 255 + 0.11 * colour[2] / 255;
}

}  // namespace

void RasterDevice::BeginGroup(content::GraphicsState* state, const double* box,
                              content::ColorSpace* blendingSpace, bool isolated, bool,
                              bool forSoftMask) {
  auto record = std::make_unique<TransparencyGroupRecord>();
  // A soft mask is its group's rendering over the mask's own backdrop
  // colour, never over the page: it starts transparent like an isolated
  // group and is flattened onto that colour when it is installed.
  record->isolated = isolated || forSoftMask;
  if (blendingSpace != nullptr) record->blendingSpace = blendingSpace->Clone();

  const content::AffineMatrix& m = state->Matrix();
  const double corners[4][2] = {
      {box[0], box[1]}, {box[0], box[3]}, {box[2], box[1]}, {box[2], box[3]}};
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  for (int i = 0; i < 4; ++i) {
    const double px = m.a * corners[i][0] + m.c * corners[i][1] + m.e;
    const double py = m.b * corners[i][0] + m.d * corners[i][1] + m.f;
    if (i == 0 || px < xMin) xMin = px;
    if (i == 0 || px > xMax) xMax = px;
    if (i == 0 || py < yMin) yMin = py;
    if (i == 0 || py > yMax) yMax = py;
  }
  int x = 0, y = 0, width = 1, height = 1;
  const bool placed = GroupAxis(xMin, xMax, bitmap->width, &x, &width) &&
                      GroupAxis(yMin, yMax, bitmap->height, &y, &height);
  if (groupDepth >= kMaxGroupDepth) {
    document::ReportError(-1, "transparency groups nested more than %d deep; group not drawn",
                          kMaxGroupDepth);
  }
  // Charged whether or not the group turns out empty, so the report below
  // comes once, when the page first runs out.
  bool overBudget = false;
  if (placed && groupDepth < kMaxGroupDepth) {
    overBudget = !ChargeGroupPixels(static_cast<int64_t>(width) * height);
  }
  if (!placed || groupDepth >= kMaxGroupDepth || overBudget) {
    record->empty = true;
    record->isolated = true;
    x = y = 0;
    width = height = 1;
  }
  record->x = x;
  record->y = y;

  // Made before anything moves, so that a failure leaves the device as it was.
  auto groupBitmap = std::make_unique<RasterBitmap>(width, height, rowPadding, mode, true, topDown);
  auto groupRasterizer = std::make_unique<Rasterizer>(groupBitmap.get(), vectorAntialias,
                                                      *rasterizer->GetHalftoneScreen());
  TakeOverDrawingState(*rasterizer->state, x, y, groupRasterizer.get());
  if (record->isolated) {
    const uint8_t black[3] = {0, 0, 0};
    groupRasterizer->Erase(black, 0);
  } else {
    groupRasterizer->CopyRect(*bitmap, x, y, 0, 0, width, height);
    groupRasterizer->SetGroupBackdrop(bitmap.get(), x, y);
  }

  record->savedBitmap = std::move(bitmap);
  record->savedRasterizer = std::move(rasterizer);
  bitmap = std::move(groupBitmap);
  rasterizer = std::move(groupRasterizer);
  record->next = std::move(groups);
  groups = std::move(record);
  ++groupDepth;

  state->TranslateDeviceOrigin(-x, -y);
  ApplyMatrixChange(state, kIdentity);
  fontReloadNeeded = true;
}

void RasterDevice::EndGroup(content::GraphicsState* state) {
  TransparencyGroupRecord* record = groups.get();
  if (record == nullptr || record->savedRasterizer == nullptr) return;  // no open group
  rasterizer.reset();
  record->groupBitmap = std::move(bitmap);
  bitmap = std::move(record->savedBitmap);
  rasterizer = std::move(record->savedRasterizer);
  --groupDepth;
  state->TranslateDeviceOrigin(record->x, record->y);
  ApplyMatrixChange(state, kIdentity);
  fontReloadNeeded = true;
}

void RasterDevice::CompositeGroup(content::GraphicsState*, const double*) {
  if (groups == nullptr || groups->savedRasterizer != nullptr) return;  // none ended
  std::unique_ptr<TransparencyGroupRecord> record = std::move(groups);
  groups = std::move(record->next);
  if (record->empty || record->groupBitmap == nullptr) return;
  const RasterBitmap& group = *record->groupBitmap;
  rasterizer->CompositeBitmap(group, 0, 0, record->x, record->y, group.width, group.height, false,
                              !record->isolated);
}

void RasterDevice::InstallSoftMask(content::GraphicsState*, const double*, bool alpha,
                                   content::PdfFunc* transfer,
                                   const content::ComponentColor& backdrop) {
  if (groups == nullptr || groups->savedRasterizer != nullptr) return;  // none ended
  std::unique_ptr<TransparencyGroupRecord> record = std::move(groups);
  groups = std::move(record->next);
  RasterBitmap* group = record->groupBitmap.get();
  const bool colourMode = mode == BitmapMode::Rgb24 || mode == BitmapMode::Bgr24;

  // The backdrop colour as the device's bytes; black without a space.
  uint8_t backdropBytes[3] = {0, 0, 0};
  if (record->blendingSpace != nullptr) {
    std::unique_ptr<RasterPattern> colour(MakeColorPattern(record->blendingSpace.get(), backdrop));
    colour->ColorAt(0, 0, backdropBytes);
  }
  // Outside the group's box the group shows only its backdrop: there the
  // mask is the backdrop's luminosity (an alpha mask: no alpha at all),
  // through the transfer function like every other value.
  const uint8_t outside = MaskByte(alpha ? 0.0 : Luminosity(backdropBytes, colourMode), transfer);

  // Past the page's budget the mask is a single pixel, which fills refuse:
  // what it covers is not drawn.
  const bool fullMask =
      ChargeGroupPixels(static_cast<int64_t>(bitmap->width) * bitmap->height);
  auto mask = std::make_unique<RasterBitmap>(fullMask ? bitmap->width : 1,
                                             fullMask ? bitmap->height : 1, 1, BitmapMode::Gray8,
                                             false, true);
  if (!fullMask) {
    rasterizer->ReplaceSoftMask(mask.release());
    return;
  }
  for (int y = 0; y < mask->height; ++y) {
    std::memset(mask->rows + static_cast<ptrdiff_t>(y) * mask->stride, outside,
                static_cast<size_t>(mask->width));
  }

  if (!record->empty && group != nullptr) {
    if (!alpha && mode != BitmapMode::Bilevel) {
      Rasterizer flattener(group, false, *rasterizer->GetHalftoneScreen());
      flattener.FlattenOntoPaper(backdropBytes);
    }
    // Neighbouring pixels often share a value; the transfer function is
    // asked again only when the input changes.
    double lastValue = -1;
    uint8_t lastByte = 0;
    const int width = std::min(group->width, mask->width - record->x);
    const int height = std::min(group->height, mask->height - record->y);
    for (int py = 0; py < height; ++py) {
      uint8_t* maskRow =
          mask->rows + static_cast<ptrdiff_t>(record->y + py) * mask->stride + record->x;
      const uint8_t* alphaRow = group->alpha != nullptr
                                    ? group->alpha + static_cast<ptrdiff_t>(py) * group->width
                                    : nullptr;
      for (int px = 0; px < width; ++px) {
        double value;
        if (alpha) {
          value = alphaRow != nullptr ? alphaRow[px] / 255.0 : 1.0;
        } else {
          uint8_t colour[3] = {0, 0, 0};
          group->ReadPixel(px, py, colour);
          value = Luminosity(colour, colourMode);
        }
        if (value != lastValue) {
          lastValue = value;
          lastByte = MaskByte(value, transfer);
        }
        maskRow[px] = lastByte;
      }
    }
  }
  record.reset();  // the group bitmap is no longer needed
  rasterizer->ReplaceSoftMask(mask.release());
}

bool RasterDevice::ChargeGroupPixels(int64_t pixels) {
  if (pixels <= groupPixelsLeft) {
    groupPixelsLeft -= pixels;
    return true;
  }
  if (groupPixelsLeft >= 0) {
    document::ReportError(-1, "too much transparency on one page; further groups are not drawn");
    groupPixelsLeft = -1;
  }
  return false;
}

void RasterDevice::RemoveSoftMask(content::GraphicsState*) { rasterizer->ReplaceSoftMask(nullptr); }

bool RasterDevice::QueryVectorAntialiasing() { return rasterizer->vectorAntialias; }

void RasterDevice::SwitchVectorAntialiasing(bool enable) {
  rasterizer->SwitchVectorAntialias(enable);
}

void RasterDevice::DiscardGroups() {
  while (groups != nullptr) {
    std::unique_ptr<TransparencyGroupRecord> record = std::move(groups);
    groups = std::move(record->next);
    if (record->savedRasterizer != nullptr) {
      rasterizer.reset();
      bitmap = std::move(record->savedBitmap);
      rasterizer = std::move(record->savedRasterizer);
    }
  }
  groupDepth = 0;
}

}  // namespace morvenda::raster
