// Type 3 glyph caching on the raster device: a glyph procedure draws once
// into a private glyph bitmap, which is kept in a cell of its font's cache
// and painted with the fill colour wherever the glyph is shown again.
#include "engine/raster/type3_glyph_cache.h"

#include <cmath>
#include <cstring>

#include "engine/content/affine_matrix.h"
#include "engine/content/color_space.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pdf_font.h"
#include "engine/document/error_report.h"
#include "engine/raster/raster_device.h"
#include "engine/raster/raster_font.h"

namespace morvenda::raster {

// --- the cache ---------------------------------------------------------------

namespace {

int64_t CellBytes(int64_t width, int64_t height, bool antiAliased) {
  return antiAliased ? width * height : height * ((width + 7) / 8);
}

// Small cells share the cache's memory among more sets.
int SetCountFor(int64_t glyphBytes) {
  if (glyphBytes <= 256) return 8;
  if (glyphBytes <= 512) return 4;
  if (glyphBytes <= 1024) return 2;
  return 1;
}

}  // namespace

bool Type3GlyphCache::CellForDeviceBox(double xMin, double yMin, double xMax, double yMax,
                                       double tx, double ty, bool antiAliased,
                                       Type3CellGeometry* cell) {
  const double relative[4] = {xMin - tx, yMin - ty, xMax - tx, yMax - ty};
  for (double v : relative) {
    // NaN fails the comparison too.
    if (!(std::fabs(v) <= kMaxCellReach)) return false;
  }
  if (!(xMin <= xMax) || !(yMin <= yMax)) return false;
  // Whole numbers far below 2^53, so these differences are exact.
  const double width = std::ceil(xMax) - std::floor(xMin) + 3;
  const double height = std::ceil(yMax) - std::floor(yMin) + 3;
  if (!(width <= 2 * kMaxCellReach + 4) || !(height <= 2 * kMaxCellReach + 4)) return false;
  const int64_t w = static_cast<int64_t>(width);
  const int64_t h = static_cast<int64_t>(height);
  const int64_t bytes = CellBytes(w, h, antiAliased);
  if (bytes * SetCountFor(bytes) * kWayCount > kMaxDataBytes) return false;
  cell->x = static_cast<int>(std::floor(relative[0]));
  cell->y = static_cast<int>(std::floor(relative[1]));
  cell->width = static_cast<int>(w);
  cell->height = static_cast<int>(h);
  return true;
}

Type3GlyphCache::Type3GlyphCache(int fontObjectNumber, int fontGeneration, const double* m,
                                 const Type3CellGeometry* cell, bool hasFontBox, bool antiAliased)
    : fontNumber(fontObjectNumber),
      fontGeneration(fontGeneration),
      matrix{m[0], m[1], m[2], m[3]},
      hasFontBox(hasFontBox),
      antiAliased(antiAliased) {
  if (cell == nullptr) return;
  cellX = cell->x;
  cellY = cell->y;
  cellWidth = cell->width;
  cellHeight = cell->height;
  const int64_t bytes = CellBytes(cellWidth, cellHeight, antiAliased);
  glyphBytes = static_cast<int>(bytes);
  setCount = SetCountFor(bytes);
  tags.resize(static_cast<size_t>(setCount) * kWayCount);
  for (size_t i = 0; i < tags.size(); ++i) tags[i].age = static_cast<uint16_t>(i % kWayCount);
}

bool Type3GlyphCache::Matches(int number, int generation, const double* m) const {
  return fontNumber == number && fontGeneration == generation && matrix[0] == m[0] &&
         matrix[1] == m[1] && matrix[2] == m[2] && matrix[3] == m[3];
}

int Type3GlyphCache::FindCell(uint32_t code) const {
  if (setCount == 0) return -1;
  const uint16_t key = static_cast<uint16_t>(code);
  const int first = static_cast<int>(code & static_cast<uint32_t>(setCount - 1)) * kWayCount;
  for (int way = 0; way < kWayCount; ++way) {
    const Type3GlyphTag& tag = tags[first + way];
    if ((tag.age & kInUse) != 0 && tag.code == key) return first + way;
  }
  return -1;
}

int Type3GlyphCache::ReserveCell(uint32_t code) {
  if (setCount == 0) return -1;
  if (data.empty()) {
    data.resize(static_cast<size_t>(setCount) * kWayCount * static_cast<size_t>(glyphBytes));
  }
  const int first = static_cast<int>(code & static_cast<uint32_t>(setCount - 1)) * kWayCount;
  // The ages of a set are always 0 to 7 once each; the oldest way is found
  // by its age rather than assumed, so a damaged set still picks one.
  int oldest = first;
  for (int way = 1; way < kWayCount; ++way) {
    if ((tags[first + way].age & kAgeMask) > (tags[oldest].age & kAgeMask)) oldest = first + way;
  }
  const uint16_t oldestAge = tags[oldest].age & kAgeMask;
  for (int way = 0; way < kWayCount; ++way) {
    Type3GlyphTag& tag = tags[first + way];
    const uint16_t age = tag.age & kAgeMask;
    if (first + way != oldest && age < oldestAge) {
      tag.age = static_cast<uint16_t>((tag.age & kInUse) | (age + 1));
    }
  }
  tags[oldest].code = static_cast<uint16_t>(code);
  tags[oldest].age = 0;  // not in use until its pixels are there
  return oldest;
}

void Type3GlyphCache::MarkFilled(int cell) { tags[cell].age |= kInUse; }

bool Type3GlyphCache::GlyphFits(double xMin, double yMin, double xMax, double yMax) const {
  return setCount > 0 && cellX <= xMin && cellY <= yMin && cellX + cellWidth >= xMax &&
         cellY + cellHeight >= yMax;
}

// --- the device's side -------------------------------------------------------

namespace {

const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// The device box of the glyph-space box (x0, y0)-(x1, y1) under m.
void DeviceBox(const content::AffineMatrix& m, double x0, double y0, double x1, double y1,
               double* xMin, double* yMin, double* xMax, double* yMax) {
  const double corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    m.Apply(corners[i][0], corners[i][1], &x, &y);
    if (i == 0 || x < *xMin) *xMin = x;
    if (i == 0 || x > *xMax) *xMax = x;
    if (i == 0 || y < *yMin) *yMin = y;
    if (i == 0 || y > *yMax) *yMax = y;
  }
}

int SavedStateCount(const Rasterizer& rasterizer) {
  int count = 0;
  for (const RasterState* s = rasterizer.state; s->saved != nullptr; s = s->saved) ++count;
  return count;
}

}  // namespace

