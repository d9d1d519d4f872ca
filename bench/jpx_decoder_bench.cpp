// Throughput of the engine's JPEG 2000 decoder in megapixels per second, on
// pictures that opj_compress encodes at start-up (lossless 5/3 and lossy 9/7,
// RGB). For a yardstick, the same files through the opj_decompress command;
// its figure includes starting the process and writing a PPM file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/jpx_decoder.h"
#include "engine/document/memory_source.h"

namespace {

using morvenda::document::JpxDecoder;
using morvenda::document::MemorySource;

// Both the PPM header and the MP/s counters use these dimensions; the benchmarks don't measure the
// size of what is decoded.
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

enum Kind { kLossless, kLossy };

// Scratch folder of this run, made exclusively and removed at exit.
struct ScratchDir {
  // Stays empty when the folder could not be made; Encoded tests for that before it writes
  // anything.
  std::string path;
  ScratchDir() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/morvenda-jpx-bench-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~ScratchDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
};

const std::string& WorkDir() {
  // The folder appears on the first call, and static destruction removes it when the process exits
  // normally.
  static const ScratchDir dir;
  return dir.path;
}

// A photo-like picture: gradients, hard-edged shapes and noise.
void WritePicture(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  // Binary PPM: after this header come the rows as plain RGB bytes without padding, 4800 to a row.
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
  uint32_t seed = 99;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>((seed >> 24) % 13) - 6;
      int rgb[3] = {x * 255 / kWidth, y * 255 / kHeight, 128 + ((x / 7 + y / 5) % 40) * 2};
      if (((x / 160) + (y / 120)) % 3 == 0) rgb[0] = 230, rgb[1] = 40;
      for (int c = 0; c < 3; ++c) {
        const int v = rgb[c] + noise;
        row[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] =
            static_cast<uint8_t>(v < 0     ? 0
                                 : v > 255 ? 255
                                           : v);
      }
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

std::string EncodedPath(Kind kind) {
  return WorkDir() + (kind == kLossless ? "/lossless.jp2" : "/lossy.jp2");
}

// The encoded file's bytes; empty when opj_compress is not there.
const std::string& Encoded(Kind kind) {
  static std::string files[2];
  std::string& data = files[kind];
  // An empty entry means not yet made or failed, so a failure is tried again on the next call. The
  // picture is written anew for each kind, with the same content because its seed is fixed.
  if (data.empty() && !WorkDir().empty()) {
    const std::string picture = WorkDir() + "/picture.ppm";
    WritePicture(picture);
    // -I selects the irreversible 9/7 transform and -r 20 a compression ratio of 20; without
    // options the result is lossless.
    const std::string command = "opj_compress -i '" + picture + "' -o '" + EncodedPath(kind) + "'" +
                                (kind == kLossy ? " -I -r 20" : "") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      FILE* f = std::fopen(EncodedPath(kind).c_str(), "rb");
      if (f != nullptr) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
        std::fclose(f);
      }
    }
  }
  return data;
}

void BM_JpxDecoder(benchmark::State& state) {
  const std::string& data = Encoded(static_cast<Kind>(state.range(0)));
  if (data.empty()) {
    state.SkipWithError("opj_compress could not make the test image");
    return;
  }
  for (auto _ : state) {
    // Built anew in each iteration, so the time includes setting up the decoder as well as reading
    // all its bytes.
    JpxDecoder decoder(
        new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), nullptr));
    decoder.Rewind();
    int64_t sum = 0;
    for (int c = decoder.ReadByte(); c >= 0; c = decoder.ReadByte()) sum += c;
    benchmark::DoNotOptimize(sum);
    decoder.StopReading();
  }
  // The counter takes the pixels of one iteration and the library multiplies by the iteration
  // count: 1.92 megapixels in 100 ms show as 19.2.
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpjDecompressCommand(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  // Called for its side effect too: it leaves the encoded file on disk at EncodedPath, where the
  // command reads it.
  if (Encoded(kind).empty()) {
    state.SkipWithError("opj_compress could not make the test image");
    return;
  }
  const std::string command = "opj_decompress -i '" + EncodedPath(kind) + "' -o '" + WorkDir() +
                              "/out.ppm' >/dev/null 2>&1";
  // Each pass overwrites the same out.ppm. The first failing command ends the benchmark, since its
  // time would mean nothing.
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("opj_decompress failed");
      return;
    }
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_JpxDecoder)->Arg(kLossless)->Arg(kLossy)->Unit(benchmark::kMillisecond)->UseRealTime();
// The work happens in a child process: only the wall clock sees it.
BENCHMARK(BM_OpjDecompressCommand)
    ->Arg(kLossless)
    ->Arg(kLossy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
