// Speed of the rasterizer's hot paths: a synthetic Letter page of many
// filled, stroked and dashed paths at 100 and 300 dpi, and one large
// anti-aliased polygon. Prints milliseconds per page, megapixels per second
// and the process's peak resident set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/raster/rasterizer.h"

namespace {

using morvenda::raster::BitmapMode;
using morvenda::raster::HalftoneParams;
using morvenda::raster::RasterBitmap;
using morvenda::raster::Rasterizer;
using morvenda::raster::RasterPath;
using morvenda::raster::SolidColorPattern;

constexpr double kPageWidth = 612, kPageHeight = 792;  // Letter, in points

// A repeatable sequence from a fixed seed. DrawSyntheticPage makes a new one on each call, so all
// iterations and resolutions draw the same content.
class Random {
 public:
  double Next() {
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2 to the
    // 53rd. The result is therefore at least 0 and always below 1.
    return static_cast<double>(seed_ >> 11) / 9007199254740992.0;
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint64_t seed_ = 12345;
};

void SetColour(Rasterizer& r, Random& rnd, bool stroke) {
  // Takes three draws whether the colour is for fill or stroke. Values are cut to whole numbers,
  // so 99.8 becomes 99.
  const uint8_t c[3] = {static_cast<uint8_t>(rnd.Range(0, 255)),
                        static_cast<uint8_t>(rnd.Range(0, 255)),
                        static_cast<uint8_t>(rnd.Range(0, 255))};
  if (stroke) {
    r.ReplaceStrokePattern(new SolidColorPattern(c));
  } else {
    r.ReplaceFillPattern(new SolidColorPattern(c));
  }
}

void Rect(RasterPath* p, double x, double y, double w, double h) {
  p->MoveTo(x, y);
  p->LineTo(x + w, y);
  p->LineTo(x + w, y + h);
  p->LineTo(x, y + h);
  p->CloseSubpath();
}

void Ellipse(RasterPath* p, double cx, double cy, double rx, double ry) {
  // The distance of the control points from the axes as a fraction of the radius, with which four
  // cubic curves come very close to an ellipse. For a radius of 100 it is about 55.2. Each curve
  // ends on an axis and the last one at the starting point.
  const double k = 0.5522847498;
  p->MoveTo(cx + rx, cy);
  p->CurveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  p->CurveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  p->CurveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  p->CurveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  p->CloseSubpath();
}

// One page of content in points (y down), drawn under a dpi / 72 matrix.
void DrawSyntheticPage(Rasterizer& r, double dpi) {
  // Paths stay in points and only the matrix changes: 300 dpi gives a scale of about 4.17.
  const double s = dpi / 72;
  r.SetTransform(s, 0, 0, s, 0, 0);
  Random rnd;
  // Body "text": rows of small filled boxes, as glyph-sized fills.
  const uint8_t ink[3] = {20, 20, 20};
  r.ReplaceFillPattern(new SolidColorPattern(ink));
  for (double y = 60; y < 740; y += 12) {
    // There are 57 rows, and steps averaging 5.5 points put around 92 boxes in each, so this part
    // makes some 5200 separate fills.
    for (double x = 54; x < 558; x += rnd.Range(4, 7)) {
      RasterPath glyph;
      Rect(&glyph, x, y, rnd.Range(2.5, 4.5), rnd.Range(5, 7.5));
      r.FillPath(glyph, false);
    }
  }
  // Filled rectangles, some translucent.
  for (int i = 0; i < 300; ++i) {
    SetColour(r, rnd, false);
    r.SetFillOpacity(i % 4 == 0 ? 0.5 : 1.0);
    RasterPath p;
    Rect(&p, rnd.Range(0, 560), rnd.Range(0, 740), rnd.Range(5, 120), rnd.Range(5, 120));
    r.FillPath(p, i % 2 == 0);
  }
  // The rasterizer keeps its settings between calls, so half opacity from the last rectangles must
  // not carry over into the ellipses.
  r.SetFillOpacity(1.0);
  // Filled ellipses.
  for (int i = 0; i < 150; ++i) {
    SetColour(r, rnd, false);
    RasterPath p;
    Ellipse(&p, rnd.Range(0, kPageWidth), rnd.Range(0, kPageHeight), rnd.Range(3, 60),
            rnd.Range(3, 60));
    r.FillPath(p, false);
  }
  // Stroked polylines with assorted widths, caps and joins.
  for (int i = 0; i < 250; ++i) {
    SetColour(r, rnd, true);
    r.SetStrokeWidth(rnd.Range(0.3, 4));
    // Cap and join cycle together through 0, 1 and 2, so a path has the same number for both: i =
    // 4 gives 1 and 1.
    r.SetCapStyle(i % 3);
    r.SetJoinStyle(i % 3);
    RasterPath p;
    double x = rnd.Range(0, kPageWidth), y = rnd.Range(0, kPageHeight);
    p.MoveTo(x, y);
    for (int k = 0; k < 8; ++k) {
      x += rnd.Range(-60, 60);
      y += rnd.Range(-60, 60);
      p.LineTo(x, y);
    }
    r.StrokePath(p);
  }
  // Dashed curves and lines.
  const double dashes[2] = {6, 3};
  r.SetDashPattern(dashes, 2, 0);
  for (int i = 0; i < 120; ++i) {
    SetColour(r, rnd, true);
    r.SetStrokeWidth(rnd.Range(0.5, 2));
    RasterPath p;
    if (i % 2 == 0) {
      Ellipse(&p, rnd.Range(0, kPageWidth), rnd.Range(0, kPageHeight), rnd.Range(10, 90),
              rnd.Range(10, 90));
    } else {
      p.MoveTo(rnd.Range(0, kPageWidth), rnd.Range(0, kPageHeight));
      p.LineTo(rnd.Range(0, kPageWidth), rnd.Range(0, kPageHeight));
    }
    r.StrokePath(p);
  }
  // Without clearing the pattern the hairlines would come out dashed, and so would the polylines
  // of the next iteration, which never set a pattern themselves.
  r.SetDashPattern(nullptr, 0, 0);
  // Hairlines (a ruled table).
  r.SetStrokeWidth(0);
  for (int i = 0; i < 200; ++i) {
    RasterPath p;
    // Even i gives a nearly level line and odd i a nearly upright one. The slight slant, 0.3
    // points over 532 or 2 over 712, makes them cross pixel boundaries.
    const double v = 40 + i * 3.5;
    if (i % 2 == 0) {
      p.MoveTo(40, v);
      p.LineTo(572, v + 0.3);
    } else {
      p.MoveTo(v * 0.75, 40);
      p.LineTo(v * 0.75 + 2, 752);
    }
    r.StrokePath(p);
  }
}

// A bitmap of Letter size at the given dpi with its rasterizer. Adding 0.5 rounds to the nearest
// pixel, so 100 dpi gives 850 by 1100.
struct Page {
  Page(double dpi, bool antialias)
      : bitmap(static_cast<int>(kPageWidth * dpi / 72 + 0.5),
               static_cast<int>(kPageHeight * dpi / 72 + 0.5), 1, BitmapMode::Bgr24, true, false),
        rasterizer(&bitmap, antialias, HalftoneParams()) {}
  // Must be declared before the rasterizer, which is constructed with its address; members are
  // built in this order and destroyed in reverse.
  RasterBitmap bitmap;
  Rasterizer rasterizer;
};

const uint8_t kPaper[3] = {255, 255, 255};

void SetRates(benchmark::State& state, const RasterBitmap& bitmap) {
  // Counts the whole bitmap once per iteration, however much of it was painted: 8.415 megapixels
  // at 300 dpi.
  const double megapixels = static_cast<double>(bitmap.width) * bitmap.height / 1e6;
  state.counters["Mpix/s"] = benchmark::Counter(
      megapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["width"] = bitmap.width;
  state.counters["height"] = bitmap.height;
}

void BM_SyntheticPage(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  Page page(dpi, state.range(1) != 0);
  for (auto _ : state) {
    // Translucent fills would otherwise blend with the previous page. The erasing is part of the
    // measured time.
    page.rasterizer.Erase(kPaper, 0);
    DrawSyntheticPage(page.rasterizer, dpi);
    benchmark::DoNotOptimize(page.bitmap.rows[0]);
  }
  SetRates(state, page.bitmap);
}
BENCHMARK(BM_SyntheticPage)
    ->ArgNames({"dpi", "aa"})
    ->Args({100, 1})
    ->Args({300, 1})
    ->Args({100, 0})
    ->Args({300, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 2000-point star polygon over most of a 300 dpi page, anti-aliased:
// long spans of full coverage with many edge cells on every row.
void BM_LargePolygon(benchmark::State& state) {
  Page page(300, true);
  RasterPath star;
  const int points = 2000;
  const double cx = kPageWidth / 2, cy = kPageHeight / 2;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i / points;
    // Alternate points at 380 and 330 points make the spikes. From the centre at 306, 396 the star
    // stays within the page's height but runs past its left and right edges, so clipping is
    // exercised too.
    const double radius = (i % 2 == 0) ? 380 : 330;
    const double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
    if (i == 0) {
      star.MoveTo(x, y);
    } else {
      star.LineTo(x, y);
    }
  }
  star.CloseSubpath();
  page.rasterizer.SetTransform(300.0 / 72, 0, 0, 300.0 / 72, 0, 0);
  for (auto _ : state) {
    // The path is built once and the bitmap isn't erased between passes, so the loop times the
    // fill alone.
    page.rasterizer.FillPath(star, false);
    benchmark::DoNotOptimize(page.bitmap.rows[0]);
  }
  SetRates(state, page.bitmap);
}
BENCHMARK(BM_LargePolygon)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the VmHWM line that Linux keeps for the process, in kilobytes; strtol skips the blanks and
// stops at the unit. It gives -1 when the file can't be opened or has no such line.
long PeakResidentKilobytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unknown option ends the program with status 1 before any benchmark has run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The peak covers the whole process, so it is read after the last benchmark: 51200 kilobytes
  // print as 50.0 MB.
  std::printf("peak resident set: %.1f MB\n", PeakResidentKilobytes() / 1024.0);
  return 0;
}