std::shared_ptr<Type3GlyphCache> RasterDevice::FindType3Cache(const content::GraphicsState& state) {
  const content::PdfFont& font = *state.font;
  const content::AffineMatrix& m = state.Matrix();
  const double key[4] = {m.a, m.b, m.c, m.d};
  for (size_t i = 0; i < type3Caches.size(); ++i) {
    if (!type3Caches[i]->Matches(font.objectNumber, font.generation, key)) continue;
    std::shared_ptr<Type3GlyphCache> found = type3Caches[i];
    type3Caches.erase(type3Caches.begin() + static_cast<std::ptrdiff_t>(i));
    type3Caches.insert(type3Caches.begin(), found);
    return found;
  }

  const double* box = font.fontBox;
  const bool hasFontBox = box[0] != 0 || box[1] != 0 || box[2] != 0 || box[3] != 0;
  const double tx = m.e, ty = m.f;
  double xMin = tx - 5, yMin = ty - 30, xMax = tx + 25, yMax = ty + 15;
  if (hasFontBox) DeviceBox(m, box[0], box[1], box[2], box[3], &xMin, &yMin, &xMax, &yMax);
  const bool antiAliased = mode != BitmapMode::Bilevel;
  Type3CellGeometry cell;
  const bool cellsFit =
      Type3GlyphCache::CellForDeviceBox(xMin, yMin, xMax, yMax, tx, ty, antiAliased, &cell);
  if (!cellsFit) {
    document::ReportError(-1, "Type 3 font box too large to keep its glyphs; drawn directly");
  }
  auto cache = std::make_shared<Type3GlyphCache>(
      font.objectNumber, font.generation, key, cellsFit ? &cell : nullptr, hasFontBox, antiAliased);
  if (type3Caches.size() >= kMaxType3Caches) type3Caches.pop_back();
  type3Caches.insert(type3Caches.begin(), cache);
  return cache;
}

