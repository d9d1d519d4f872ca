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
  document::MemFree(cacheData_);
  file_->Release();
}

void RasterFont::SetGlyphBox(int xMin, int yMin, int xMax, int yMax) {
  xMin_ = xMin;
  yMin_ = yMin;
  xMax_ = xMax;
  yMax_ = yMax;
}

void RasterFont::SetUpGlyphCache() {
  document::MemFree(cacheData_);
  cacheData_ = nullptr;
  tags_.clear();
  // 64-bit: a wild font box must not wrap into a small cell.
  const int64_t width = static_cast<int64_t>(xMax_) - xMin_ + 3;
  const int64_t height = static_cast<int64_t>(yMax_) - yMin_ + 3;
  cellBytes_ = antiAliased_ ? width * height : height * ((width + 7) / 8);
  sets_ = 0;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX ||
      cellBytes_ > kMaxCellBytes) {
    cellWidth_ = width > 0 && width <= INT32_MAX ? static_cast<int>(width) : 0;
    cellHeight_ = height > 0 && height <= INT32_MAX ? static_cast<int>(height) : 0;
    return;
  }
  cellWidth_ = static_cast<int>(width);
  cellHeight_ = static_cast<int>(height);
  sets_ = cellBytes_ <= 256 ? 8 : cellBytes_ <= 512 ? 4 : cellBytes_ <= 1024 ? 2 : 1;
  cacheData_ =
      static_cast<uint8_t*>(document::MemAllocArray(sets_ * kWays, static_cast<int>(cellBytes_)));
  tags_.resize(static_cast<size_t>(sets_) * kWays);
  for (size_t i = 0; i < tags_.size(); ++i) tags_[i].rank = static_cast<int>(i % kWays);
}

bool RasterFont::FetchGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) {
  // Sub-pixel variants pay off only for small anti-aliased glyphs.
  if (!antiAliased_ || cellHeight_ > 50) {
    xFraction = 0;
    yFraction = 0;
  }
  xFraction = xFraction < 0 ? 0 : xFraction > 3 ? 3 : xFraction;
  yFraction = yFraction < 0 ? 0 : yFraction > 3 ? 3 : yFraction;
  if (sets_ == 0) return RenderGlyph(code, xFraction, yFraction, glyph);

  const int set = code & (sets_ - 1);
  GlyphCacheTag* tags = &tags_[static_cast<size_t>(set) * kWays];
  uint8_t* cells = cacheData_ + static_cast<size_t>(set) * kWays * cellBytes_;
  for (int i = 0; i < kWays; ++i) {
    GlyphCacheTag& tag = tags[i];
    if (!tag.valid || tag.code != code || tag.xFraction != xFraction ||
        tag.yFraction != yFraction) {
      continue;
    }
    for (int j = 0; j < kWays; ++j) {
      if (j != i && tags[j].rank < tag.rank) ++tags[j].rank;
    }
    tag.rank = 0;
    *glyph = RenderedGlyph{tag.xOffset, tag.yOffset,  tag.width,
                           tag.height,  antiAliased_, cells + i * cellBytes_,
                           false};
    return true;
  }

  RenderedGlyph rendered;
  if (!RenderGlyph(code, xFraction, yFraction, &rendered)) return false;
  if (rendered.width > cellWidth_ || rendered.height > cellHeight_) {
    *glyph = rendered;
    return true;
  }
  int victim = 0;
  for (int i = 0; i < kWays; ++i) {
    if (tags[i].rank == kWays - 1) {
      victim = i;
    } else {
      ++tags[i].rank;
    }
  }
  GlyphCacheTag& tag = tags[victim];
  tag = GlyphCacheTag{code,
                      static_cast<int16_t>(xFraction),
                      static_cast<int16_t>(yFraction),
                      0,
                      true,
                      rendered.xOffset,
                      rendered.yOffset,
                      rendered.width,
                      rendered.height};
  uint8_t* cell = cells + victim * cellBytes_;
  const size_t bytes =
      static_cast<size_t>(rendered.height) * GlyphRowBytes(rendered.width, antiAliased_);
  if (bytes > 0) std::memcpy(cell, rendered.data, bytes);
  if (rendered.freeData) document::MemFree(rendered.data);
  *glyph =
      RenderedGlyph{tag.xOffset, tag.yOffset, tag.width, tag.height, antiAliased_, cell, false};
  return true;
}

}  // namespace morvenda::raster
