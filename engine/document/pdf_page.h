// One page of a document with the attributes it has or inherits: the five
// page boxes, the rotation, the resources and the page's own entries.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/document/value.h"

namespace morvenda::content {
class OutputDevice;
using AbortCheck = int (*)(void* data);
}  // namespace morvenda::content

namespace morvenda::document {

class DocumentCatalog;
class PdfDict;
class XrefTable;

// A rectangle in default user space (points), kept so that x1 <= x2 and
// y1 <= y2.
struct PageBox {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  // Clamps the box into media.
  void LimitTo(const PageBox& media);
  double Width() const { return x2 - x1; }
  double Height() const { return y2 - y1; }
  // No area: nothing of a page could be drawn in it.
  bool IsEmpty() const { return !(Width() > 0 && Height() > 0); }
};

// Values of indirect page entries resolved during one walk of the page
// tree. Pages that name the same object (resources shared by every page,
// say) share its value instead of each parsing it again, so opening a
// document costs the size of its distinct objects, not that times the pages.
class PageEntryCache {
 public:
  // As dict->ValueFor(key, out), resolving each referenced object once
  // (streams excepted).
  PdfValue* ValueFor(const PdfDict* dict, const char* key, PdfValue* out);

 private:
  std::map<std::pair<int32_t, int32_t>, PdfValue> values_;
};

// The attributes of one page-tree node or page, built from its parent's so
// that the inheritable entries (media and crop box, rotation, resources)
// pass down the tree.
class PageAttributes {
 public:
  // parent is null at the root of the tree; entries are resolved through
  // cache when one is given.
  PageAttributes(const PageAttributes* parent, const PdfDict* dict,
                 PageEntryCache* cache = nullptr);
  ~PageAttributes();
  PageAttributes(const PageAttributes&) = delete;
  PageAttributes& operator=(const PageAttributes&) = delete;

  // Reads key as an array of exactly four numbers into box, normalised;
  // false (box unchanged) when the entry is anything else.
  static bool ReadBoxEntry(const PdfDict* dict, const char* key, PageBox* box);
  // The same for an entry's resolved value.
  static bool ReadBox(const PdfValue& entry, PageBox* box);

  const PageBox& MediaBox() const { return mediaBox_; }
  const PageBox& CropBox() const { return cropBox_; }
  // True when this node or an ancestor gave a CropBox.
  bool CropGiven() const { return cropGiven_; }
  const PageBox& BleedBox() const { return bleedBox_; }
  const PageBox& TrimBox() const { return trimBox_; }
  const PageBox& ArtBox() const { return artBox_; }
  // Degrees, 0..359.
  int Rotation() const { return rotation_; }

  // The page's own entries (never inherited), resolved; Null when absent.
  const PdfValue& LastModified() const { return lastModified_; }
  const PdfValue& BoxColorInfo() const { return boxColorInfo_; }
  const PdfValue& Group() const { return group_; }
  const PdfValue& Metadata() const { return metadata_; }
  const PdfValue& PieceInfo() const { return pieceInfo_; }
  const PdfValue& SeparationInfo() const { return separationInfo_; }
  // A Dictionary when known (own or inherited), else Null.
  const PdfValue& Resources() const { return resources_; }
  // The resources dictionary, or null.
  PdfDict* ResourcesDict() const;

 private:
  PageBox mediaBox_;
  PageBox cropBox_;
  bool cropGiven_ = false;
  PageBox bleedBox_;
  PageBox trimBox_;
  PageBox artBox_;
  int rotation_ = 0;
  PdfValue lastModified_;
  PdfValue boxColorInfo_;
  PdfValue group_;
  PdfValue metadata_;
  PdfValue pieceInfo_;
  PdfValue separationInfo_;
  PdfValue resources_;
};

// One leaf of the page tree: its number, its attributes, and its Annots and
// Contents entries as stored in the page dictionary.
class PdfPage {
 public:
  // Takes over attributes. number counts from 1.
  PdfPage(XrefTable* xref, int number, const PdfDict* dict,
          std::unique_ptr<PageAttributes> attributes);
  ~PdfPage();
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

  int Number() const { return number_; }
  XrefTable* Xref() const { return xref_; }
  const PageAttributes& Attributes() const { return *attributes_; }
  const PageBox& MediaBox() const { return attributes_->MediaBox(); }
  const PageBox& CropBox() const { return attributes_->CropBox(); }
  int Rotation() const { return attributes_->Rotation(); }
  // Unresolved: Null, an Array or a Reference.
  const PdfValue& Annotations() const { return annotations_; }
  const PdfValue& Contents() const { return contents_; }

  // Drawing (page_drawing.cpp): the content interpreter over the contents,
  // then the annotations. Resolutions are dots per inch; slice values are
  // device pixels, and a negative slice width or height means the whole page.
  void Draw(content::OutputDevice* device, double hResolution, double vResolution, int rotate,
            bool useMediaBox, bool crop, bool printing, DocumentCatalog* catalog,
            content::AbortCheck abortCheck, void* abortData);
  void DrawSlice(content::OutputDevice* device, double hResolution, double vResolution, int rotate,
                 bool useMediaBox, bool crop, int sliceX, int sliceY, int sliceWidth,
                 int sliceHeight, bool printing, DocumentCatalog* catalog,
                 content::AbortCheck abortCheck, void* abortData);
  // The page-space box to draw for the whole page or one slice, at the
  // combined rotation; *crop is cleared when the box itself already crops.
  void ComputeSliceBox(double hResolution, double vResolution, int rotation, bool useMediaBox,
                       bool downwardY, int sliceX, int sliceY, int sliceWidth, int sliceHeight,
                       PageBox* box, bool* crop) const;

 private:
  // Keeps the entry under key when it is Null, an Array or a Reference; any
  // other kind is reported and kept as Null, so that one damaged entry does
  // not lose the page (or the whole document).
  void ReadContentEntry(const PdfDict* dict, const char* key, PdfValue* out);

  XrefTable* xref_;  // not owned
  int number_;
  std::unique_ptr<PageAttributes> attributes_;
  PdfValue annotations_;
  PdfValue contents_;
};

}  // namespace morvenda::document
