#include "engine/raster/raster_device.h"

#include <cmath>

#include "engine/content/color_space.h"
#include "engine/content/graphics_state.h"
#include "engine/document/engine_settings.h"
#include "engine/raster/blend_functions.h"
#include "engine/raster/raster_font_engine.h"

namespace morvenda::raster {

namespace {

// The settings the device reads, with the settings object's own defaults
// when none exists (tests and tools that draw without a front end).
struct DeviceSettings {
  int usesFontEngine = 1;
  int smoothsGlyphs = 1;
  int smoothsVectors = 1;
  int adjustsStrokes = 1;
  int halftoneChoice = 0;
  int halftoneCellSize = -1;
  int halftoneDotRadius = -1;
  double halftoneGamma = 1.0;
  double halftoneBlackLimit = 0.0;
  double halftoneWhiteLimit = 1.0;
};

DeviceSettings ReadSettings() {
  DeviceSettings s;
  document::EngineSettings* settings = document::ActiveEngineSettings;
  if (settings == nullptr) return s;
  s.usesFontEngine = settings->UsesFontEngine();
  s.smoothsGlyphs = settings->SmoothsGlyphs();
  s.smoothsVectors = settings->SmoothsVectors();
  s.adjustsStrokes = settings->AdjustsStrokes();
  s.halftoneChoice = settings->HalftoneChoice();
  s.halftoneCellSize = settings->HalftoneCellSize();
  s.halftoneDotRadius = settings->HalftoneDotRadius();
  s.halftoneGamma = settings->HalftoneGamma();
  s.halftoneBlackLimit = settings->HalftoneBlackLimit();
  s.halftoneWhiteLimit = settings->HalftoneWhiteLimit();
  return s;
}

// Black as the rasterizer takes colours: one gray byte or red, green, blue.
const uint8_t kBlack[3] = {0, 0, 0};

// The rasterizer keeps at most this many dash lengths.
constexpr int kMaxDashLengths = 20;

}  // namespace

RasterDevice::RasterDevice(BitmapMode mode, int rowPadding, bool reverseVideo, const uint8_t* paper,
                           bool topDown, bool antialias)
    : mode(mode),
      rowPadding(rowPadding),
      topDown(topDown),
      antialiasRequested(antialias),
      vectorAntialias(false),
      reverseVideo(reverseVideo),
      paper{paper[0], paper[1], paper[2]} {
  drawText = 1;
  vectorAntialias =
      antialiasRequested && ReadSettings().smoothsVectors != 0 && mode != BitmapMode::Bilevel;
  ConfigureHalftone(72.0, 72.0);
  bitmap =
      std::make_unique<RasterBitmap>(1, 1, rowPadding, mode, mode != BitmapMode::Bilevel, topDown);
  rasterizer = std::make_unique<Rasterizer>(bitmap.get(), vectorAntialias, halftone);
  rasterizer->Erase(this->paper, 0);
}

// The rasterizer refers to the bitmap, so it goes first.
RasterDevice::~RasterDevice() {
  DiscardType3Glyphs();
  DiscardGroups();
  type3Caches.clear();
  fontEngine.reset();
  rasterizer.reset();
  bitmap.reset();
}

void RasterDevice::StartDocument(document::XrefTable* table) {
  xref = table;
  const DeviceSettings s = ReadSettings();
  fontEngine.reset();
  fontEngine = std::make_unique<RasterFontEngine>(
      s.usesFontEngine != 0,
      antialiasRequested && s.smoothsGlyphs != 0 && mode != BitmapMode::Bilevel);
  type3Caches.clear();  // the font identities belong to the old document
  currentFont = nullptr;  // it belonged to the old engine
  fontReloadNeeded = true;
}

void RasterDevice::ConfigureHalftone(double horizontalDpi, double verticalDpi) {
  const DeviceSettings s = ReadSettings();
  halftone.size = s.halftoneCellSize;
  halftone.dotRadius = s.halftoneDotRadius;
  halftone.gamma = s.halftoneGamma;
  halftone.blackLimit = s.halftoneBlackLimit;
  halftone.whiteLimit = s.halftoneWhiteLimit;
  HalftoneKind kind;
  switch (s.halftoneChoice) {
    case 1:
      kind = HalftoneKind::DispersedDot;
      break;
    case 2:
      kind = HalftoneKind::ClusteredDot;
      break;
    case 3:
      kind = HalftoneKind::RandomizedClusteredDot;
      break;
    default:
      kind = horizontalDpi > 299.9 && verticalDpi > 299.9 ? HalftoneKind::RandomizedClusteredDot
                                                          : HalftoneKind::DispersedDot;
      break;
  }
  halftone.kind = kind;
  if (halftone.size < 0) {
    halftone.size = kind == HalftoneKind::DispersedDot   ? 4
                    : kind == HalftoneKind::ClusteredDot ? 10
                                                         : 100;
  }
  if (kind == HalftoneKind::RandomizedClusteredDot && halftone.dotRadius < 0) {
    halftone.dotRadius = 2;
  }
}

int RasterDevice::PageSide(double deviceSize) {
  double side = std::floor(deviceSize + 0.5);
  // NaN fails every comparison and ends up as 1 like an empty page.
  if (!(side >= 1.0)) return 1;
  if (side > kMaxPageSide) side = kMaxPageSide;
  return static_cast<int>(side);
}

void RasterDevice::MakePageBitmap(int width, int height) {
  if (bitmap != nullptr && bitmap->width == width && bitmap->height == height) {
    bitmap->dibFlag = 0;
    return;
  }
  // The old page goes before the new one is made, so that two large pages
  // never sit in memory together.
  bitmap.reset();
  bitmap = std::make_unique<RasterBitmap>(width, height, rowPadding, mode,
                                          mode != BitmapMode::Bilevel, topDown);
}

void RasterDevice::BeginPage(int, content::GraphicsState* state) {
  int width = 1;
  int height = 1;
  if (state != nullptr) {
    ConfigureHalftone(state->horizontalDpi, state->verticalDpi);
    width = PageSide(state->pageWidth);
    height = PageSide(state->pageHeight);
  }
  DiscardType3Glyphs();
  DiscardGroups();
  groupPixelsLeft = groupPixelBudget;
  undrawnGlyphs_ = 0;
  rasterizer.reset();
  // A text clip left open by the last page must not cut into this one, and
  // the font is sized again for the new matrix.
  textClip.reset();
  fontReloadNeeded = true;
  try {
    MakePageBitmap(width, height);
    rasterizer = std::make_unique<Rasterizer>(bitmap.get(), vectorAntialias, halftone);
  } catch (...) {
    // A page too large to hold fails as a whole; the device keeps a small
    // page so that its owner can go on with the next one.
    rasterizer.reset();
    bitmap.reset();
    bitmap = std::make_unique<RasterBitmap>(1, 1, rowPadding, mode, mode != BitmapMode::Bilevel,
                                            topDown);
    rasterizer = std::make_unique<Rasterizer>(bitmap.get(), vectorAntialias, halftone);
    rasterizer->Erase(paper, 0);
    throw;
  }
  if (state != nullptr) {
    const content::AffineMatrix& m = state->Matrix();
    rasterizer->SetTransform(m.a, m.b, m.c, m.d, m.e, m.f);
  }
  rasterizer->ReplaceFillPattern(new SolidColorPattern(kBlack));
  rasterizer->ReplaceStrokePattern(new SolidColorPattern(kBlack));
  rasterizer->SetCapStyle(0);
  rasterizer->SetJoinStyle(0);
  rasterizer->SetDashPattern(nullptr, 0, 0.0);
  rasterizer->SetStrokeMiter(10.0);
  rasterizer->SetCurveFlatness(1.0);
  rasterizer->SetStrokeAdjustment(ReadSettings().adjustsStrokes != 0);
  rasterizer->Erase(paper, 0);
}

void RasterDevice::FinishPage() {
  // A page cut short inside a group or a Type 3 glyph still hands on the
  // page itself.
  DiscardType3Glyphs();
  DiscardGroups();
  if (mode != BitmapMode::Bilevel && !bitmap->IsExported()) rasterizer->FlattenOntoPaper(paper);
}

RasterPattern* RasterDevice::MakeColorPattern(const content::ColorSpace* space,
                                              const content::ComponentColor& color) const {
  content::ColorComponent gray = 0;
  content::ColorComponent rgb[3] = {0, 0, 0};
  if (space != nullptr) {
    space->ToGray(color.c, &gray);
    space->ToRgb(color.c, rgb);
  }
  if (reverseVideo) {
    gray = content::kColorComponentOne - content::ClampColorComponent(gray);
    for (content::ColorComponent& c : rgb) {
      c = content::kColorComponentOne - content::ClampColorComponent(c);
    }
  }
  uint8_t bytes[3];
  if (mode == BitmapMode::Bilevel || mode == BitmapMode::Gray8) {
    bytes[0] = bytes[1] = bytes[2] = ComponentToByte(gray);
  } else {
    for (int i = 0; i < 3; ++i) bytes[i] = ComponentToByte(rgb[i]);
  }
  return new SolidColorPattern(bytes);
}

// --- State -----------------------------------------------------------------

void RasterDevice::PushState(content::GraphicsState*) { rasterizer->PushState(); }

void RasterDevice::PopState(content::GraphicsState*) {
  rasterizer->PopState();  // a restore without a save changes nothing
  fontReloadNeeded = true;
}

void RasterDevice::ApplyAllState(content::GraphicsState* state) {
  ApplyLineDash(state);
  ApplyLineJoin(state);
  ApplyLineCap(state);
  ApplyLineWidth(state);
  ApplyFlatness(state);
  ApplyMiterLimit(state);
  ApplyStrokeAdjust(state);
  ApplyFillColor(state);
  ApplyStrokeColor(state);
  fontReloadNeeded = true;
}

void RasterDevice::ApplyMatrixChange(content::GraphicsState* state, const double*) {
  const content::AffineMatrix& m = state->Matrix();
  rasterizer->SetTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

void RasterDevice::ApplyLineDash(content::GraphicsState* state) {
  int count = state->DashCount();
  if (count > kMaxDashLengths) count = kMaxDashLengths;
  if (count < 0) count = 0;
  double lengths[kMaxDashLengths];
  const double* source = state->DashArray();
  for (int i = 0; i < count; ++i) {
    const double v = source[i];
    lengths[i] = (std::isnan(v) || v < 0) ? 0.0 : v;
  }
  rasterizer->SetDashPattern(lengths, count, state->DashPhase());
}

void RasterDevice::ApplyFlatness(content::GraphicsState* state) {
  rasterizer->SetCurveFlatness(static_cast<double>(state->flatness));
}

void RasterDevice::ApplyLineJoin(content::GraphicsState* state) {
  rasterizer->SetJoinStyle(state->lineJoin);
}

void RasterDevice::ApplyLineCap(content::GraphicsState* state) {
  rasterizer->SetCapStyle(state->lineCap);
}

void RasterDevice::ApplyMiterLimit(content::GraphicsState* state) {
  rasterizer->SetStrokeMiter(state->miterLimit);
}

void RasterDevice::ApplyLineWidth(content::GraphicsState* state) {
  rasterizer->SetStrokeWidth(state->lineWidth);
}

// Stroke adjustment follows the engine setting for the whole page.
void RasterDevice::ApplyStrokeAdjust(content::GraphicsState*) {}

// Inside a cached Type 3 glyph everything paints glyph coverage; the cell
// takes the fill colour of the text when it is drawn.
void RasterDevice::ApplyFillColor(content::GraphicsState* state) {
  if (type3CellDepth > 0) return;
  rasterizer->ReplaceFillPattern(MakeColorPattern(state->FillColorSpace(), state->fillColor));
}

void RasterDevice::ApplyStrokeColor(content::GraphicsState* state) {
  if (type3CellDepth > 0) return;
  rasterizer->ReplaceStrokePattern(MakeColorPattern(state->StrokeColorSpace(), state->strokeColor));
}

void RasterDevice::ApplyBlendMode(content::GraphicsState* state) {
  rasterizer->UseBlendFunction(BlendFunctionFor(state->blendMode));
}

void RasterDevice::ApplyFillOpacity(content::GraphicsState* state) {
  rasterizer->SetFillOpacity(state->FillOpacity());
}

void RasterDevice::ApplyStrokeOpacity(content::GraphicsState* state) {
  rasterizer->SetStrokeOpacity(state->StrokeOpacity());
}

// The font is selected lazily, at the next glyph.
void RasterDevice::ApplyFont(content::GraphicsState*) { fontReloadNeeded = true; }

}  // namespace morvenda::raster