bool RasterDevice::BeginType3Glyph(content::GraphicsState* state, double, double, double, double,
                                   uint32_t code, const uint32_t*, int) {
  if (drawText == 0) return false;
  auto record = std::make_unique<Type3GlyphRecord>();
  record->code = code;
  // Without a font the record stays empty: it is still opened, so that the
  // EndType3Glyph that follows closes this glyph and not the one around it.
  if (state->font != nullptr) {
    record->cache = FindType3Cache(*state);
    const int cell = record->cache->FindCell(code);
    if (cell >= 0) {
      DrawCachedType3Glyph(state, *record->cache, cell);
      return true;
    }
  }
  record->next = std::move(type3Glyphs);
  type3Glyphs = std::move(record);
  return false;
}

// d0 glyphs paint in their own colours and are never cached; a later glyph
// box in the same procedure must not start a cell halfway.
void RasterDevice::SetType3GlyphWidth(content::GraphicsState*, double, double) {
  if (type3Glyphs != nullptr) type3Glyphs->boxSeen = true;
}

void RasterDevice::SetType3GlyphBox(content::GraphicsState* state, double, double, double llx,
                                    double lly, double urx, double ury) {
  Type3GlyphRecord* record = type3Glyphs.get();
  if (record == nullptr || record->boxSeen) return;
  record->boxSeen = true;
  Type3GlyphCache* cache = record->cache.get();
  if (cache == nullptr || !cache->HasCells() || type3CellDepth >= kMaxType3CellDepth) return;
  const content::AffineMatrix m = state->Matrix();
  // A procedure that changed the matrix before its glyph box would store its
  // glyph under the wrong key.
  if (m.a != cache->matrix[0] || m.b != cache->matrix[1] || m.c != cache->matrix[2] ||
      m.d != cache->matrix[3]) {
    return;
  }

  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  DeviceBox(m, llx, lly, urx, ury, &xMin, &yMin, &xMax, &yMax);
  if (!cache->GlyphFits(xMin - m.e, yMin - m.f, xMax - m.e, yMax - m.f)) {
    if (cache->hasFontBox) {
      document::ReportError(-1, "Type 3 glyph of code %u is larger than its font box",
                            static_cast<unsigned>(record->code));
    }
    return;
  }

  // Everything that can fail is made before the device changes.
  const bool bilevel = mode == BitmapMode::Bilevel;
  auto glyphBitmap = std::make_unique<RasterBitmap>(
      cache->cellWidth, cache->cellHeight, 1, bilevel ? BitmapMode::Bilevel : BitmapMode::Gray8,
      false, true);
  auto glyphRasterizer = std::make_unique<Rasterizer>(
      glyphBitmap.get(), bilevel ? false : vectorAntialias, *rasterizer->GetHalftoneScreen());
  const uint8_t noGlyph[3] = {0, 0, 0};
  const uint8_t fullGlyph[3] = {255, 255, 255};
  glyphRasterizer->Erase(noGlyph, 0);
  glyphRasterizer->ReplaceFillPattern(new SolidColorPattern(fullGlyph));
  glyphRasterizer->ReplaceStrokePattern(new SolidColorPattern(fullGlyph));
  // A stroke without its own width looks the same cached as drawn straight;
  // colours, opacity and soft mask stay with the page, which paints the cell.
  glyphRasterizer->TakeLineParameters(*rasterizer->state);
  const int cell = cache->ReserveCell(record->code);

  record->cell = cell;
  record->groupDepth = groupDepth;
  record->savedOriginX = m.e;
  record->savedOriginY = m.f;
  record->deviceShiftX = -cache->cellX - m.e;
  record->deviceShiftY = -cache->cellY - m.f;
  record->glyphBitmap = glyphBitmap.get();
  record->savedBitmap = std::move(bitmap);
  record->savedRasterizer = std::move(rasterizer);
  bitmap = std::move(glyphBitmap);
  rasterizer = std::move(glyphRasterizer);
  ++type3CellDepth;

  // The clip box moves with the origin, so that what the interpreter trims
  // by it stays in step with the glyph bitmap; the matrix is then set
  // exactly, the origin on pixel (-cell x, -cell y).
  state->TranslateDeviceOrigin(record->deviceShiftX, record->deviceShiftY);
  state->ReplaceMatrix(m.a, m.b, m.c, m.d, -cache->cellX, -cache->cellY);
  ApplyMatrixChange(state, kIdentity);
  fontReloadNeeded = true;
}

