// The catalog: root dictionary, the walk of the page tree, and the root
// entries kept for later work.
#include "engine/document/document_catalog.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/document/error_report.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {

namespace {

// The declared page count as a reservation size. It comes from the file, so
// it is only a hint: never negative, and never more than the table has object
// numbers (every page reached by reference needs one of its own).
size_t ReservationFor(const PdfValue& count, int slotCount) {
  const double declared = count.GetNumber();
  if (!(declared > 0)) return 0;  // also NaN
  const double limit = static_cast<double>(std::max(slotCount, 0));
  return static_cast<size_t>(std::min(std::trunc(declared), limit));
}

}  // namespace

DocumentCatalog::DocumentCatalog(XrefTable* xref) : xref_(xref) {
  for (PdfValue* entry :
       {&dests_, &destsTree_, &metadata_, &structTreeRoot_, &outlines_, &acroForm_}) {
    entry->SetNull();
  }
  PdfValue root;
  xref_->LoadObject(xref_->RootNumber(), xref_->RootGeneration(), &root);
  if (!root.IsDict()) {
    ReportError(-1, "Catalog object is not a dictionary (%s)", root.KindName());
    ok_ = false;
    return;
  }
  const PdfDict* rootDict = root.GetDict();

  PdfValue pages;
  rootDict->ValueFor("Pages", &pages);
  if (!pages.IsDict()) {
    ReportError(-1, "Catalog's Pages entry is not a dictionary (%s)", pages.KindName());
    ok_ = false;
    ReadOtherEntries(rootDict);
    return;
  }
  PdfValue count;
  pages.GetDict()->ValueFor("Count", &count);
  if (!count.IsNumber()) {
    ReportError(-1, "Page count is not a number (%s)", count.KindName());
    ok_ = false;
    ReadOtherEntries(rootDict);
    return;
  }
  const size_t reservation = ReservationFor(count, xref_->SlotCount());
  declaredCount_ = static_cast<int>(reservation);
  pages_.reserve(reservation);
  pageRefs_.reserve(reservation);

  // One mark per object number of the table (capped when the table was
  // read), so a kid that leads back up the tree is seen as a loop.
  std::vector<uint8_t> visited(static_cast<size_t>(std::max(xref_->SlotCount(), 0)), 0);
  PdfValue pagesRef;
  rootDict->RawValueFor("Pages", &pagesRef);
  if (pagesRef.IsRef() && pagesRef.GetRefNumber() >= 0 &&
      static_cast<size_t>(pagesRef.GetRefNumber()) < visited.size()) {
    visited[static_cast<size_t>(pagesRef.GetRefNumber())] = 1;
  }

  PageEntryCache entries;
  if (CollectPages(pages.GetDict(), nullptr, &visited, 0, &entries) &&
      PageCount() != static_cast<int>(reservation)) {
    ReportError(-1, "Page count %d given, %d pages found", declaredCount_, PageCount());
  }
  ReadOtherEntries(rootDict);
}

DocumentCatalog::~DocumentCatalog() = default;

bool DocumentCatalog::CollectPages(const PdfDict* node, const PageAttributes* parentAttributes,
                                   std::vector<uint8_t>* visited, int depth,
                                   PageEntryCache* entries) {
  auto attributes = std::make_unique<PageAttributes>(parentAttributes, node, entries);
  PdfValue kids;
  node->ValueFor("Kids", &kids);
  if (!kids.IsArray()) {
    ReportError(-1, "Page tree node's Kids is not an array (%s)", kids.KindName());
    ok_ = false;
    return false;
  }
  const PdfArray* kidArray = kids.GetArray();
  for (int i = 0; i < kidArray->Length(); ++i) {
    PdfValue stored;
    kidArray->RawValueAt(i, &stored);
    if (stored.IsRef() && stored.GetRefNumber() >= 0 &&
        static_cast<size_t>(stored.GetRefNumber()) < visited->size()) {
      uint8_t& mark = (*visited)[static_cast<size_t>(stored.GetRefNumber())];
      if (mark) {
        ReportError(-1, "Loop in the page tree (object %d)", stored.GetRefNumber());
        continue;
      }
      mark = 1;
    }
    PdfValue kid;
    stored.Resolve(xref_, &kid);
    if (!kid.IsDict()) {
      ReportError(-1, "Page tree kid is not a dictionary (%s)", kid.KindName());
      continue;
    }
    if (kid.GetDict()->HasType("Page")) {
      auto pageAttributes =
          std::make_unique<PageAttributes>(attributes.get(), kid.GetDict(), entries);
      pages_.push_back(std::make_unique<PdfPage>(xref_, PageCount() + 1, kid.GetDict(),
                                                 std::move(pageAttributes)));
      pageRefs_.push_back(stored.IsRef() ? stored.GetRef() : ObjectRef{-1, -1});
      continue;
    }
    // Anything else is an inner node, whatever its type says.
    if (depth + 1 >= kMaxTreeDepth) {
      ReportError(-1, "Page tree nested too deeply; subtree skipped");
      continue;
    }
    if (!CollectPages(kid.GetDict(), attributes.get(), visited, depth + 1, entries)) {
      return false;
    }
  }
  return true;
}

void DocumentCatalog::ReadOtherEntries(const PdfDict* root) {
  root->ValueFor("Dests", &dests_);
  PdfValue names;
  if (root->ValueFor("Names", &names)->IsDict()) {
    names.GetDict()->ValueFor("Dests", &destsTree_);
  } else {
    destsTree_.SetNull();
  }
  PdfValue uri;
  if (root->ValueFor("URI", &uri)->IsDict()) {
    PdfValue base;
    if (uri.GetDict()->ValueFor("Base", &base)->IsString()) {
      baseUri_ = std::make_unique<ByteString>(*base.GetString());
    }
  }
  root->ValueFor("Metadata", &metadata_);
  root->ValueFor("StructTreeRoot", &structTreeRoot_);
  root->ValueFor("Outlines", &outlines_);
  root->ValueFor("AcroForm", &acroForm_);
}

PdfPage* DocumentCatalog::GetPage(int number) const {
  if (number < 1 || number > PageCount()) return nullptr;
  return pages_[static_cast<size_t>(number - 1)].get();
}

ObjectRef DocumentCatalog::PageRef(int number) const {
  if (number < 1 || number > PageCount()) return ObjectRef{-1, -1};
  return pageRefs_[static_cast<size_t>(number - 1)];
}

}  // namespace morvenda::document
