// The document catalog: the page list from one walk of the page tree, and the
// other root entries later work needs (destinations, base URI, outline, form).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/pdf_page.h"
#include "engine/document/value.h"

namespace morvenda::document {

class PdfDict;
class XrefTable;

// Reads the root dictionary and the page tree of an opened file.
class DocumentCatalog {
 public:
  // Builds the catalog through xref (not owned); the caller tests IsOk.
  explicit DocumentCatalog(XrefTable* xref);
  ~DocumentCatalog();
  DocumentCatalog(const DocumentCatalog&) = delete;
  DocumentCatalog& operator=(const DocumentCatalog&) = delete;

  bool IsOk() const { return ok_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // Page number from 1 to PageCount(); null outside.
  PdfPage* GetPage(int number) const;
  // The reference the page was reached through; {-1, -1} for a page given
  // directly in its parent's Kids. Number from 1 to PageCount().
  ObjectRef PageRef(int number) const;
  // The Count that the root Pages node declared (clamped to 0 and above).
  int DeclaredPageCount() const { return declaredCount_; }

  // The catalog's Dests dictionary, resolved (Null when absent).
  const PdfValue& NamedDestinations() const { return dests_; }
  // The Dests name tree of the Names dictionary (Null without Names).
  const PdfValue& NamedDestinationTree() const { return destsTree_; }
  // Base of relative URIs; null unless the URI dictionary has a Base string.
  const ByteString* BaseUri() const { return baseUri_.get(); }
  const PdfValue& Metadata() const { return metadata_; }
  const PdfValue& StructTreeRoot() const { return structTreeRoot_; }
  const PdfValue& Outlines() const { return outlines_; }
  const PdfValue& AcroForm() const { return acroForm_; }

  // Intermediate nodes nested deeper than this are reported and skipped:
  // the walk recurses once per level.
  static constexpr int kMaxTreeDepth = 256;

 private:
  // Walks node's Kids in order, adding pages; visited marks the object
  // numbers already reached, entries keeps the page entries resolved so far.
  // Returns false (ok cleared) when the tree cannot be read.
  bool CollectPages(const PdfDict* node, const PageAttributes* parentAttributes,
                    std::vector<uint8_t>* visited, int depth, PageEntryCache* entries);
  void ReadOtherEntries(const PdfDict* root);

  XrefTable* xref_;  // not owned
  std::vector<std::unique_ptr<PdfPage>> pages_;
  std::vector<ObjectRef> pageRefs_;
  int declaredCount_ = 0;
  bool ok_ = true;
  PdfValue dests_;
  PdfValue destsTree_;
  std::unique_ptr<ByteString> baseUri_;
  PdfValue metadata_;
  PdfValue structTreeRoot_;
  PdfValue outlines_;
  PdfValue acroForm_;
};

}  // namespace morvenda::document
