// The document outline: sibling chains of outline items with their titles and
// actions.
#include "engine/document/outline.h"

#include <unordered_set>

#include "engine/document/byte_string.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {

namespace {

// PDFDocEncoding where it differs from Latin-1: 0x18-0x1F (accents) and
// 0x80-0xA0 (typographic marks, ligatures, letters, the euro). 0 marks a code
// the encoding leaves undefined.
constexpr uint16_t kAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr uint16_t kHighMarks[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC,
};

// Both values refer to the same object.
bool SameRef(const PdfValue& a, const PdfValue& b) {
  return a.IsRef() && b.IsRef() && a.GetRefNumber() == b.GetRefNumber() &&
         a.GetRefGeneration() == b.GetRefGeneration();
}

}  // namespace

uint32_t PdfDocEncodingToUnicode(uint8_t byte) {
  if (byte >= 0x18 && byte <= 0x1F) return kAccents[byte - 0x18];
  if (byte >= 0x80 && byte <= 0xA0) {
    const uint16_t code = kHighMarks[byte - 0x80];
    return code != 0 ? code : byte;
  }
  return byte;
}

BookmarkItem::BookmarkItem(const PdfDict* dict, XrefTable* xref, int depth)
    : xref_(xref), depth_(depth) {
  PdfValue title;
  ReadTitle(*dict->ValueFor("Title", &title));

  PdfValue dest;
  dict->ValueFor("Dest", &dest);
  if (!dest.IsNull()) {
    action_ = NavAction::FromDestination(dest);
  } else {
    PdfValue actionDict;
    dict->ValueFor("A", &actionDict);
    if (!actionDict.IsNull()) action_ = NavAction::FromDictionary(actionDict, nullptr);
  }

  dict->RawValueFor("First", &first_);
  dict->RawValueFor("Last", &last_);
  dict->RawValueFor("Next", &next_);
  PdfValue count;
  dict->ValueFor("Count", &count);
  open_ = count.IsInt() && count.GetInt() > 0;
}

BookmarkItem::~BookmarkItem() = default;

void BookmarkItem::ReadTitle(const PdfValue& title) {
  if (!title.IsString()) return;
  const ByteString& text = *title.GetString();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.Data());
  const int length = text.Length();
  if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    // UTF-16BE; each unit is kept as one code point (pairs are not joined),
    // an odd final byte is dropped.
    title_.reserve(static_cast<size_t>((length - 2) / 2));
    for (int i = 2; i + 1 < length; i += 2) {
      title_.push_back(static_cast<uint32_t>(bytes[i]) << 8 | bytes[i + 1]);
    }
    return;
  }
  title_.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) title_.push_back(PdfDocEncodingToUnicode(bytes[i]));
}

BookmarkItem::List BookmarkItem::CollectSiblings(const PdfValue& first, const PdfValue& last,
                                                 XrefTable* xref, int depth) {
  List items;
  // Every item needs an object of its own, so a chain can be no longer than
  // the table; a repeated object number means the chain loops.
  const size_t maxItems = xref ? static_cast<size_t>(xref->SlotCount()) : 0;
  std::unordered_set<int> visited;
  PdfValue current;
  first.Clone(&current);
  while (current.IsRef() && items.size() < maxItems) {
    if (!visited.insert(current.GetRefNumber()).second) break;
    PdfValue object;
    current.Resolve(xref, &object);
    if (!object.IsDict()) break;
    items.push_back(std::make_unique<BookmarkItem>(object.GetDict(), xref, depth));
    if (SameRef(current, last)) break;
    items.back()->Next().Clone(&current);
  }
  return items;
}

void BookmarkItem::FillChildren() {
  children_ = std::make_unique<List>();
  if (depth_ + 1 > kMaxDepth) return;
  *children_ = CollectSiblings(first_, last_, xref_, depth_ + 1);
}

BookmarkTree::BookmarkTree(const PdfValue& outline, XrefTable* xref) {
  if (!outline.IsDict()) return;
  PdfValue first, last;
  outline.GetDict()->RawValueFor("First", &first);
  outline.GetDict()->RawValueFor("Last", &last);
  items_ = std::make_unique<BookmarkItem::List>(BookmarkItem::CollectSiblings(first, last, xref));
}

BookmarkTree::~BookmarkTree() = default;

}  // namespace morvenda::document
