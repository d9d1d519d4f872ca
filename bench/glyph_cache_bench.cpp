// Glyph fetching through the raster font engine: a warm cache (the same
// lowercase letters fetched again and again from one sized font) against a
// cold one (every pass starts a fresh sized font, so every glyph is rendered
// by FreeType). Prints glyphs per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/document/memory.h"
#include "engine/raster/raster_font_engine.h"

namespace {

using morvenda::raster::FontFileKey;
using morvenda::raster::RasterFont;
using morvenda::raster::RasterFontEngine;
using morvenda::raster::RasterFontFile;
using morvenda::raster::RenderedGlyph;

const char kTrueTypeSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// Glyph indices of 'a'..'z' in Liberation Sans.
constexpr int kFirstGlyph = 68;

class OneKey : public FontFileKey {
 public:
  bool SameFontAs(const FontFileKey&) const override { return true; }
};

// Fetches the first count letters once, at quarter-pixel phase (i mod 4); the
// glyphs-per-second figure counts every fetch.
void FetchAlphabet(RasterFont* font, int count, benchmark::State& state) {
  for (int i = 0; i < count; ++i) {
    RenderedGlyph glyph;
    if (!font->FetchGlyph(kFirstGlyph + i, i & 3, 0, &glyph)) {
      state.SkipWithError("glyph missing");
      return;
    }
    benchmark::DoNotOptimize(glyph.data);
    if (glyph.freeData) morvenda::document::MemFree(glyph.data);
  }
}

void BM_WarmCache(benchmark::State& state) {
  RasterFontEngine engine(true, true);
  RasterFontFile* file = engine.LoadTrueTypeFontFile(new OneKey, kTrueTypeSans, false, nullptr, 0);
  if (!file) return state.SkipWithError("font not loaded");
  const double size = static_cast<double>(state.range(0));
  const double text[4] = {size, 0, 0, size}, device[4] = {1, 0, 0, -1};
  RasterFont* font = engine.GetSizedFont(file, text, device);
  const int count = static_cast<int>(state.range(1));
  FetchAlphabet(font, count, state);
  for (auto _ : state) FetchAlphabet(font, count, state);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_ColdCache(benchmark::State& state) {
  RasterFontEngine engine(true, true);
  RasterFontFile* file = engine.LoadTrueTypeFontFile(new OneKey, kTrueTypeSans, false, nullptr, 0);
  if (!file) return state.SkipWithError("font not loaded");
  const double size = static_cast<double>(state.range(0));
  const double text[4] = {size, 0, 0, size}, device[4] = {1, 0, 0, -1};
  // The engine's own font keeps the file alive while passes come and go.
  const double* deviceMatrix = engine.GetSizedFont(file, text, device)->DeviceMatrix();
  const int count = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::unique_ptr<RasterFont> font(file->InstantiateFont(deviceMatrix, text));
    FetchAlphabet(font.get(), count, state);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// {pixel size, letters}: 26 letters fit the 32 cells of a 12 px font, but a
// cell above 1024 bytes (Liberation Sans from about 20 px up) leaves one set
// of 8 cells, so the whole alphabet then misses every time while 8 letters
// stay warm.
BENCHMARK(BM_WarmCache)->Args({12, 26})->Args({40, 26})->Args({40, 8})->Args({150, 8});
BENCHMARK(BM_ColdCache)->Args({12, 26})->Args({40, 26})->Args({150, 26});

}  // namespace

BENCHMARK_MAIN();
