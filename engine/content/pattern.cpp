/*
 * Turns pattern objects of a document into tiling or shading patterns that the caller owns.
 * Pattern::CreateFromValue reads the pattern type and hands the value to the matching Parse, and
 * both parsers read the matrix through the same helper. Tiling parsing is lenient: a bad entry is
 * reported and the field keeps its default. Shading parsing gives up when no shading can be built.
 * Clone makes a separate pattern with its own content or shading.
 */
#include "engine/content/pattern.h"

#include "engine/content/shading.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// The dictionary of a pattern value: a dictionary itself, or a stream's.
PdfDict* PatternDict(const PdfValue& value) {
  // The returned pointer is borrowed from the value, so it must not be used after the value is
  // gone.
  if (value.IsDict()) return value.GetDict();
  if (value.IsStream()) return value.GetStream()->FetchDict();
  return nullptr;
}

// A Matrix entry of exactly six elements replaces the identity element by
// element, numbers only; anything else keeps the identity unreported.
AffineMatrix ReadPatternMatrix(const PdfDict* dict) {
  AffineMatrix matrix;
  PdfValue value;
  if (!dict->ValueFor("Matrix", &value)->IsArray() || value.ArrayLength() != 6) return matrix;
  double* fields[6] = {&matrix.a, &matrix.b, &matrix.c, &matrix.d, &matrix.e, &matrix.f};
  PdfValue element;
  for (int i = 0; i < 6; ++i) {
    // A matrix of 2 0 0 /X 5 6 keeps the identity's 1 for d and takes the other five numbers.
    if (value.GetArray()->ValueAt(i, &element)->IsNumber()) *fields[i] = element.GetNumber();
  }
  return matrix;
}

}  // namespace

// ---------------------------------------------------------------------------
// Factory

std::unique_ptr<Pattern> Pattern::CreateFromValue(const PdfValue& value,
                                                  document::ObjectRef identity) {
  // Null stands for every failure here: no dictionary, a type entry that is not an integer, an
  // unknown type or a failed Parse.
  const PdfDict* dict = PatternDict(value);
  if (dict == nullptr) return nullptr;
  PdfValue type;
  if (!dict->ValueFor("PatternType", &type)->IsInt()) return nullptr;
  if (type.GetInt() == 1) {
    std::unique_ptr<TilingPattern> tiling = TilingPattern::Parse(value);
    // Parse sees just the value, so the identity is attached here; Clone then carries it along.
    // Shading patterns receive none.
    if (tiling != nullptr) tiling->SetIdentity(identity);
    return tiling;
  }
  if (type.GetInt() == 2) return ShadingPattern::Parse(value);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Tiling patterns

TilingPattern::TilingPattern() : Pattern(1) {}

// The two document values are copied with Clone in the body, and the box element by element. The
// field list is written by hand, so a field added to the class must be added here too, or clones
// would keep its default.
TilingPattern::TilingPattern(const TilingPattern& other)
    : Pattern(other),
      paintType_(other.paintType_),
      tilingType_(other.tilingType_),
      xStep_(other.xStep_),
      yStep_(other.yStep_),
      matrix_(other.matrix_),
      identity_(other.identity_) {
  for (int i = 0; i < 4; ++i) box_[i] = other.box_[i];
  other.resources_.Clone(&resources_);
  other.content_.Clone(&content_);
}

TilingPattern::~TilingPattern() = default;

std::unique_ptr<Pattern> TilingPattern::Clone() const {
  return std::unique_ptr<Pattern>(new TilingPattern(*this));
}

// Returns null only when the value is not a stream or has no dictionary. Otherwise a pattern
// always results, so users of it must cope with default values.
std::unique_ptr<TilingPattern> TilingPattern::Parse(const PdfValue& value) {
  if (!value.IsStream()) return nullptr;
  const PdfDict* dict = value.GetStream()->FetchDict();
  if (dict == nullptr) return nullptr;
  std::unique_ptr<TilingPattern> pattern(new TilingPattern());
  PdfValue entry;

  if (dict->ValueFor("PaintType", &entry)->IsInt()) {
    pattern->paintType_ = entry.GetInt();
  } else {
    ReportError(-1, "tiling pattern without an integer PaintType");
  }
  if (dict->ValueFor("TilingType", &entry)->IsInt()) {
    pattern->tilingType_ = entry.GetInt();
  } else {
    ReportError(-1, "tiling pattern without an integer TilingType");
  }

  if (dict->ValueFor("BBox", &entry)->IsArray() && entry.ArrayLength() == 4) {
    PdfValue element;
    for (int i = 0; i < 4; ++i) {
      // A non-number inside a box of four leaves that element at its default without a report. The
      // corners are kept in file order, not sorted.
      if (entry.GetArray()->ValueAt(i, &element)->IsNumber()) {
        pattern->box_[i] = element.GetNumber();
      }
    }
  } else {
    ReportError(-1, "tiling pattern without a bounding box of four numbers");
  }

  if (dict->ValueFor("XStep", &entry)->IsNumber()) {
    pattern->xStep_ = entry.GetNumber();
  } else {
    ReportError(-1, "tiling pattern without a numeric XStep");
  }
  if (dict->ValueFor("YStep", &entry)->IsNumber()) {
    pattern->yStep_ = entry.GetNumber();
  } else {
    ReportError(-1, "tiling pattern without a numeric YStep");
  }

  if (dict->ValueFor("Resources", &entry)->IsDict()) {
    // This is the last use of entry, so its contents can be moved out instead of copied.
    pattern->resources_ = std::move(entry);
  } else {
    pattern->resources_.SetNull();
    ReportError(-1, "tiling pattern without a resource dictionary");
  }

  pattern->matrix_ = ReadPatternMatrix(dict);
  // The whole stream value is kept, because the tile's drawing operators are in the stream's data.
  value.Clone(&pattern->content_);
  return pattern;
}

// ---------------------------------------------------------------------------
// Shading patterns

ShadingPattern::ShadingPattern(std::unique_ptr<Shading> shading, const AffineMatrix& matrix)
    : Pattern(2), shading_(std::move(shading)), matrix_(matrix) {}

ShadingPattern::~ShadingPattern() = default;

// The shading is owned by one pattern, so the copy needs a clone of it. This relies on shading_
// being set, which Parse ensures by refusing a null shading.
std::unique_ptr<Pattern> ShadingPattern::Clone() const {
  return std::unique_ptr<Pattern>(new ShadingPattern(shading_->Clone(), matrix_));
}

// Unlike a tiling pattern, this one must be a plain dictionary; a stream is refused.
std::unique_ptr<ShadingPattern> ShadingPattern::Parse(const PdfValue& value) {
  if (!value.IsDict()) return nullptr;
  const PdfDict* dict = value.GetDict();
  PdfValue entry;
  dict->ValueFor("Shading", &entry);
  std::unique_ptr<Shading> shading = Shading::CreateFromValue(entry);
  // Without a shading there is nothing to paint, so the pattern is rejected as a whole rather than
  // built with defaults.
  if (shading == nullptr) return nullptr;
  return std::unique_ptr<ShadingPattern>(
      new ShadingPattern(std::move(shading), ReadPatternMatrix(dict)));
}

}  // namespace morvenda::content
