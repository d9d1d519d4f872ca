// Text-heavy corpus pages drawn by the raster device as the front end draws
// them (one settings object, one device per document, pages in turn), at 100
// and 300 dpi. Prints pages per second. The pages come from the tree's corpus, or
// from MORVENDA_CORPUS_DIR.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"

namespace {

using morvenda::document::ByteString;
using morvenda::document::PdfDocument;
using morvenda::raster::BitmapMode;
using morvenda::raster::RasterDevice;

struct TextPage {
  const char* file;
  int page;
};

// Pages made of text in simple fonts: embedded subsets, standard fonts and
// substitutes, a table of every glyph of a font.
const TextPage kPages[] = {
    {"standard_fonts", 1},    {"standard_fonts", 5},        {"pdkids", 3},
    {"pdkids", 20},           {"ZapfDingbats", 1},          {"mixedfonts", 1},
    {"french_diacritics", 1}, {"TrueType_without_cmap", 1}, {"text_rise_eol_bug", 1},
};

std::string CorpusDir() {
  if (const char* dir = std::getenv("MORVENDA_CORPUS_DIR"); dir && *dir) return dir;
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../tests/corpus";
}

const uint8_t kWhite[3] = {255, 255, 255};

struct OpenDocument {
  std::unique_ptr<PdfDocument> doc;
  std::unique_ptr<RasterDevice> device;
};

void BM_TextPages(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  auto* settings = new morvenda::document::EngineSettings("");
  morvenda::document::ActiveEngineSettings = settings;
  settings->FindStandardFontFiles(nullptr);
  std::vector<OpenDocument> docs(std::size(kPages));
  for (size_t i = 0; i < std::size(kPages); ++i) {
    const std::string path = CorpusDir() + "/pdfjs/" + kPages[i].file + ".pdf";
    docs[i].doc = std::make_unique<PdfDocument>(new ByteString(path.c_str()), nullptr, nullptr);
    if (!docs[i].doc->IsOk() || docs[i].doc->PageCount() < kPages[i].page) {
      state.SkipWithError(("cannot open " + path).c_str());
      break;
    }
    docs[i].device =
        std::make_unique<RasterDevice>(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    docs[i].device->StartDocument(docs[i].doc->Xref());
  }
  int64_t pages = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < docs.size() && docs[i].device; ++i) {
      PdfDocument& doc = *docs[i].doc;
      doc.GetPage(kPages[i].page)
          ->Draw(docs[i].device.get(), dpi, dpi, 0, false, true, false, doc.Catalog(), nullptr,
                 nullptr);
      benchmark::DoNotOptimize(docs[i].device->bitmap->GetDibBlock());
      ++pages;
    }
  }
  state.SetItemsProcessed(pages);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  docs.clear();
  morvenda::document::ActiveEngineSettings = nullptr;
  delete settings;
}

BENCHMARK(BM_TextPages)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
