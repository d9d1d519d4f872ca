// The document outline (bookmarks): the top-level items with their titles in
// Unicode and their navigation actions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/navigation_action.h"
#include "engine/document/value.h"

namespace morvenda::document {

class PdfDict;
class XrefTable;

// One outline entry: its title, what it does, and the references that lead
// to its children and its next sibling.
class BookmarkItem {
 public:
  using List = std::vector<std::unique_ptr<BookmarkItem>>;

  // depth is 0 for top-level items; it bounds how far children can be filled.
  BookmarkItem(const PdfDict* dict, XrefTable* xref, int depth = 0);
  ~BookmarkItem();
  BookmarkItem(const BookmarkItem&) = delete;
  BookmarkItem& operator=(const BookmarkItem&) = delete;

  // The items of one sibling chain, from first until the reference last or
  // the first Next that is not a reference. A chain that comes back to an
  // item already taken ends there: a looping outline must not stall the open.
  static List CollectSiblings(const PdfValue& first, const PdfValue& last, XrefTable* xref,
                              int depth = 0);

  const std::vector<uint32_t>& Title() const { return title_; }
  // Null when the item has no (valid) action.
  const NavAction* Action() const { return action_.get(); }
  const PdfValue& First() const { return first_; }
  const PdfValue& Last() const { return last_; }
  const PdfValue& Next() const { return next_; }
  bool IsOpen() const { return open_; }
  int Depth() const { return depth_; }

  // Children are not read at open (nothing presents them); a caller that
  // wants them fills them here. Past kMaxDepth the list stays empty, so a
  // child chain that leads back to an ancestor cannot nest without end.
  void FillChildren();
  // Null until filled.
  const List* Children() const { return children_.get(); }
  void DropChildren() { children_.reset(); }

  static constexpr int kMaxDepth = 64;

 private:
  void ReadTitle(const PdfValue& title);

  XrefTable* xref_;  // not owned
  int depth_;
  std::vector<uint32_t> title_;  // Unicode code points
  std::unique_ptr<NavAction> action_;
  PdfValue first_;
  PdfValue last_;
  PdfValue next_;
  bool open_ = false;
  std::unique_ptr<List> children_;
};

// The top level of a document's outline.
class BookmarkTree {
 public:
  // outline is the catalog's Outlines value; anything but a dictionary
  // gives no list.
  BookmarkTree(const PdfValue& outline, XrefTable* xref);
  ~BookmarkTree();
  BookmarkTree(const BookmarkTree&) = delete;
  BookmarkTree& operator=(const BookmarkTree&) = delete;

  // Null when the document has no outline dictionary.
  const BookmarkItem::List* Items() const { return items_.get(); }

 private:
  std::unique_ptr<BookmarkItem::List> items_;
};

// The Unicode code point of a byte in PDFDocEncoding. Codes the encoding
// leaves undefined map to the byte value itself.
uint32_t PdfDocEncodingToUnicode(uint8_t byte);

}  // namespace morvenda::document
