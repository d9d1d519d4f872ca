/*
 * Keeps loaded font files and sized fonts alive between uses and hands out the sized font for a
 * given pair of matrices. Sized fonts sit in a fixed list in most-recently-used order, and each
 * holds a reference on its file; a second list holds references of its own, so a file can outlast
 * its sized fonts. Loading is passed on to the FreeType loader, which exists only when the engine
 * is enabled. All the sized fonts made here draw on one glyph cache.
 */
#include "engine/raster/raster_font_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "engine/document/memory.h"
#include "engine/raster/freetype_font_loader.h"

namespace morvenda::raster {

RasterFontEngine::RasterFontEngine(bool enable, bool antiAliasGlyphs) {
  if (enable) loader_ = FreeTypeFontLoader::Create(antiAliasGlyphs);
}

RasterFontEngine::~RasterFontEngine() {
  // The fonts release their files, which close their faces; only then may
  // the library go.
  for (RasterFont*& font : fonts_) {
    delete font;
    font = nullptr;
  }
  // A file that no sized font uses any more is held only by this reference, so it is deleted here,
  // while the loader still exists.
  for (KeptFile& kept : kept_) kept.file->Release();
  kept_.clear();
  if (loader_) {
    loader_->Shutdown();
    delete loader_;
  }
}

RasterFontFile* RasterFontEngine::FindFontFile(const FontFileKey& key) const {
  // Both lists are searched from the most recently used end. The result carries no added
  // reference, so a caller that wants to hold on to the file needs one of its own.
  for (RasterFont* font : fonts_) {
    if (font && font->File()->Key().SameFontAs(key)) return font->File();
  }
  for (const KeptFile& kept : kept_) {
    if (kept.file->Key().SameFontAs(key)) return kept.file;
  }
  return nullptr;
}

void RasterFontEngine::KeepFontFile(RasterFontFile* file) {
  for (size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].file != file) continue;
    // Moves entry i to the front and keeps the order of the rest: with A, B, C and i = 2 the list
    // becomes C, A, B. No reference is added, as the entry already has one.
    std::rotate(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(i),
                kept_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return;
  }
  // The size is taken once, on entry, and the same number is subtracted on removal, so keptBytes_
  // stays the sum over the list even if the file on disk changes. A file that cannot be examined
  // counts as 0 bytes and is bounded by the count alone.
  struct stat info;
  const int64_t bytes =
      stat(file->FileName().Data(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
  file->AddRef();
  kept_.insert(kept_.begin(), KeptFile{file, bytes});
  keptBytes_ += bytes;
  // The newest file stays even when it alone is over the byte bound.
  while (kept_.size() > 1 &&
         (kept_.size() > static_cast<size_t>(kKeptFontFiles) || keptBytes_ > kKeptFontFileBytes)) {
    keptBytes_ -= kept_.back().bytes;
    // Release may delete the file, so the entry leaves the list first. A file still used by a
    // sized font merely loses this reference and stays loaded.
    RasterFontFile* oldest = kept_.back().file;
    kept_.pop_back();
    oldest->Release();
  }
}

RasterFontFile* RasterFontEngine::LoadNamedGlyphFontFile(FontFileKey* key, const char* path,
                                                         bool deleteOnRelease,
                                                         const char* const* names) {
  if (!loader_) return nullptr;
  return loader_->LoadNamedGlyphFontFile(key, path, deleteOnRelease, names);
}

RasterFontFile* RasterFontEngine::LoadCidCompactFontFile(FontFileKey* key, const char* path,
                                                         bool deleteOnRelease) {
  if (!loader_) return nullptr;
  return loader_->LoadCidCompactFontFile(key, path, deleteOnRelease);
}

RasterFontFile* RasterFontEngine::LoadCidOpenTypeFontFile(FontFileKey* key, const char* path,
                                                          bool deleteOnRelease, uint16_t* map,
                                                          int length) {
  if (!loader_) {
    document::MemFree(map);
    return nullptr;
  }
  return loader_->LoadCidOpenTypeFontFile(key, path, deleteOnRelease, map, length);
}

RasterFontFile* RasterFontEngine::LoadTrueTypeFontFile(FontFileKey* key, const char* path,
                                                       bool deleteOnRelease, uint16_t* map,
                                                       int length, bool drawGlyphZero) {
  RasterFontFile* file = loader_ ? loader_->LoadTrueTypeFontFile(key, path, deleteOnRelease, map,
                                                                 length, drawGlyphZero)
                                 : nullptr;
  // Covers both a missing loader and a failed load; key is left to the caller in either case.
  if (!file) document::MemFree(map);
  return file;
}

RasterFont* RasterFontEngine::GetSizedFont(RasterFontFile* file, const double textMatrix[4],
                                           const double transform[4]) {
  const double* t = textMatrix;
  const double* m = transform;
  // Device rows run downwards, hence the negated second column.
  double device[4] = {t[0] * m[0] + t[1] * m[2], -(t[0] * m[1] + t[1] * m[3]),
                      t[2] * m[0] + t[3] * m[2], -(t[2] * m[1] + t[3] * m[3])};
  // A text matrix 12, 0, 0, 12 under a transform 2, 0, 0, 2 gives the device matrix 24, 0, 0, -24
  // and the determinant -576. The row flip makes negative values normal, so the test below looks
  // at the magnitude.
  const double determinant = device[0] * device[3] - device[1] * device[2];
  // Written so that a NaN or infinite product also takes the small matrix:
  // FreeType cannot be given either.
  if (!(std::fabs(determinant) >= 0.01) || !std::isfinite(determinant) ||
      !std::isfinite(device[0] + device[1] + device[2] + device[3])) {
    device[0] = 0.01;
    device[1] = 0;
    device[2] = 0;
    device[3] = 0.01;
  }
  for (int i = 0; i < kSizedFonts; ++i) {
    RasterFont* font = fonts_[i];
    if (!font || font->File() != file) continue;
    const double* d = font->DeviceMatrix();
    const double* f = font->TextMatrix();
    // The match is exact, with no tolerance. The text matrix is compared as well because different
    // text matrices and transforms can multiply to the same device matrix, while outlines are
    // given in the space of the text matrix.
    if (d[0] != device[0] || d[1] != device[1] || d[2] != device[2] || d[3] != device[3] ||
        f[0] != t[0] || f[1] != t[1] || f[2] != t[2] || f[3] != t[3]) {
      continue;
    }
    // Only the entries ahead of the match move down one place, overwriting slot i, so nothing is
    // evicted on a hit.
    for (int j = i; j > 0; --j) fonts_[j] = fonts_[j - 1];
    fonts_[0] = font;
    return font;
  }
  RasterFont* font = file->InstantiateFont(device, textMatrix);
  font->ShareGlyphCache(&glyphs_);
  // The new font already holds its reference on file, so evicting the last slot cannot unload that
  // file even if the evicted font was its only other user. An empty slot is null, which delete
  // ignores.
  delete fonts_[kSizedFonts - 1];
  for (int j = kSizedFonts - 1; j > 0; --j) fonts_[j] = fonts_[j - 1];
  fonts_[0] = font;
  return font;
}

}  // namespace morvenda::raster
