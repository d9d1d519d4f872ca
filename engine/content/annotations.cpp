// Reading a page's annotations, deciding which of them show, and walking the
// interactive form's field tree to the widgets whose appearances are composed.
#include "engine/content/annotations.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/content/content_interpreter.h"
#include "engine/document/document_catalog.h"
#include "engine/document/error_report.h"
#include "engine/document/xref_table.h"

namespace morvenda::content {

using document::ByteString;
using document::ObjectRef;
using document::PdfArray;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// The state whose appearance stands in when the selected state has none.
constexpr const char* kOffState = "Off";

// One double per element of a dash array; an element that is not a number
// counts as 1.
std::vector<double> ReadDashArray(const PdfValue& array) {
  std::vector<double> dash;
  const int n = array.ArrayLength();
  dash.reserve(static_cast<size_t>(n));
  PdfValue element;
  for (int i = 0; i < n; ++i) {
    array.GetArray()->ValueAt(i, &element);
    dash.push_back(element.IsNumber() ? element.GetNumber() : 1.0);
  }
  return dash;
}

// Takes the entry as stored when it is a reference.
bool TakeReference(const PdfDict* dict, const char* key, PdfValue* out) {
  // The entry is read unresolved, so that its object number survives for RenderAppearance to pass
  // on as the identity. When it is not a reference, out keeps what it held, which lets
  // ReadAppearance try a second key.
  PdfValue raw;
  if (!dict->RawValueFor(key, &raw)->IsRef()) return false;
  *out = std::move(raw);
  return true;
}

}  // namespace

// The search begins in dict itself. out doubles as the scratch slot of each lookup, so its earlier
// content is lost even when nothing is found. A Parent that is not a dictionary ends the climb,
// and a null dict gives null at once.
PdfValue* LookupInherited(const PdfDict* dict, const char* key, PdfValue* out) {
  PdfValue holder;  // keeps the dictionary being searched alive
  for (int depth = 0; dict != nullptr && depth < kMaxInheritDepth; ++depth) {
    if (!dict->ValueFor(key, out)->IsNull()) return out;
    PdfValue parent;
    if (!dict->ValueFor("Parent", &parent)->IsDict()) break;
    // parent already holds the next dictionary when this assignment lets go of the one just
    // searched. dict has to be taken from holder afterwards, since parent has been moved from and
    // ends with this pass.
    holder = std::move(parent);
    dict = holder.GetDict();
  }
  out->SetNull();
  return out;
}

// ---------------------------------------------------------------------------
// Annotation

Annotation::Annotation(document::XrefTable* xref, const PdfDict* /*form*/, const PdfDict* dict,
                       ObjectRef reference)
    : xref_(xref), reference_(reference) {
  PdfValue value;
  if (dict->ValueFor("Subtype", &value)->IsName()) {
    subtype_ = std::make_unique<ByteString>(value.GetName());
  }
  // A bad rectangle only clears ok_; the remaining entries are still read, and AnnotationList
  // drops the annotation afterwards.
  ReadRectangle(dict);
  // A missing or non-integer F leaves the flags at 0, which IsVisible takes as shown on screen but
  // not on paper.
  if (dict->ValueFor("F", &value)->IsInt()) flags_ = value.GetInt();
  ReadBorder(dict);
  ReadAppearance(dict);
}

Annotation::~Annotation() {
  // A composed appearance stream reads from the text; it goes first.
  appearance_.Release();
}

bool Annotation::IsWidget() const {
  return subtype_ != nullptr && subtype_->CompareToText("Widget") == 0;
}

void Annotation::ReadRectangle(const PdfDict* dict) {
  PdfValue rect;
  dict->ValueFor("Rect", &rect);
  if (!rect.IsArray() || rect.ArrayLength() != 4) {
    ReportError(-1, "annotation without a rectangle of four numbers; not drawn");
    ok_ = false;
    return;
  }
  double* corners[4] = {&x1_, &y1_, &x2_, &y2_};
  PdfValue element;
  for (int i = 0; i < 4; ++i) {
    // A coordinate that is not a number keeps its initial 0.
    if (rect.GetArray()->ValueAt(i, &element)->IsNumber()) *corners[i] = element.GetNumber();
  }
  // The array may name any two opposite corners: [100 50 20 80] becomes x from 20 to 100 and y
  // from 50 to 80.
  if (x1_ > x2_) std::swap(x1_, x2_);
  if (y1_ > y2_) std::swap(y1_, y2_);
}

