/*
 * Implements the shared ownership of loaded font files and the glyph lookup of a sized font. A
 * font takes a reference on its file when built and returns it when destroyed, and the file
 * deletes itself with the last one. FetchGlyph asks the font's own table first, renders through
 * the subclass on a miss, and hands the bitmap to a glyph cache, which owns the entry while the
 * table only points at it. The glyph box has to be set before SetUpGlyphCache, since the cell
 * height derived there decides whether sub-pixel variants are drawn.
 */
#include "engine/raster/raster_font.h"

#include <unistd.h>

#include <cstring>

#include "engine/document/memory.h"

namespace morvenda::raster {

FontFileKey::~FontFileKey() = default;

RasterFontFile::RasterFontFile(FontFileKey* key, const char* fileName, bool deleteOnRelease)
    : key_(key), fileName_(fileName), deleteOnRelease_(deleteOnRelease) {}

RasterFontFile::~RasterFontFile() {
  if (deleteOnRelease_) unlink(fileName_.Data());
}

void RasterFontFile::Release() {
  if (refCount_ <= 0) return;
  if (--refCount_ == 0) delete this;
}

RasterFont::RasterFont(RasterFontFile* file, const double deviceMatrix[4],
                       const double textMatrix[4], bool antiAliased)
    : file_(file), antiAliased_(antiAliased) {
  std::memcpy(deviceMatrix_, deviceMatrix, sizeof(deviceMatrix_));
  std::memcpy(textMatrix_, textMatrix, sizeof(textMatrix_));
  file_->AddRef();
}

RasterFont::~RasterFont() {
  // Each entry points back at this font, and a shared cache outlives it, so the entries have to
  // leave the cache first.
  DropCachedGlyphs();
  file_->Release();
}

void RasterFont::SetGlyphBox(int xMin, int yMin, int xMax, int yMax) {
  xMin_ = xMin;
  yMin_ = yMin;
  xMax_ = xMax;
  yMax_ = yMax;
}

void RasterFont::SetUpGlyphCache() {
  DropCachedGlyphs();
  // 64-bit: a wild font box must not wrap into a small cell.
  const int64_t width = static_cast<int64_t>(xMax_) - xMin_ + 3;
  const int64_t height = static_cast<int64_t>(yMax_) - yMin_ + 3;
  // A box from -2 to 10 gives a cell of 10 + 2 + 3 = 15; an inverted box or one too large for int
  // gives 0.
  cellWidth_ = width > 0 && width <= INT32_MAX ? static_cast<int>(width) : 0;
  cellHeight_ = height > 0 && height <= INT32_MAX ? static_cast<int>(height) : 0;
}

void RasterFont::DropCachedGlyphs() {
  if (cache_ != nullptr) {
    for (auto& [key, entry] : glyphs_) cache_->Remove(entry);
  }
  glyphs_.clear();
}

void RasterFont::ShareGlyphCache(GlyphCache* cache) {
  // The entries must be removed while cache_ still names the cache that holds them; the private
  // cache, if there was one, is destroyed last.
  DropCachedGlyphs();
  cache_ = cache;
  ownCache_.reset();
}

GlyphCache& RasterFont::Cache() {
  if (cache_ == nullptr) {
    ownCache_ = std::make_unique<GlyphCache>();
    cache_ = ownCache_.get();
  }
  return *cache_;
}

bool RasterFont::FetchGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) {
  // The rule decides which bitmap is drawn, not only what is kept: a tall
  // glyph is always rendered at the whole pixel.
  if (!antiAliased_ || cellHeight_ > kMaxSubpixelCellHeight) {
    xFraction = 0;
    yFraction = 0;
  }
  xFraction = xFraction < 0 ? 0 : xFraction > 3 ? 3 : xFraction;
  yFraction = yFraction < 0 ? 0 : yFraction > 3 ? 3 : yFraction;
  GlyphCache& cache = Cache();
  // Two bits per fraction sit below the code: code 65 with fractions 2 and 1 gives 65 * 16 + 9 =
  // 1049. The clamping above keeps the fractions from spilling into the code bits, and the
  // uint32_t step keeps a negative code from being sign-extended.
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(code)) << 4) |
                       static_cast<uint64_t>(xFraction << 2 | yFraction);
  const auto found = glyphs_.find(key);
  if (found != glyphs_.end()) {
    CachedGlyph* entry = found->second;
    cache.Touch(entry);
    *glyph = RenderedGlyph{entry->xOffset, entry->yOffset, entry->width, entry->height,
                           antiAliased_,   entry->data,    false};
    return true;
  }

  cache.CountRender();
  RenderedGlyph rendered;
  if (!RenderGlyph(code, xFraction, yFraction, &rendered)) return false;
  // A 10 by 12 bitmap takes 120 bytes anti-aliased, and 2 * 12 = 24 bytes at one bit per pixel.
  const int64_t bytes =
      rendered.width > 0 && rendered.height > 0
          ? static_cast<int64_t>(rendered.height) * GlyphRowBytes(rendered.width, antiAliased_)
          : 0;
  // A bitmap too large to keep goes straight to the caller with the renderer's freeData flag, so
  // the caller may have to free it.
  if (bytes > cache.LargestKeptGlyph() || rendered.width < 0 || rendered.height < 0) {
    *glyph = rendered;
    return true;
  }
  auto* entry = new CachedGlyph;
  entry->font = this;
  entry->key = key;
  entry->xOffset = rendered.xOffset;
  entry->yOffset = rendered.yOffset;
  entry->width = rendered.width;
  entry->height = rendered.height;
  entry->charge = GlyphCache::ChargeFor(bytes);
  // A glyph without pixels is entered too, so that asking for it again does not render it again.
  if (bytes == 0) {
    if (rendered.freeData) document::MemFree(rendered.data);
  } else if (rendered.freeData) {
    entry->data = rendered.data;  // the rendered block is kept as it is
  } else {
    entry->data = static_cast<uint8_t*>(document::MemAlloc(static_cast<int>(bytes)));
    std::memcpy(entry->data, rendered.data, static_cast<size_t>(bytes));
  }
  glyphs_.emplace(key, entry);
  cache.Add(entry);
  *glyph = RenderedGlyph{entry->xOffset, entry->yOffset, entry->width, entry->height,
                         antiAliased_,   entry->data,    false};
  return true;
}

}  // namespace morvenda::raster
