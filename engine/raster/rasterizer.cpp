/*
 * Keeps the graphics state that drawing uses as a linked stack, changes the top state through
 * setters, and erases the target bitmap. PushState clones the current state and links the clone to
 * it; PopState drops the clone, which undoes changes to matrix, clip, patterns, dash and mask
 * together. A clone owns its copies of patterns, screen and clip but borrows the soft mask, so it
 * has to go before the state beneath it.
 */
#include "engine/raster/rasterizer.h"

#include <cmath>
#include <cstring>

#include "engine/document/memory.h"

namespace morvenda::raster {

namespace {

const uint8_t kBlack[3] = {0, 0, 0};

}  // namespace

// ---------------------------------------------------------------------------
// RasterState

void RasterState::InitDefaults(int width, int height, bool vectorAntialias) {
  strokePattern = std::make_unique<SolidColorPattern>(kBlack);
  fillPattern = std::make_unique<SolidColorPattern>(kBlack);
  // The base clip stops just short of width and height, so that column
  // width - 1 and row height - 1 are the last inside.
  clip = std::make_unique<ClipRegion>(0, 0, width - 0.001, height - 0.001, vectorAntialias);
}

RasterState::RasterState(int width, int height, bool vectorAntialias, const HalftoneParams& params)
    : screen(std::make_unique<HalftoneScreen>(&params)) {
  InitDefaults(width, height, vectorAntialias);
}

RasterState::RasterState(int width, int height, bool vectorAntialias,
                         const HalftoneScreen& screenToCopy)
    : screen(std::make_unique<HalftoneScreen>(screenToCopy)) {
  InitDefaults(width, height, vectorAntialias);
}

RasterState::~RasterState() {
  if (softMaskOwned) delete softMask;
}

// Deep-copies what a state owns, except the soft mask. The other state must have patterns, screen
// and clip set, since each is dereferenced.
void RasterState::CopyFrom(const RasterState& other) {
  std::memcpy(matrix, other.matrix, sizeof(matrix));
  strokePattern.reset(other.strokePattern->Clone());
  fillPattern.reset(other.fillPattern->Clone());
  screen = std::make_unique<HalftoneScreen>(*other.screen);
  blendFunction = other.blendFunction;
  strokeAlpha = other.strokeAlpha;
  fillAlpha = other.fillAlpha;
  lineWidth = other.lineWidth;
  capStyle = other.capStyle;
  joinStyle = other.joinStyle;
  miterLimit = other.miterLimit;
  flatness = other.flatness;
  dashArray = other.dashArray;
  dashCount = other.dashCount;
  dashPhase = other.dashPhase;
  strokeAdjust = other.strokeAdjust;
  clip = std::make_unique<ClipRegion>(*other.clip);
  // Frees an owned mask unless both states point to the same one. Afterwards this state borrows
  // the mask, so its destructor leaves it alone.
  if (softMaskOwned && softMask != other.softMask) delete softMask;
  softMask = other.softMask;
  softMaskOwned = false;
  inGroup = other.inGroup;
  saved = nullptr;
}

RasterState* RasterState::Clone() const {
  auto* copy = new RasterState();
  copy->CopyFrom(*this);
  return copy;
}

void RasterState::ReplaceStrokePattern(RasterPattern* pattern) { strokePattern.reset(pattern); }

void RasterState::ReplaceFillPattern(RasterPattern* pattern) { fillPattern.reset(pattern); }

// The array is copied. A count of zero or less leaves it unread and makes strokes undashed, though
// the phase is still stored.
void RasterState::SetDashPattern(const double* array, int count, double phase) {
  if (count > 0) {
    dashArray.assign(array, array + count);
    dashCount = count;
  } else {
    dashArray.clear();
    dashCount = 0;
  }
  dashPhase = phase;
}

// Takes ownership of the mask. A former mask that was borrowed is left to its owner, and passing
// the current mask again does not free it.
void RasterState::ReplaceSoftMask(RasterBitmap* mask) {
  if (softMaskOwned && softMask != nullptr && softMask != mask) delete softMask;
  softMask = mask;
  softMaskOwned = true;
}

// ---------------------------------------------------------------------------
// Rasterizer

Rasterizer::Rasterizer(RasterBitmap* bitmap, bool vectorAntialias,
                       const HalftoneParams& halftoneParams)
    : bitmap(bitmap),
      state(new RasterState(bitmap->width, bitmap->height, vectorAntialias, halftoneParams)),
      vectorAntialias(vectorAntialias) {
  FinishConstruction();
}

Rasterizer::Rasterizer(RasterBitmap* bitmap, bool vectorAntialias, const HalftoneScreen& screen)
    : bitmap(bitmap),
      state(new RasterState(bitmap->width, bitmap->height, vectorAntialias, screen)),
      vectorAntialias(vectorAntialias) {
  FinishConstruction();
}

void Rasterizer::FinishConstruction() {
  if (!vectorAntialias) return;
  // 4 x width in 64 bits: a width this large is refused like any bitmap
  // that cannot be sized. The base state is ours until the constructor ends.
  const int64_t bufferWidth = static_cast<int64_t>(bitmap->width) * 4;
  try {
    // A width of 536870911 gives 2147483644 and still fits; one more gives 2147483648 and throws.
    if (bufferWidth > INT32_MAX) throw document::GMemException();
    antialiasBuffer = std::make_unique<RasterBitmap>(static_cast<int>(bufferWidth), 4, 1,
                                                     BitmapMode::Bilevel, false, true);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so nothing else would
    // free this raw pointer.
    delete state;
    throw;
  }
  // Seventeen steps from 0 to 1, bent below a straight line: index 4 gives 0.25 to the power 1.5,
  // which is 0.125.
  for (int i = 0; i <= 16; ++i) shapeRamp[i] = std::pow(i * 0.0625, 1.5);
}

// PopState refuses the base state, so the loop ends there and the base is deleted separately.
Rasterizer::~Rasterizer() {
  while (PopState() == RasterResult::Ok) {
  }
  delete state;
}

void Rasterizer::SetTransform(double a, double b, double c, double d, double e, double f) {
  const double m[6] = {a, b, c, d, e, f};
  std::memcpy(state->matrix, m, sizeof(m));
}

void Rasterizer::SetCurveFlatness(double flatness) {
  // Values below 1 become 1, and so does NaN, because the comparison is false for it.
  state->flatness = flatness >= 1.0 ? flatness : 1.0;
}

RasterResult Rasterizer::IntersectClip(const RasterPath& path, bool evenOdd) {
  state->clip->IntersectPath(path, state->matrix, state->flatness, evenOdd);
  return RasterResult::Ok;
}

// The backdrop and its offset belong to the rasterizer, but inGroup belongs to the current state:
// PopState brings back the earlier flag and leaves the backdrop as set here.
void Rasterizer::SetGroupBackdrop(RasterBitmap* backdrop, int x, int y) {
  backdropBitmap = backdrop;
  backdropX = x;
  backdropY = y;
  state->inGroup = true;
}

void Rasterizer::PushState() {
  RasterState* copy = state->Clone();
  copy->saved = state;
  state = copy;
}

RasterResult Rasterizer::PopState() {
  if (state->saved == nullptr) return RasterResult::NoSavedState;
  RasterState* popped = state;
  state = popped->saved;
  delete popped;
  return RasterResult::Ok;
}

void Rasterizer::Erase(const uint8_t* colour, uint8_t alphaValue) {
  bitmap->AssertDrawable();
  const int rowBytes = bitmap->stride < 0 ? -bitmap->stride : bitmap->stride;
  // A bitmap without pixels in a row (stride -1) has nothing to fill.
  if (bitmap->width > 0) {
    const BitmapMode mode = bitmap->mode;
    const bool colourModes = mode == BitmapMode::Rgb24 || mode == BitmapMode::Bgr24;
    const bool uniform = !colourModes || (colour[0] == colour[1] && colour[1] == colour[2]);
    uint8_t fill = colour[0];
    // One byte holds eight pixels, so the gray's top bit decides for all of them: 127 fills with
    // 0x00, 128 with 0xFF.
    if (mode == BitmapMode::Bilevel) fill = (colour[0] & 0x80) ? 0xFF : 0x00;
    // Gray modes get one colour byte only: read the other two only for colour.
    uint8_t pixel[3] = {colour[0], 0, 0};
    if (colourModes) {
      const bool bgr = mode == BitmapMode::Bgr24;
      pixel[0] = bgr ? colour[2] : colour[0];
      pixel[1] = colour[1];
      pixel[2] = bgr ? colour[0] : colour[2];
    }
    for (int y = 0; y < bitmap->height; ++y) {
      // With a negative stride this steps backwards through memory, while rowBytes stays positive
      // for the memset.
      uint8_t* row = bitmap->rows + static_cast<ptrdiff_t>(y) * bitmap->stride;
      if (uniform) {
        std::memset(row, fill, static_cast<size_t>(rowBytes));
      } else {
        for (int x = 0; x < bitmap->width; ++x) {
          std::memcpy(row + 3 * static_cast<size_t>(x), pixel, 3);
        }
      }
    }
  }
  if (bitmap->alpha != nullptr && bitmap->width > 0 && bitmap->height > 0) {
    std::memset(bitmap->alpha, alphaValue,
                static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height));
  }
  const bool gray = bitmap->mode == BitmapMode::Bilevel || bitmap->mode == BitmapMode::Gray8;
  bitmap->erasedColour[0] = colour[0];
  // Gray callers may pass a single byte, so it is repeated instead of reading past it.
  bitmap->erasedColour[1] = gray ? colour[0] : colour[1];
  bitmap->erasedColour[2] = gray ? colour[0] : colour[2];
  bitmap->erasedAlpha = alphaValue;
  if (bitmap->touchedRows != nullptr) {
    std::memset(bitmap->touchedRows, 0, static_cast<size_t>(bitmap->height));
  }
}

}  // namespace morvenda::raster