void Annotation::ReadBorder(const PdfDict* dict) {
  PdfValue value;
  PdfValue style;
  // BS takes precedence: once it is a dictionary, even an empty one, Border is not looked at.
  // Entries that are missing or of another type leave the defaults of AnnotationBorder in place.
  if (dict->ValueFor("BS", &style)->IsDict()) {
    const PdfDict* bs = style.GetDict();
    if (bs->ValueFor("S", &value)->IsName()) {
      // The position of a name is its AnnotationBorder::Style number, so both orders must stay the
      // same: "D" at index 1 is Dashed. An unknown name keeps Solid.
      static const char* const kStyleNames[] = {"S", "D", "B", "I", "U"};
      for (int i = 0; i < 5; ++i) {
        if (value.IsName(kStyleNames[i])) {
          border_.style = i;
          break;
        }
      }
    }
    if (bs->ValueFor("W", &value)->IsNumber()) border_.width = value.GetNumber();
    if (bs->ValueFor("D", &value)->IsArray()) border_.dash = ReadDashArray(value);
  } else if (dict->ValueFor("Border", &value)->IsArray() && value.ArrayLength() > 2) {
    // The first two elements, the corner radii, are not read. [0 0 2 [3 1]] gives a width of 2 and
    // a dashed border with lengths 3 and 1.
    PdfValue element;
    if (value.GetArray()->ValueAt(2, &element)->IsNumber()) border_.width = element.GetNumber();
    if (value.ArrayLength() > 3) {
      if (value.GetArray()->ValueAt(3, &element)->IsArray()) {
        border_.style = AnnotationBorder::Dashed;
        border_.dash = ReadDashArray(element);
      } else {
        // A fourth element that is not an array turns the border off, since
        // DrawAnnotationAppearance draws none for a width of 0.
        border_.width = 0;
      }
    }
  }
  // Without a colour (no C, or an empty one) the border is transparent:
  // drawing the blue default would frame every field that has its own look.
  dict->ValueFor("C", &value);
  // The flag only makes RenderAppearance leave the border out; the width and style read above stay
  // available through Border().
  borderTransparent_ = value.IsNull() || (value.IsArray() && value.ArrayLength() == 0);
  if (value.IsArray() && value.ArrayLength() == 3) {
    double* components[3] = {&border_.red, &border_.green, &border_.blue};
    PdfValue element;
    for (int i = 0; i < 3; ++i) {
      if (value.GetArray()->ValueAt(i, &element)->IsNumber()) *components[i] = element.GetNumber();
    }
  }
}

void Annotation::ReadAppearance(const PdfDict* dict) {
  PdfValue ap;
  dict->ValueFor("AP", &ap);
  if (ap.IsNull()) return;
  if (!ap.IsDict()) {
    ReportError(-1, "annotation appearance entry is a %s, not a dictionary; ignored",
                ap.KindName());
    return;
  }
  const PdfDict* appearances = ap.GetDict();
  PdfValue state;
  PdfValue normal;
  // With several looks, as a check box has, N is a dictionary keyed by state and AS selects the
  // key. If neither that state nor Off holds a reference, appearance_ stays as it was constructed.
  if (dict->ValueFor("AS", &state)->IsName() && appearances->ValueFor("N", &normal)->IsDict()) {
    if (!TakeReference(normal.GetDict(), state.GetName(), &appearance_)) {
      TakeReference(normal.GetDict(), kOffState, &appearance_);
    }
    return;
  }
  // Without a state, or with one but a single appearance, N is the appearance.
  TakeReference(appearances, "N", &appearance_);
}

// Hidden wins over the other bits, and NoView counts on screen only. Flags of 0x24, Print with
// NoView, give an annotation that is printed but not displayed.
bool Annotation::IsVisible(bool printing) const {
  if (flags_ & AnnotationHidden) return false;
  if (printing) return (flags_ & AnnotationPrint) != 0;
  return (flags_ & AnnotationNoView) == 0;
}

void Annotation::RenderAppearance(ContentInterpreter* interpreter, bool printing) {
  if (!IsVisible(printing)) return;
  PdfValue appearance;
  // The reference is resolved into a local value at each drawing, so appearance_ itself keeps the
  // reference that supplies the identity.
  appearance_.Resolve(xref_, &appearance);
  const ObjectRef identity = appearance_.IsRef() ? appearance_.GetRef() : ObjectRef{};
  // Annotations that are not widgets pass a null border, which ends DrawAnnotationAppearance right
  // after the appearance itself.
  const bool withBorder = IsWidget() && !borderTransparent_;
  interpreter->DrawAnnotationAppearance(appearance, withBorder ? &border_ : nullptr, x1_, y1_, x2_,
                                        y2_, identity);
}

// ---------------------------------------------------------------------------
// AnnotationList

