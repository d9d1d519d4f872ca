// Pages per second for image-heavy pages at 100 and 300 dpi: a synthetic
// Letter page that sends the raster device every kind of image (a large RGB
// picture, an indexed image, a 1-bit scan, a stencil, a colour-keyed, an
// explicitly masked and a soft-masked image), and the corpus's image pages
// drawn through the whole engine. The corpus folder is MORVENDA_CORPUS, else
// the tree's tests/corpus.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/color_space.h"
#include "engine/content/graphics_state.h"
#include "engine/content/image_color_map.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory_source.h"
#include "engine/document/pdf_document.h"
#include "engine/document/value.h"
#include "engine/raster/raster_device.h"

namespace {

using morvenda::content::DeviceGraySpace;
using morvenda::content::DeviceRgbSpace;
using morvenda::content::GraphicsState;
using morvenda::content::ImageColorMap;
using morvenda::document::MemorySource;
using morvenda::document::PdfValue;
using morvenda::raster::BitmapMode;
using morvenda::raster::RasterDevice;

const uint8_t kWhite[3] = {255, 255, 255};

// Fills size bytes with a ramp that climbs by one every 7 bytes and wraps after 1792, plus noise
// of 0 to 15 from the top four bits of the seed. The same size and seed give the same bytes.
std::string Pattern(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Smooth ramps with some noise, like a photograph's samples.
    out[i] = static_cast<char>((i / 7 + (seed >> 28)) & 0xFF);
  }
  return out;
}

// Every image of the synthetic page, kept across iterations.
struct SyntheticImages {
  std::string photo = Pattern(1200 * 900 * 3, 1);   // RGB 8-bit
  std::string indexed = Pattern(600 * 400, 2);      // gray 8-bit (table path)
  std::string scan = Pattern(2400 * 3000 / 8, 3);   // 1-bit gray
  std::string stencil = Pattern(800 * 800 / 8, 4);  // stencil mask
  std::string keyed = Pattern(400 * 300 * 3, 5);    // RGB, colour key
  std::string masked = Pattern(500 * 500 * 3, 6);   // RGB with a 1-bit mask
  // 250 pixels don't fill whole bytes: a row padded to a byte boundary takes 32, so 250 rows need
  // 8000. The formula gives 7812 + 250 = 8062, which covers that.
  std::string mask = Pattern(250 * 250 / 8 + 250, 7);
  std::string soft = Pattern(500 * 500 * 3, 8);  // RGB with a gray soft mask
  std::string softMask = Pattern(500 * 500, 9);
};

// An image occupies the unit square in PDF, so this matrix stretches it to w by h points with its
// corner at x, y.
void Place(GraphicsState* state, double x, double y, double w, double h) {
  state->ComposeMatrix(w, 0, 0, h, x, y);
}

