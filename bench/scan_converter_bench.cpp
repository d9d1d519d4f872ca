// Scan conversion on its own: a large anti-aliased polygon and a plain fill
// over a 300 dpi Letter page, and a clip made of many small glyph-sized
// paths. Prints megapixels per second of device area walked.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_path.h"
#include "engine/raster/scan_converter.h"

namespace {

using morvenda::raster::BitmapMode;
using morvenda::raster::FlatPath;
using morvenda::raster::PathScanner;
using morvenda::raster::RasterBitmap;
using morvenda::raster::RasterPath;

constexpr int kWidth = 2550, kHeight = 3300;  // Letter at 300 dpi
const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// A star of many points spanning most of the page: long, steep and shallow
// edges, with self-overlap under non-zero.
void AddStar(RasterPath* path, int points) {
  const double cx = kWidth / 2.0, cy = kHeight / 2.0, r = 1200;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * ((i * 7) % points) / points;
    const double x = cx + r * std::cos(a), y = cy + 1.3 * r * std::sin(a);
    if (i == 0) {
      path->MoveTo(x, y);
    } else {
      path->LineTo(x, y);
    }
  }
  path->CloseSubpath();
}

void BM_AntialiasedPolygon(benchmark::State& state) {
  RasterPath path;
  AddStar(&path, static_cast<int>(state.range(0)));
  RasterBitmap buffer(4 * kWidth, 4, 1, BitmapMode::Bilevel, false, true);
  std::memset(buffer.rows, 0, 4 * static_cast<size_t>(buffer.stride));
  int64_t pixels = 0;
  for (auto _ : state) {
    FlatPath flat(path, kIdentity, 1.0, true);
    flat.ScaleForAntialias();
    flat.SortSegments();
    PathScanner scanner(&flat, false);
    int yMin, yMax, xMin, xMax;
    scanner.GetBoundsAntialiased(&xMin, &yMin, &xMax, &yMax);
    for (int y = std::max(yMin, 0); y <= std::min(yMax, kHeight - 1); ++y) {
      int x0, x1;
      scanner.RenderAntialiasRow(&buffer, &x0, &x1, y);
      if (x0 <= x1) pixels += x1 - x0 + 1;
    }
    benchmark::DoNotOptimize(buffer.rows[0]);
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AntialiasedPolygon)->Arg(5)->Arg(101)->Unit(benchmark::kMillisecond);

void BM_PlainSpans(benchmark::State& state) {
  RasterPath path;
  AddStar(&path, static_cast<int>(state.range(0)));
  int64_t pixels = 0;
  for (auto _ : state) {
    FlatPath flat(path, kIdentity, 1.0, true);
    flat.SortSegments();
    PathScanner scanner(&flat, false);
    for (int y = std::max(scanner.yMin, 0); y <= std::min(scanner.yMax, kHeight - 1); ++y) {
      int x0, x1;
      while (scanner.ScanSpan(y, &x0, &x1)) pixels += x1 - x0 + 1;
    }
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSpans)->Arg(5)->Arg(101)->Unit(benchmark::kMillisecond);

// A clip of a page of text outlines: 4000 small squares below one tall edge
// early in the order. Each row only looks at the segments that reach it.
void BM_ManySmallPathsRowTests(benchmark::State& state) {
  RasterPath path;
  path.MoveTo(1, 0);
  path.LineTo(2, kHeight - 1);
  path.LineTo(1, kHeight - 1);
  path.CloseSubpath();
  for (int i = 0; i < 4000; ++i) {
    const double x = 10 + (i % 80) * 30, y = 10 + (i / 80) * 60;
    path.MoveTo(x, y);
    path.LineTo(x + 20, y);
    path.LineTo(x + 20, y + 40);
    path.LineTo(x, y + 40);
    path.CloseSubpath();
  }
  FlatPath flat(path, kIdentity, 1.0, true);
  flat.SortSegments();
  for (auto _ : state) {
    PathScanner scanner(&flat, false);
    int inside = 0;
    for (int y = 0; y < kHeight; ++y) inside += scanner.TestPoint(15, y);
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_ManySmallPathsRowTests)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
