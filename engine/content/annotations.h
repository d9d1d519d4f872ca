// A page's annotations: each one read from its dictionary with the rectangle,
// flags, border and normal appearance that drawing needs, and the list of
// them that the page drawing step builds, composes and draws.
#pragma once

#include <memory>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/value.h"

namespace morvenda::document {
class DocumentCatalog;
class PdfDict;
class XrefTable;
}  // namespace morvenda::document

namespace morvenda::content {

class ContentInterpreter;
class FontResourceDict;

// The border an annotation draws around its rectangle.
struct AnnotationBorder {
  enum Style : int { Solid = 0, Dashed = 1, Beveled = 2, Inset = 3, Underline = 4 };
  int style = Solid;
  double width = 1.0;
  std::vector<double> dash;  // dash lengths of a dashed border
  double red = 0, green = 0, blue = 1;

  int DashCount() const { return static_cast<int>(dash.size()); }
};

// The annotation flag bits that decide whether an annotation is drawn.
enum AnnotationFlag : int {
  AnnotationHidden = 0x2,
  AnnotationPrint = 0x4,
  AnnotationNoView = 0x20
};

// The value of key in dict or, when it is null there, in the nearest Parent
// that has it; null when no ancestor has it. A Parent chain that loops ends
// after kMaxInheritDepth steps.
constexpr int kMaxInheritDepth = 32;
document::PdfValue* LookupInherited(const document::PdfDict* dict, const char* key,
                                    document::PdfValue* out);

// One annotation of a page, as far as drawing it needs.
class Annotation {
 public:
  // form is the interactive form dictionary (or null); reference names the
  // annotation's object ({-1, -1} for a direct dictionary).
  Annotation(document::XrefTable* xref, const document::PdfDict* form,
             const document::PdfDict* dict, document::ObjectRef reference);
  ~Annotation();
  Annotation(const Annotation&) = delete;
  Annotation& operator=(const Annotation&) = delete;

  bool IsOk() const { return ok_; }
  document::ObjectRef Reference() const { return reference_; }
  const document::ByteString* Subtype() const { return subtype_.get(); }
  bool IsWidget() const;
  const document::PdfValue& Appearance() const { return appearance_; }
  // The content of a composed appearance stream, or null.
  const document::ByteString* AppearanceText() const { return appearanceText_.get(); }
  int Flags() const { return flags_; }
  const AnnotationBorder& Border() const { return border_; }
  double XMin() const { return x1_; }
  double YMin() const { return y1_; }
  double XMax() const { return x2_; }
  double YMax() const { return y2_; }

  // Whether this annotation shows on screen (printing false) or on paper.
  bool IsVisible(bool printing) const;
  // Draws the normal appearance (and a widget's border) when it is visible.
  void RenderAppearance(ContentInterpreter* interpreter, bool printing);
  // Writes a fresh appearance stream for a form-field widget from the field's
  // value and default appearance (form_fields.cpp).
  void ComposeFieldAppearance(const document::PdfDict* field, const document::PdfDict* widget,
                              const document::PdfDict* form);

 private:
  void ReadRectangle(const document::PdfDict* dict);
  void ReadBorder(const document::PdfDict* dict);
  void ReadAppearance(const document::PdfDict* dict);

  // --- form-field appearances (form_fields.cpp) ---
  void WriteBorder(const document::PdfDict* mk, bool roundRadio, double w, double h);
  void DrawFieldText(const document::ByteString& text, const document::ByteString* da,
                     FontResourceDict* fonts, bool multiline, int comb, int quadding,
                     bool markedContent, bool symbolFont, double w, double h);
  void DrawListBox(const std::vector<document::ByteString>& options,
                   const std::vector<bool>& selected, int topIndex, const document::ByteString* da,
                   FontResourceDict* fonts, int quadding, double w, double h);
  // Makes the composed text the appearance: a form stream of size w x h.
  void InstallComposedAppearance(const document::PdfDict* form, double w, double h);

  document::XrefTable* xref_;
  document::ObjectRef reference_;
  std::unique_ptr<document::ByteString> subtype_;
  document::PdfValue appearance_;
  // A composed appearance stream reads from this text, so it lives as long
  // as the annotation.
  std::unique_ptr<document::ByteString> appearanceText_;
  double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  int flags_ = 0;
  AnnotationBorder border_;
  bool borderTransparent_ = false;
  bool ok_ = true;
};

// The annotations of one page, in the order of its annotations array.
class AnnotationList {
 public:
  // Field trees nested deeper than this are not followed.
  static constexpr int kMaxFieldDepth = 32;

  // annotations is the page's resolved annotations entry; catalog may be null.
  AnnotationList(document::XrefTable* xref, document::DocumentCatalog* catalog,
                 const document::PdfValue& annotations);
  ~AnnotationList();
  AnnotationList(const AnnotationList&) = delete;
  AnnotationList& operator=(const AnnotationList&) = delete;

  int Count() const { return static_cast<int>(annotations_.size()); }
  Annotation* At(int index) const { return annotations_[index].get(); }
  // The interactive form dictionary of the catalog, or null.
  const document::PdfDict* Form() const { return form_.IsDict() ? form_.GetDict() : nullptr; }

  // Composes the appearance of every widget that the form's field tree reaches.
  void ComposeFormAppearances(const document::PdfDict* form);
  // Walks one field and its kids; a terminal field is a widget whose
  // annotation gets its appearance composed.
  void WalkField(const document::PdfDict* field, document::ObjectRef reference,
                 const document::PdfDict* parent, const document::PdfDict* form);
  // The first annotation with this reference, or null.
  Annotation* FindByReference(int number, int generation) const;

 private:
  void WalkField(const document::PdfDict* field, document::ObjectRef reference,
                 const document::PdfDict* parent, const document::PdfDict* form, int depth);

  document::XrefTable* xref_;
  document::PdfValue form_;
  std::vector<std::unique_ptr<Annotation>> annotations_;
  // Fields already walked: a Kids entry that leads back up the tree must not
  // walk it again.
  std::vector<document::ObjectRef> walked_;
};

}  // namespace morvenda::content
