// Pages per second written by the page image writer as PNG, JPEG and TIFF
// (JPEG-compressed, as Automatic gives for colour, and LZW), beside EMF, for
// a synthetic Letter page at 100 and 300 dpi: white paper with lines of dark
// "text" strokes and a few colour boxes, as a rendered document page looks.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/page_image_writer.h"
#include "engine/raster/raster_bitmap.h"

namespace {

using morvenda::converter::CompressionCode;
using morvenda::converter::OutputFormat;
using morvenda::converter::PageImageWriter;

// Sizes are whole pixels, 850 by 1100 at 100 dpi; WritePages repeats the same arithmetic and must
// stay in step. The bitmap is local, so its block is copied into the returned vector.
std::vector<uint8_t> MakeLetterPage(int dpi) {
  const int width = 85 * dpi / 10;
  const int height = 11 * dpi;
  morvenda::raster::RasterBitmap bitmap(width, height, 1, morvenda::raster::BitmapMode::Bgr24,
                                        false, false);
  uint32_t seed = 7;
  // The fixed seed and unsigned wrap-around give the same page on every call, so the formats
  // compress identical pixels.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.rows + static_cast<int64_t>(y) * bitmap.stride;
    // At 100 dpi a line takes 17 rows, the first 10 inked; at 300 dpi it takes 51, the first 30
    // inked.
    const int line = y / (dpi / 6 + 1);  // six lines an inch
    const bool inkRow = (y % (dpi / 6 + 1)) < dpi / 10;
    for (int x = 0; x < width; ++x) {
      uint8_t b = 255, g = 255, r = 255;
      const bool margin = x < dpi || x > width - dpi || y < dpi || y > height - dpi;
      // Rows are cut into cells, 9 pixels wide at 100 dpi; every seventh stays blank, shifted by
      // the line number. Elsewhere the top four bits of next() ink about 9 pixels in 16. Tested
      // last, next() advances only for candidate pixels.
      if (!margin && inkRow && ((x / (dpi / 12 + 1) + line) % 7 != 0) && (next() >> 28) < 9) {
        b = g = r = 20;
      }
      if (!margin && line % 17 == 3 && x < width / 2) {
        b = 200;
        g = 120;
        r = 40;
      }
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  const uint8_t* block = bitmap.GetDibBlock();
  return std::vector<uint8_t>(block, block + bitmap.GetDibBlockSize());
}

std::string OutputFolder() {
  // The initialiser runs once, so the benchmarks share one folder; mkdtemp rewrites the pattern in
  // place, hence the writable array.
  static std::string folder = [] {
    char pattern[] = "/tmp/morvenda-raster-bench-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return folder;
}

// The page is built before the timed loop; each iteration then pays for a new writer, its setup,
// the encoding and the write to the same path.
void WritePages(benchmark::State& state, OutputFormat format, CompressionCode compression) {
  const int dpi = static_cast<int>(state.range(0));
  std::vector<uint8_t> page = MakeLetterPage(dpi);
  const int width = 85 * dpi / 10;
  const int height = 11 * dpi;
  const std::string path = OutputFolder() + "/page";
  for (auto _ : state) {
    PageImageWriter writer;
    writer.Setup(width, height, 24, 0, format, path, page.data(), static_cast<int64_t>(page.size()),
                 0);
    writer.SetXResolution(dpi);
    writer.SetYResolution(dpi);
    writer.SetCompression(compression);
    if (!writer.Save(path)) state.SkipWithError("page not written");
  }
  unlink(path.c_str());
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Png(benchmark::State& s) { WritePages(s, OutputFormat::Png, CompressionCode::Automatic); }
void BM_Jpeg(benchmark::State& s) { WritePages(s, OutputFormat::Jpeg, CompressionCode::Automatic); }
void BM_TiffJpeg(benchmark::State& s) {
  WritePages(s, OutputFormat::Tiff, CompressionCode::Automatic);
}
void BM_TiffLzw(benchmark::State& s) { WritePages(s, OutputFormat::Tiff, CompressionCode::Lzw); }
void BM_Emf(benchmark::State& s) { WritePages(s, OutputFormat::Emf, CompressionCode::Automatic); }

// Rates use wall time, since waiting on the file write takes no CPU time.
BENCHMARK(BM_Png)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffJpeg)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffLzw)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Emf)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
