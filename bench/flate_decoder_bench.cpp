// Throughput of the engine's own inflate against zlib's inflate on the same
// stream. zlib is linked into this benchmark only, never into the engine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/document/flate_decoder.h"
#include "engine/document/memory_source.h"

#ifdef MORVENDA_BENCH_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using morvenda::document::ByteStream;
using morvenda::document::FlateDecoder;
using morvenda::document::MemorySource;

// About 8 MB of page-content-like text with some runs and noise, so the
// stream has dynamic blocks, long matches and literal stretches.
std::string MakeSample() {
  static const char* const kWords[] = {"BT",      "ET",      "Tf", "Td", "TJ", "Tj",     "re",
                                       "f",       "q",       "Q",  "cm", "m",  "l",      "S",
                                       "/F1",     "/F2",     "12", "0",  "1",  "595.28", "841.89",
                                       "(Hello)", "(world)", "[",  "]"};
  std::string out;
  uint32_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after very few steps, and callers take small
    // remainders, so the lowest eight bits are dropped.
    return seed >> 8;
  };
  // The size is tested before each piece, so the text ends somewhat past 8388608 bytes. Code that
  // needs the length must ask the string.
  while (out.size() < (8u << 20)) {
    // Of 100 draws about 2 give a run of one byte, 4 give noise and 94 give a line of operators
    // and numbers.
    const uint32_t r = next() % 100;
    if (r < 2) {
      out.append(200 + next() % 800, static_cast<char>(next()));
    } else if (r < 6) {
      for (int i = 0, n = 40 + next() % 200; i < n; ++i) out.push_back(static_cast<char>(next()));
    } else {
      for (int i = 0; i < 10; ++i) {
        out += kWords[next() % (sizeof(kWords) / sizeof(kWords[0]))];
        out += ' ';
        if (next() % 3 == 0) out += std::to_string(next() % 1000);
        out += ' ';
      }
      out += '\n';
    }
  }
  return out;
}

const std::string& Sample() {
  static const std::string sample = MakeSample();
  return sample;
}

#ifdef MORVENDA_BENCH_HAVE_ZLIB
const std::string& Compressed() {
  static const std::string compressed = [] {
    const std::string& in = Sample();
    // compressBound is the worst case for this input, so the buffer can't be too small. compress2
    // takes size as the capacity and returns the real length in it, to which the string is then
    // cut.
    uLongf size = compressBound(in.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(in.data()), in.size(), 6);
    out.resize(size);
    return out;
  }();
  return compressed;
}

void BM_ZlibInflate(benchmark::State& state) {
  const std::string& data = Compressed();
  std::vector<unsigned char> chunk(65536);
  size_t total = 0;
  for (auto _ : state) {
    z_stream z;
    // Zeroed allocator fields make zlib use its default allocation, and inflateInit reads them, so
    // the clearing comes first.
    std::memset(&z, 0, sizeof(z));
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = data.size();
    int rc;
    size_t produced = 0;
    // Each call refills the same 64 KB chunk, and what was produced is its size less avail_out.
    // Z_STREAM_END ends the loop, as does any error code.
    do {
      z.next_out = chunk.data();
      z.avail_out = chunk.size();
      rc = inflate(&z, Z_NO_FLUSH);
      produced += chunk.size() - z.avail_out;
      benchmark::DoNotOptimize(chunk.data());
    } while (rc == Z_OK);
    inflateEnd(&z);
    total += produced;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
#endif

void BM_FlateDecoder(benchmark::State& state) {
#ifdef MORVENDA_BENCH_HAVE_ZLIB
  const std::string& data = Compressed();
#else
  const std::string data;
  // After this call the timing loop below runs no iterations, so the empty stream isn't decoded.
  state.SkipWithError("built without zlib: no stream to decode");
#endif
  // Read through the base class, byte by byte, as every engine reader does.
  FlateDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), 1, 1, 1, 8);
  ByteStream* stream = &decoder;
  size_t total = 0;
  for (auto _ : state) {
    // One decoder serves all iterations and is rewound for each.
    stream->Rewind();
    size_t produced = 0;
    uint32_t sum = 0;
    for (int c; (c = stream->ReadByte()) >= 0;) {
      sum += static_cast<uint32_t>(c);
      ++produced;
    }
    benchmark::DoNotOptimize(sum);
    // A decoder that stopped early would look fast, so the length is checked on each pass. Only
    // the length is compared, not the content.
    if (produced != Sample().size()) state.SkipWithError("output length differs from the input");
    total += produced;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_FlateDecoder)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregates such as means and failed runs are left out. With repetitions the last one
    // overwrites the earlier ones. The key is the bare function name, which main looks up.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Values are in the time unit of the run. Both benchmarks register milliseconds, so their
  // quotient has no unit; giving one of them another unit would falsify the ratio.
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.seconds_.find("BM_FlateDecoder");
  const auto zlib = reporter.seconds_.find("BM_ZlibInflate");
  // The ratio needs both results, so it is left out when a filter or a build without zlib drops
  // one. With 20 ms for zlib and 40 ms for FlateDecoder it prints 0.50.
  if (ours != reporter.seconds_.end() && zlib != reporter.seconds_.end() && ours->second > 0) {
    // Same output per iteration, so the time ratio is the throughput ratio.
    std::printf("FlateDecoder throughput / zlib inflate throughput = %.2f (goal >= 0.50)\n",
                zlib->second / ours->second);
  }
  benchmark::Shutdown();
  return 0;
}