void RasterDevice::EndType3Glyph(content::GraphicsState* state) {
  if (drawText == 0 || type3Glyphs == nullptr) return;
  std::unique_ptr<Type3GlyphRecord> record = std::move(type3Glyphs);
  type3Glyphs = std::move(record->next);
  if (record->savedRasterizer == nullptr) return;  // drawn straight, or no font

  Type3GlyphCache& cache = *record->cache;
  // The procedure leaves the device as it found it; anything else (a group
  // still open) keeps the cell empty rather than storing foreign pixels.
  const bool intact = bitmap.get() == record->glyphBitmap;
  if (intact) {
    const RasterBitmap& glyph = *record->glyphBitmap;
    const int rowBytes = GlyphRowBytes(cache.cellWidth, cache.antiAliased);
    uint8_t* to = cache.CellData(record->cell);
    for (int y = 0; y < cache.cellHeight; ++y) {
      std::memcpy(to + static_cast<size_t>(y) * static_cast<size_t>(rowBytes),
                  glyph.rows + static_cast<ptrdiff_t>(y) * glyph.stride,
                  static_cast<size_t>(rowBytes));
    }
    cache.MarkFilled(record->cell);
  }
  // Saves the procedure left open are restored by the interpreter after the
  // glyph; the page's rasterizer gets as many, so that those restores pop
  // what they should.
  const int leftOpen = SavedStateCount(*rasterizer);
  rasterizer.reset();
  bitmap = std::move(record->savedBitmap);
  rasterizer = std::move(record->savedRasterizer);
  for (int i = 0; i < leftOpen; ++i) rasterizer->PushState();
  --type3CellDepth;

  state->TranslateDeviceOrigin(-record->deviceShiftX, -record->deviceShiftY);
  state->ReplaceMatrix(cache.matrix[0], cache.matrix[1], cache.matrix[2], cache.matrix[3],
                       record->savedOriginX, record->savedOriginY);
  ApplyMatrixChange(state, kIdentity);
  fontReloadNeeded = true;
  if (intact) DrawCachedType3Glyph(state, cache, record->cell);
}

void RasterDevice::DrawCachedType3Glyph(content::GraphicsState* state, const Type3GlyphCache& cache,
                                        int cell) {
  // A fill that paints nothing leaves the glyph out, as its procedure would.
  const content::ColorSpace* space = state->FillColorSpace();
  if (space != nullptr && space->PaintsNothing()) return;
  RenderedGlyph glyph;
  glyph.xOffset = -cache.cellX;
  glyph.yOffset = -cache.cellY;
  glyph.width = cache.cellWidth;
  glyph.height = cache.cellHeight;
  glyph.antiAliased = mode != BitmapMode::Bilevel;
  // The blit only reads the cell.
  glyph.data = const_cast<uint8_t*>(cache.CellData(cell));
  glyph.freeData = false;
  rasterizer->DrawGlyphBitmap(0, 0, glyph);
}

void RasterDevice::DiscardType3Glyphs() {
  // The oldest record that moved a bitmap aside holds the page when no group
  // was open below it; otherwise the oldest group does, and DiscardGroups
  // finds it.
  Type3GlyphRecord* oldest = nullptr;
  for (Type3GlyphRecord* r = type3Glyphs.get(); r != nullptr; r = r->next.get()) {
    if (r->savedRasterizer != nullptr) oldest = r;
  }
  std::unique_ptr<RasterBitmap> pageBitmap;
  std::unique_ptr<Rasterizer> pageRasterizer;
  if (oldest != nullptr && oldest->groupDepth == 0) {
    pageBitmap = std::move(oldest->savedBitmap);
    pageRasterizer = std::move(oldest->savedRasterizer);
  }
  while (type3Glyphs != nullptr) type3Glyphs = std::move(type3Glyphs->next);
  type3CellDepth = 0;
  if (pageRasterizer != nullptr) {
    DiscardGroups();
    rasterizer.reset();
    bitmap = std::move(pageBitmap);
    rasterizer = std::move(pageRasterizer);
    fontReloadNeeded = true;
  }
}

}  // namespace morvenda::raster