void DrawSyntheticPage(RasterDevice* device, const SyntheticImages& images, double dpi) {
  // 612 by 792 points is Letter, which comes to 2550 by 3300 pixels at 300 dpi.
  morvenda::document::PageBox box;
  box.x2 = 612;
  box.y2 = 792;
  GraphicsState state(dpi, dpi, box, 0, true);
  device->BeginPage(1, &state);
  device->ApplyAllState(&state);
  ImageColorMap rgb(8, PdfValue(), std::make_unique<DeviceRgbSpace>());
  ImageColorMap gray8(8, PdfValue(), std::make_unique<DeviceGraySpace>());
  ImageColorMap gray1(1, PdfValue(), std::make_unique<DeviceGraySpace>());
  // A new source for each image starts at its first byte. It lives on the stack and is gone when
  // paint returns, so a device may not hold on to it.
  const auto draw = [&](const std::string& bytes, auto paint) {
    MemorySource source(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
    paint(&state, &source);
  };
  // The matrix is saved and put back around each image, because Place composes onto the current
  // one. Without that the second image would also be scaled by the 540 by 356 of the first. No
  // other part of the state is restored.
  const auto at = [&](double x, double y, double w, double h, auto paint) {
    const morvenda::content::AffineMatrix keep = state.Matrix();
    Place(&state, x, y, w, h);
    paint();
    state.ReplaceMatrix(keep);
  };
  at(36, 400, 540, 356, [&] {
    draw(images.photo, [&](GraphicsState* s, MemorySource* src) {
      device->PaintImage(s, nullptr, src, 1200, 900, &rgb, nullptr, false);
    });
  });
  at(36, 250, 250, 140, [&] {
    draw(images.indexed, [&](GraphicsState* s, MemorySource* src) {
      device->PaintImage(s, nullptr, src, 600, 400, &gray8, nullptr, false);
    });
  });
  at(300, 36, 276, 345, [&] {
    draw(images.scan, [&](GraphicsState* s, MemorySource* src) {
      device->PaintImage(s, nullptr, src, 2400, 3000, &gray1, nullptr, false);
    });
  });
  at(36, 36, 200, 200, [&] {
    draw(images.stencil, [&](GraphicsState* s, MemorySource* src) {
      device->PaintStencilMask(s, nullptr, src, 800, 800, false, false);
    });
  });
  // A low and a high bound for each of the three RGB components.
  const int keys[6] = {0, 60, 0, 60, 0, 60};
  // This image overlaps the indexed image, the scan and the stencil painted before it, so the
  // drawing order decides what lies beneath its keyed-out pixels.
  at(150, 150, 200, 150, [&] {
    draw(images.keyed, [&](GraphicsState* s, MemorySource* src) {
      device->PaintImage(s, nullptr, src, 400, 300, &rgb, keys, false);
    });
  });
  at(250, 300, 200, 200, [&] {
    // The mask has a source of its own, declared outside draw so that it outlives the paint call,
    // which reads both streams. At 250 by 250 it has half the image's resolution.
    MemorySource mask(images.mask.data(), 0, static_cast<int64_t>(images.mask.size()), nullptr);
    draw(images.masked, [&](GraphicsState* s, MemorySource* src) {
      device->PaintImageWithMask(s, nullptr, src, 500, 500, &rgb, &mask, 250, 250, false);
    });
  });
  at(350, 500, 200, 200, [&] {
    MemorySource mask(images.softMask.data(), 0, static_cast<int64_t>(images.softMask.size()),
                      nullptr);
    draw(images.soft, [&](GraphicsState* s, MemorySource* src) {
      device->PaintImageWithSoftMask(s, nullptr, src, 500, 500, &rgb, &mask, 500, 500, &gray8);
    });
  });
  device->FinishPage();
}

void BM_SyntheticImagePage(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  // Static, so the patterns are built once, outside the timing loop, and shared by both
  // resolutions.
  static const SyntheticImages images;
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  for (auto _ : state) {
    DrawSyntheticPage(&device, images, dpi);
    benchmark::DoNotOptimize(device.bitmap->rows);
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SyntheticImagePage)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

std::string CorpusFolder() {
  // The variable names the folder above pdfjs: /data/corpus leads to /data/corpus/pdfjs/. Unset
  // and empty both fall back to the path of the source tree.
  const char* env = std::getenv("MORVENDA_CORPUS");
  if (env != nullptr && *env) return std::string(env) + "/pdfjs/";
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../tests/corpus/pdfjs/";
}

// The image pages of the corpus, each drawn through the document, the
// interpreter and the device.
const char* const kImageFiles[] = {
    "images_1bit_grayscale",       "cmykjpeg", "colorkeymask",           "xobject-image",
    "IndexedCS_negative_and_high", "devicen",  "ccitt_EndOfBlock_false", "personwithdog",
};

void BM_CorpusImagePages(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  std::vector<std::unique_ptr<morvenda::document::PdfDocument>> docs;
  for (const char* name : kImageFiles) {
    const std::string path = CorpusFolder() + name + ".pdf";
    auto doc = std::make_unique<morvenda::document::PdfDocument>(
        new morvenda::document::ByteString(path.c_str()), nullptr, nullptr);
    // Files that don't open or have no page are passed over without a message, so the rate covers
    // those present. Figures compare only between runs that use the same set.
    if (doc->IsOk() && doc->PageCount() >= 1) docs.push_back(std::move(doc));
  }
  if (docs.empty()) {
    state.SkipWithError("corpus not found (set MORVENDA_CORPUS)");
    return;
  }
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  int64_t pages = 0;
  for (auto _ : state) {
    for (auto& doc : docs) {
      // One device draws all documents in turn, so it is given the cross-reference table of each
      // before its page.
      device.StartDocument(doc->Xref());
      doc->GetPage(1)->Draw(&device, dpi, dpi, 0, false, true, false, doc->Catalog(), nullptr,
                            nullptr);
      benchmark::DoNotOptimize(device.bitmap->rows);
      ++pages;
    }
  }
  // Counts drawn pages rather than iterations, as one iteration draws a page from each loaded
  // document.
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CorpusImagePages)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