AnnotationList::AnnotationList(document::XrefTable* xref, document::DocumentCatalog* catalog,
                               const PdfValue& annotations)
    : xref_(xref) {
  form_.SetNull();
  if (catalog != nullptr && catalog->AcroForm().IsDict()) catalog->AcroForm().Clone(&form_);
  if (!annotations.IsArray()) {
    if (!annotations.IsNull() && !annotations.IsNone()) {
      ReportError(-1, "page annotations entry is a %s, not an array; ignored",
                  annotations.KindName());
    }
    return;
  }
  const PdfArray* array = annotations.GetArray();
  for (int i = 0; i < array->Length(); ++i) {
    PdfValue raw;
    PdfValue element;
    array->RawValueAt(i, &raw);
    // The reference comes from the raw entry, before it is resolved, because FindByReference later
    // matches widgets by object number.
    const ObjectRef reference = raw.IsRef() ? raw.GetRef() : ObjectRef{-1, -1};
    if (!raw.Resolve(xref_, &element)->IsDict()) {
      ReportError(-1, "annotation %d is a %s, not a dictionary; skipped", i, element.KindName());
      continue;
    }
    auto annotation = std::make_unique<Annotation>(xref_, Form(), element.GetDict(), reference);
    // Dropped entries leave no gap, so an index for At() can be lower than the entry's index in
    // the page's array.
    if (annotation->IsOk()) annotations_.push_back(std::move(annotation));
  }
}

AnnotationList::~AnnotationList() = default;

Annotation* AnnotationList::FindByReference(int number, int generation) const {
  for (const auto& annotation : annotations_) {
    const ObjectRef ref = annotation->Reference();
    if (ref.number == number && ref.generation == generation) return annotation.get();
  }
  return nullptr;
}

void AnnotationList::ComposeFormAppearances(const PdfDict* form) {
  if (form == nullptr) return;
  PdfValue fields;
  if (!form->ValueFor("Fields", &fields)->IsArray()) return;
  // Cleared once for the whole form, so that a field listed under two parents is walked once. The
  // loop calls the overload that takes a depth, as the public one would clear the list again for
  // each field.
  walked_.clear();
  const PdfArray* array = fields.GetArray();
  for (int i = 0; i < array->Length(); ++i) {
    PdfValue raw;
    PdfValue field;
    array->RawValueAt(i, &raw);
    const ObjectRef reference = raw.IsRef() ? raw.GetRef() : ObjectRef{-1, -1};
    if (raw.Resolve(xref_, &field)->IsDict()) {
      WalkField(field.GetDict(), reference, nullptr, form, 0);
    }
  }
}

void AnnotationList::WalkField(const PdfDict* field, ObjectRef reference, const PdfDict* parent,
                               const PdfDict* form) {
  walked_.clear();
  WalkField(field, reference, parent, form, 0);
}

void AnnotationList::WalkField(const PdfDict* field, ObjectRef reference, const PdfDict* parent,
                               const PdfDict* form, int depth) {
  // Top fields have depth 0, so depth 32 is still walked and depth 33 is not. The limit also
  // bounds fields without a reference, which walked_ does not record.
  if (depth > kMaxFieldDepth) {
    ReportError(-1, "form fields nested more than %d levels deep; not followed", kMaxFieldDepth);
    return;
  }
  if (reference.number > 0) {
    for (const ObjectRef& seen : walked_) {
      if (seen.number == reference.number && seen.generation == reference.generation) {
        ReportError(-1, "form field %d is reached twice; walked once", reference.number);
        return;
      }
    }
    walked_.push_back(reference);
  }
  PdfValue kids;
  if (field->ValueFor("Kids", &kids)->IsArray()) {
    const PdfArray* array = kids.GetArray();
    for (int i = 0; i < array->Length(); ++i) {
      PdfValue raw;
      PdfValue kid;
      array->RawValueAt(i, &raw);
      const ObjectRef kidReference = raw.IsRef() ? raw.GetRef() : ObjectRef{-1, -1};
      if (raw.Resolve(xref_, &kid)->IsDict()) {
        // kid keeps the dictionary alive while the recursive call uses it, and field stays valid
        // as the kid's parent because the caller still holds it.
        WalkField(kid.GetDict(), kidReference, field, form, depth + 1);
      }
    }
    // A Kids array, even an empty one, marks the field as not terminal, so no appearance is
    // composed for it.
    return;
  }
  // A widget reached without a reference cannot be one of the page's
  // annotations (a direct object has only one place in the file).
  if (reference.number <= 0) return;
  Annotation* annotation = FindByReference(reference.number, reference.generation);
  if (annotation == nullptr) return;
  PdfValue parentEntry;
  // A widget without a Parent entry offers no way up to its ancestors, so the parent known from
  // this walk is passed as the field. With its own Parent entry, or at the top of the tree, the
  // widget's dictionary serves as both field and widget.
  const bool ownField = parent == nullptr || !field->RawValueFor("Parent", &parentEntry)->IsNull();
  annotation->ComposeFieldAppearance(ownField ? field : parent, field, form);
}

}  // namespace morvenda::content
