// The glyph bitmaps of the sized fonts of one font engine, kept within one
// memory budget: whichever glyph of any font was used least recently goes
// first, so a document's working set stays while the memory stays bounded.
#pragma once

#include <cstdint>

namespace morvenda::raster {

class RasterFont;

// One kept glyph bitmap, found through its font's own table and linked into
// the cache's recency list.
struct CachedGlyph {
  RasterFont* font = nullptr;  // whose table holds this entry
  uint64_t key = 0;            // code and sub-pixel fractions, as the font forms it
  int xOffset = 0;
  int yOffset = 0;
  int width = 0;
  int height = 0;
  uint8_t* data = nullptr;  // MemAlloc block; null for an empty bitmap
  int64_t charge = 0;       // bytes counted against the budget
  CachedGlyph* newer = nullptr;
  CachedGlyph* older = nullptr;
};

// The recency list and byte count shared by the fonts that keep glyphs in
// it. Fonts that share a cache are destroyed before it.
class GlyphCache {
 public:
  // Measured: a 113-page manual at 100 dpi draws some 2,900 distinct glyph
  // bitmaps, about 0.5 MB with their bookkeeping; the sixteen sized fonts
  // of a 300 dpi manual hold about 1 MB at once. A full cache still leaves
  // a 300 dpi page under 45 MB.
  static constexpr int64_t kDefaultBudget = int64_t{2} << 20;
  // Bookkeeping of one entry (the entry, its table slot, the allocator's
  // headers), counted with the bitmap.
  static constexpr int64_t kEntryOverhead = 96;
  // A single bitmap larger than this is never kept: a huge heading would
  // otherwise push out a whole page of text.
  static constexpr int64_t kLargestGlyph = 256 * 1024;

  explicit GlyphCache(int64_t budget = kDefaultBudget);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  static int64_t ChargeFor(int64_t bitmapBytes) { return bitmapBytes + kEntryOverhead; }
  // Bitmaps up to this many bytes are kept.
  int64_t LargestKeptGlyph() const;

  int64_t Budget() const { return budget_; }
  // Evicts the least recently used entries until the new budget holds.
  void SetBudget(int64_t budget);
  int64_t BytesUsed() const { return used_; }
  int64_t GlyphCount() const { return count_; }
  // Glyph bitmaps rendered because the cache did not hold them.
  int64_t Renders() const { return renders_; }
  void CountRender() { ++renders_; }

  // Makes entry the most recently used.
  void Touch(CachedGlyph* entry);
  // Takes a new entry (already in its font's table) as the most recent one,
  // first evicting the least recently used entries, of any font, until it
  // fits the budget.
  void Add(CachedGlyph* entry);
  // Unlinks and frees an entry its font has already dropped from its table.
  void Remove(CachedGlyph* entry);

 private:
  // The recency list alone; the byte count is the caller's.
  void Detach(CachedGlyph* entry);
  void LinkAsNewest(CachedGlyph* entry);
  // Evicts the least recently used entries until extra more bytes fit.
  void MakeRoom(int64_t extra);

  int64_t budget_;
  int64_t used_ = 0;
  int64_t count_ = 0;
  int64_t renders_ = 0;
  CachedGlyph* newest_ = nullptr;
  CachedGlyph* oldest_ = nullptr;
};

}  // namespace morvenda::raster
