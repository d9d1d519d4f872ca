/*
 * Keeps cached glyphs in a doubly linked list from oldest_ to newest_, with used_ and count_
 * changed only as entries enter or leave it.
 */
#include "engine/raster/glyph_cache.h"

#include <algorithm>

#include "engine/document/memory.h"
#include "engine/raster/raster_font.h"

namespace morvenda::raster {

GlyphCache::GlyphCache(int64_t budget) : budget_(budget > 0 ? budget : 0) {}

// Calls Remove directly, without ForgetCachedGlyph, because the fonts that entries point to are
// destroyed before the cache.
GlyphCache::~GlyphCache() {
  while (oldest_ != nullptr) Remove(oldest_);
}

// With the default 2 MiB budget a quarter is 512 KiB, so kLargestGlyph decides; below 1 MiB the
// quarter does.
int64_t GlyphCache::LargestKeptGlyph() const {
  // A quarter of a small budget still keeps a few glyphs side by side.
  return std::min(kLargestGlyph, budget_ / 4);
}

void GlyphCache::Detach(CachedGlyph* entry) {
  (entry->newer ? entry->newer->older : newest_) = entry->older;
  (entry->older ? entry->older->newer : oldest_) = entry->newer;
  entry->newer = nullptr;
  entry->older = nullptr;
}

void GlyphCache::LinkAsNewest(CachedGlyph* entry) {
  entry->older = newest_;
  entry->newer = nullptr;
  if (newest_ != nullptr) newest_->newer = entry;
  newest_ = entry;
  if (oldest_ == nullptr) oldest_ = entry;
}

void GlyphCache::Touch(CachedGlyph* entry) {
  if (entry == newest_) return;
  Detach(entry);
  LinkAsNewest(entry);
}

void GlyphCache::SetBudget(int64_t budget) {
  budget_ = budget > 0 ? budget : 0;
  MakeRoom(0);
}

void GlyphCache::MakeRoom(int64_t extra) {
  while (oldest_ != nullptr && used_ + extra > budget_) {
    CachedGlyph* victim = oldest_;
    // Must come before Remove, which deletes victim and would leave the font's table pointing at
    // freed memory.
    victim->font->ForgetCachedGlyph(victim->key);
    Remove(victim);
  }
}

void GlyphCache::Add(CachedGlyph* entry) {
  // Runs before linking, so the new entry cannot be its own victim.
  MakeRoom(entry->charge);
  LinkAsNewest(entry);
  used_ += entry->charge;
  ++count_;
}

void GlyphCache::Remove(CachedGlyph* entry) {
  Detach(entry);
  used_ -= entry->charge;
  --count_;
  document::MemFree(entry->data);
  delete entry;
}

}  // namespace morvenda::raster
