// Opens arbitrary bytes as a document, walks every page's attributes and the
// outline, and decodes every stream it can reach by object number. Nothing
// may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/document/byte_stream.h"
#include "engine/document/jbig2_decoder.h"
#include "engine/document/jpx_decoder.h"
#include "engine/document/memory_source.h"
#include "engine/document/pdf_document.h"

using namespace morvenda::document;

namespace {

// Bounds that keep one input quick: objects looked at, bytes decoded.
constexpr int kMaxObjects = 4000;
constexpr int64_t kMaxDecodedBytes = 8 << 20;

volatile double sink;

void WalkPages(PdfDocument& document) {
  for (int number = 1; number <= document.PageCount(); ++number) {
    const PdfPage* page = document.GetPage(number);
    const PageAttributes& attributes = page->Attributes();
    double total = attributes.Rotation();
    for (const PageBox* box :
         {&attributes.MediaBox(), &attributes.CropBox(), &attributes.BleedBox(),
          &attributes.TrimBox(), &attributes.ArtBox()}) {
      total += box->x1 + box->y1 + box->x2 + box->y2;
    }
    if (PdfDict* resources = attributes.ResourcesDict()) total += resources->Count();
    PdfValue contents;
    page->Contents().Resolve(document.Xref(), &contents);
    total += static_cast<int>(contents.Kind());
    sink = total;
  }
}

void WalkOutline(PdfDocument& document) {
  const BookmarkItem::List* items = document.Bookmarks()->Items();
  if (!items) return;
  for (const auto& item : *items) {
    item->FillChildren();
    sink = static_cast<double>(item->Title().size() + item->Children()->size());
  }
}

void DecodeStreams(PdfDocument& document) {
  XrefTable* xref = document.Xref();
  int64_t budget = kMaxDecodedBytes;
  const int count = xref->SlotCount() < kMaxObjects ? xref->SlotCount() : kMaxObjects;
  for (int number = 0; number < count && budget > 0; ++number) {
    const XrefSlot* slot = xref->SlotAt(number);
    if (!slot || slot->kind == XrefSlotKind::Free) continue;
    const int generation = slot->kind == XrefSlotKind::InFile ? slot->generation : 0;
    PdfValue object;
    xref->LoadObject(number, generation, &object);
    if (!object.IsStream()) continue;
    ByteStream* stream = object.GetStream();
    stream->Rewind();
    while (budget > 0 && stream->ReadByte() >= 0) --budget;
    stream->StopReading();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small picture budgets keep the largest accepted JBIG2 and JPEG 2000
  // images within the fuzzer's time limit; the checks are the same at any
  // budget.
  BilevelImage::SetBudgetsForTesting(int64_t{1} << 22, int64_t{1} << 24);
  JpxDecoder::SetSampleLimit(int64_t{1} << 22);
  PdfValue noDict;
  noDict.SetNull();
  auto source = std::make_unique<MemorySource>(data, 0, static_cast<int64_t>(size), &noDict);
  ByteString password("usr");
  PdfDocument document(std::move(source), nullptr, &password);
  if (document.Xref() && document.Xref()->IsOk()) DecodeStreams(document);
  if (!document.IsOk()) return 0;
  WalkPages(document);
  WalkOutline(document);
  return 0;
}
