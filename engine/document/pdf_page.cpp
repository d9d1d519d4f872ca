// Page attributes (boxes, rotation, resources, inheritance) and the page.
#include "engine/document/pdf_page.h"

#include <algorithm>
#include <utility>

#include "engine/document/error_report.h"

namespace morvenda::document {

void PageBox::LimitTo(const PageBox& media) {
  x1 = std::clamp(x1, media.x1, media.x2);
  x2 = std::clamp(x2, media.x1, media.x2);
  y1 = std::clamp(y1, media.y1, media.y2);
  y2 = std::clamp(y2, media.y1, media.y2);
}

PdfValue* PageEntryCache::ValueFor(const PdfDict* dict, const char* key, PdfValue* out) {
  PdfValue stored;
  dict->RawValueFor(key, &stored);
  if (!stored.IsRef()) return stored.Clone(out);
  const std::pair<int32_t, int32_t> ref{stored.GetRef().number, stored.GetRef().generation};
  auto found = values_.find(ref);
  if (found == values_.end()) {
    PdfValue resolved;
    dict->ValueFor(key, &resolved);
    // A stream keeps a read position of its own: each page gets its own.
    if (resolved.IsStream()) {
      *out = std::move(resolved);
      return out;
    }
    found = values_.emplace(ref, std::move(resolved)).first;
  }
  return found->second.Clone(out);
}

bool PageAttributes::ReadBoxEntry(const PdfDict* dict, const char* key, PageBox* box) {
  PdfValue entry;
  dict->ValueFor(key, &entry);
  return ReadBox(entry, box);
}

bool PageAttributes::ReadBox(const PdfValue& entry, PageBox* box) {
  if (!entry.IsArray() || entry.GetArray()->Length() != 4) return false;
  double numbers[4];
  for (int i = 0; i < 4; ++i) {
    PdfValue element;
    entry.GetArray()->ValueAt(i, &element);
    if (!element.IsNumber()) return false;
    numbers[i] = element.GetNumber();
  }
  box->x1 = std::min(numbers[0], numbers[2]);
  box->x2 = std::max(numbers[0], numbers[2]);
  box->y1 = std::min(numbers[1], numbers[3]);
  box->y2 = std::max(numbers[1], numbers[3]);
  return true;
}

PageAttributes::PageAttributes(const PageAttributes* parent, const PdfDict* dict,
                               PageEntryCache* cache) {
  PageEntryCache ownCache;
  PageEntryCache* entries = cache != nullptr ? cache : &ownCache;
  auto readBox = [dict, entries](const char* key, PageBox* box) {
    PdfValue entry;
    return ReadBox(*entries->ValueFor(dict, key, &entry), box);
  };
  if (parent) {
    mediaBox_ = parent->mediaBox_;
    cropBox_ = parent->cropBox_;
    cropGiven_ = parent->cropGiven_;
    rotation_ = parent->rotation_;
    parent->resources_.Clone(&resources_);
  } else {
    mediaBox_ = PageBox{0, 0, 612, 792};
    resources_.SetNull();
  }

  // An empty media box would leave no page to draw: it counts as absent.
  PageBox media;
  if (readBox("MediaBox", &media)) {
    if (media.IsEmpty()) {
      ReportError(-1, "MediaBox is empty; the inherited or default one is used");
    } else {
      mediaBox_ = media;
    }
  }
  if (readBox("CropBox", &cropBox_)) cropGiven_ = true;
  if (!cropGiven_) cropBox_ = mediaBox_;
  cropBox_.LimitTo(mediaBox_);
  // Likewise a crop box that keeps nothing of the media box.
  if (cropBox_.IsEmpty()) {
    ReportError(-1, "CropBox leaves nothing of the MediaBox; ignored");
    cropBox_ = mediaBox_;
    cropGiven_ = false;
  }

  // Bleed, trim and art boxes default to the crop box and are never
  // inherited.
  bleedBox_ = trimBox_ = artBox_ = cropBox_;
  readBox("BleedBox", &bleedBox_);
  readBox("TrimBox", &trimBox_);
  readBox("ArtBox", &artBox_);
  for (PageBox* box : {&bleedBox_, &trimBox_, &artBox_}) box->LimitTo(mediaBox_);

  PdfValue rotate;
  if (entries->ValueFor(dict, "Rotate", &rotate)->IsInt()) {
    // Into 0..359; angles that are not multiples of 90 are kept as they are.
    rotation_ = rotate.GetInt() % 360;
    if (rotation_ < 0) rotation_ += 360;
  }

  entries->ValueFor(dict, "LastModified", &lastModified_);
  entries->ValueFor(dict, "BoxColorInfo", &boxColorInfo_);
  entries->ValueFor(dict, "Group", &group_);
  entries->ValueFor(dict, "Metadata", &metadata_);
  entries->ValueFor(dict, "PieceInfo", &pieceInfo_);
  entries->ValueFor(dict, "SeparationInfo", &separationInfo_);

  PdfValue resources;
  if (entries->ValueFor(dict, "Resources", &resources)->IsDict()) resources_ = std::move(resources);
}

PageAttributes::~PageAttributes() = default;

PdfDict* PageAttributes::ResourcesDict() const {
  return resources_.IsDict() ? resources_.GetDict() : nullptr;
}

PdfPage::PdfPage(XrefTable* xref, int number, const PdfDict* dict,
                 std::unique_ptr<PageAttributes> attributes)
    : xref_(xref), number_(number), attributes_(std::move(attributes)) {
  ReadContentEntry(dict, "Annots", &annotations_);
  ReadContentEntry(dict, "Contents", &contents_);
}

PdfPage::~PdfPage() = default;

void PdfPage::ReadContentEntry(const PdfDict* dict, const char* key, PdfValue* out) {
  dict->RawValueFor(key, out);
  if (out->IsNull() || out->IsArray() || out->IsRef()) return;
  // A Contents that is a direct stream cannot occur in a valid file (streams
  // are indirect); like any other kind it is dropped.
  ReportError(-1, "Page %d: %s entry has the wrong type (%s)", number_, key, out->KindName());
  out->SetNull();
}

}  // namespace morvenda::document
