// Throughput of the engine's JPEG decoder against libjpeg(-turbo) on the same
// files, in megapixels per second. libjpeg is linked into this benchmark only,
// never into the engine; it also writes the test images.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/document/dct_decoder.h"
#include "engine/document/memory_source.h"

#ifdef MORVENDA_BENCH_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace {

using morvenda::document::DctDecoder;
using morvenda::document::MemorySource;

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

// The values index samples and kNames and serve as the benchmark argument, and DenseRange runs
// from the first to the last of them. A new kind needs a slot in both arrays and a place inside
// that range.
enum Kind { k420, k444, kGray, kProgressive420 };

// A photo-like picture: smooth gradients, hard-edged shapes and noise, so the
// blocks carry a realistic mix of zero and non-zero coefficients.
std::vector<uint8_t> MakePicture(int components) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * components);
  uint32_t seed = 99;
  size_t i = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top byte modulo 13, less 6, gives noise from -6 to 6: a top byte of 200 leaves 5, so
      // -1. The seed is fixed, so the picture is the same on each run.
      const int noise = static_cast<int>((seed >> 24) % 13) - 6;
      int rgb[3] = {x * 255 / kWidth, y * 255 / kHeight, 128 + ((x / 7 + y / 5) % 40) * 2};
      // Cells of 160 by 120 pixels whose column and row numbers add up to a multiple of 3 get flat
      // red and green, which makes the hard edges. Both assignments hang on the if through the
      // comma.
      if (((x / 160) + (y / 120)) % 3 == 0) rgb[0] = 230, rgb[1] = 40;
      for (int c = 0; c < components; ++c) {
        const int v = (components == 1 ? (rgb[0] + rgb[1] + rgb[2]) / 3 : rgb[c]) + noise;
        pixels[i++] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return pixels;
}

#ifdef MORVENDA_BENCH_HAVE_JPEG
std::string Encode(Kind kind) {
  const int components = kind == kGray ? 1 : 3;
  const std::vector<uint8_t> pixels = MakePicture(components);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before the create call, which may already report through
  // it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself. Pointer and size are final only after
  // jpeg_finish_compress, so the copy is made after that, and the buffer is then released with
  // free.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. For RGB they give YCbCr with luma
  // sampled 2x2 against chroma, which already is 4:2:0; k420 needs no further step.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  // Luma factors of 1 equal those of chroma, which turns the subsampling off.
  if (kind == k444) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  if (kind == kProgressive420) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) +
                   static_cast<size_t>(c.next_scanline) * kWidth * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}
#else
// Without libjpeg there is nothing to write the images with; a committed
// fixture stands in (small, so the figures say less).
std::string Encode(Kind kind) {
  static const char* const kNames[] = {"baseline_420", "baseline_444", "gray", "progressive_420"};
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../tests/fixtures/dct/" + kNames[kind] + ".jpg";
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) out.append(chunk, n);
    std::fclose(f);
  }
  return out;
}
#endif

const std::string& Sample(Kind kind) {
  static std::string samples[4];
  // An empty string means not yet encoded. The benchmarks call this before their timing loop, so
  // encoding isn't measured, and later benchmarks of the same kind reuse the bytes.
  if (samples[kind].empty()) samples[kind] = Encode(kind);
  return samples[kind];
}

void SetRate(benchmark::State& state, int64_t pixels) {
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Morvenda(benchmark::State& state) {
  const std::string& data = Sample(static_cast<Kind>(state.range(0)));
  int64_t pixels = 0;
  for (auto _ : state) {
    DctDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), -1);
    decoder.Rewind();
    int64_t bytes = 0;
    uint32_t sum = 0;
    for (int c; (c = decoder.ReadByte()) >= 0; ++bytes) sum += c;
    decoder.StopReading();
    benchmark::DoNotOptimize(sum);
    // Pixels come from the bytes actually delivered, so the rate holds for a fixture of another
    // size too. A 1600 by 1200 RGB image gives 5760000 bytes, hence 1920000 pixels.
    pixels += bytes / (state.range(0) == kGray ? 1 : 3);
  }
  SetRate(state, pixels);
}

// The same decoding delivered in blocks, as an image reader that asks for
// whole rows would take it.
void BM_MorvendaRows(benchmark::State& state) {
  const std::string& data = Sample(static_cast<Kind>(state.range(0)));
  int64_t pixels = 0;
  // 4800 bytes hold one RGB row of the generated picture, or three rows of the gray one.
  std::vector<uint8_t> row(kWidth * 3);
  for (auto _ : state) {
    DctDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), -1);
    decoder.Rewind();
    int64_t bytes = 0;
    uint32_t sum = 0;
    for (int n; (n = decoder.ReadSamples(row.data(), static_cast<int>(row.size()))) > 0;) {
      bytes += n;
      sum += row[0];
    }
    decoder.StopReading();
    benchmark::DoNotOptimize(sum);
    pixels += bytes / (state.range(0) == kGray ? 1 : 3);
  }
  SetRate(state, pixels);
}

#ifdef MORVENDA_BENCH_HAVE_JPEG
void BM_Libjpeg(benchmark::State& state) {
  const std::string& data = Sample(static_cast<Kind>(state.range(0)));
  int64_t pixels = 0;
  std::vector<uint8_t> row;
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output width and component count are set by jpeg_start_decompress, so the row can't be
    // sized earlier.
    row.resize(static_cast<size_t>(d.output_width) * d.output_components);
    uint32_t sum = 0;
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&d, rows, 1);
      sum += row[0];
    }
    benchmark::DoNotOptimize(sum);
    pixels += int64_t{d.output_width} * d.output_height;
    // Finishing is valid only once all scanlines have been read, which the loop above ensures.
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
  }
  SetRate(state, pixels);
}
BENCHMARK(BM_Libjpeg)
    ->ArgName("kind")
    ->DenseRange(k420, kProgressive420)
    ->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Morvenda)
    ->ArgName("kind")
    ->DenseRange(k420, kProgressive420)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorvendaRows)
    ->ArgName("kind")
    ->DenseRange(k420, kProgressive420)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
