// Composing the appearance streams of form-field widgets: background, border
// and the field's value (text, list, tick or radio dot) written as content.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/annotations.h"
#include "engine/content/pdf_font.h"
#include "engine/content/simple_font.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ByteString;
using document::MemDupString;
using document::ObjectRef;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// Field flag bits.
constexpr int kMultiline = 0x1000;
// Each bit is tested only under its own field type: radio and pushbutton for Btn, combo for Ch,
// multiline and comb for Tx.
constexpr int kRadio = 0x8000;
constexpr int kPushbutton = 0x10000;
constexpr int kCombo = 0x20000;
constexpr int kComb = 0x1000000;

constexpr const char* kOnState = "Yes";
// The check mark of the symbol font.
constexpr const char* kDefaultCheck = "4";
// Takes the place of the font name in the default appearance when a tick or radio caption is
// drawn. It keeps its slash because FindDaFont expects a name token.
constexpr const char* kSymbolFontToken = "/ZaDb";

// Circle arcs as four cubic pieces: the control points lie this far out.
constexpr double kArc = 0.55228475;

// The numbers are those of a field's Q entry, because the integer read from the field is passed on
// unchanged. QuaddedX treats other values as left.
enum Quadding { kLeft = 0, kCentred = 1, kRight = 2 };

// Fill or stroke colour of an MK colour array; adjust +1 lightens, -1 darkens.
void SetColor(ByteString* out, const PdfValue& array, bool fill, int adjust) {
  // Components that are missing or not numbers stay 0, so an empty array without adjustment gives
  // black as "0 g".
  double c[4] = {0, 0, 0, 0};
  const int n = std::min(array.IsArray() ? array.ArrayLength() : 0, 4);
  PdfValue element;
  for (int i = 0; i < n; ++i) {
    if (array.GetArray()->ValueAt(i, &element)->IsNumber()) c[i] = element.GetNumber();
  }
  // In CMYK more ink is darker, so the adjustment turns round.
  if (n == 4) adjust = -adjust;
  // An adjustment moves each component halfway towards 1 or 0: 0.4 becomes 0.7 when raised and 0.2
  // when lowered.
  for (double& v : c) {
    if (adjust > 0) v = (v + 1) / 2;
    if (adjust < 0) v = v / 2;
  }
  if (n == 4) {
    out->AppendFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:s}\n", c[0], c[1], c[2], c[3],
                         fill ? "k" : "K");
  } else if (n == 3) {
    out->AppendFormatted("{0:.4g} {1:.4g} {2:.4g} {3:s}\n", c[0], c[1], c[2], fill ? "rg" : "RG");
  } else {
    out->AppendFormatted("{0:.4g} {1:s}\n", c[0], fill ? "g" : "G");
  }
}

void Curve(ByteString* out, double x1, double y1, double x2, double y2, double x3, double y3) {
  out->AppendFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} c\n", x1, y1, x2, y2, x3,
                       y3);
}

void DrawCircle(ByteString* out, double cx, double cy, double r, bool fill) {
  const double k = kArc * r;
  // The path starts at the rightmost point and runs counterclockwise, one quarter per curve, back
  // to where it began.
  out->AppendFormatted("{0:.4g} {1:.4g} m\n", cx + r, cy);
  Curve(out, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  Curve(out, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  Curve(out, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  Curve(out, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  out->AppendText(fill ? "f\n" : "s\n");
}

// Strokes the arc from 45 to 225 degrees by way of the top and left, in two quarter curves.
// Together with DrawLowerRightHalfCircle it completes a ring whose halves can have different
// colours.
void DrawUpperLeftHalfCircle(ByteString* out, double cx, double cy, double r) {
  // The arc's ends lie on the diagonal, so s is their offset on both axes. For r = 10, s is about
  // 7.071, near 3.166 and far 10.98, which puts the control points on the tangents at those ends.
  const double s = r / std::sqrt(2.0);
  const double near = (1 - kArc) * s;
  const double far = (1 + kArc) * s;
  out->AppendFormatted("{0:.4g} {1:.4g} m\n", cx + s, cy + s);
  Curve(out, cx + near, cy + far, cx - near, cy + far, cx - s, cy + s);
  Curve(out, cx - far, cy + near, cx - far, cy - near, cx - s, cy - s);
  out->AppendText("S\n");
}

// The same arc turned by 180 degrees: it runs from 225 to 45 degrees through the bottom and right,
// so the signs are reversed.
void DrawLowerRightHalfCircle(ByteString* out, double cx, double cy, double r) {
  const double s = r / std::sqrt(2.0);
  const double near = (1 - kArc) * s;
  const double far = (1 + kArc) * s;
  out->AppendFormatted("{0:.4g} {1:.4g} m\n", cx - s, cy - s);
  Curve(out, cx - near, cy - far, cx + near, cy - far, cx + s, cy - s);
  Curve(out, cx + far, cy - near, cx + far, cy + near, cx + s, cy + s);
  out->AppendText("S\n");
}

// A filled polygon through the points (x, y pairs).
void Polygon(ByteString* out, std::initializer_list<double> points) {
  const double* p = points.begin();
  const size_t n = points.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    out->AppendFormatted(i == 0 ? "{0:.4g} {1:.4g} m " : "{0:.4g} {1:.4g} l ", p[2 * i],
                         p[2 * i + 1]);
  }
  out->AppendText("f\n");
}

// An empty dash list writes "[] 0 d", which means a solid line. The pattern stays in the graphics
// state for the strokes that follow, so it has to be written before the border is stroked.
void DashOperator(ByteString* out, const AnnotationBorder& border) {
  out->AppendText("[");
  for (size_t i = 0; i < border.dash.size(); ++i) {
    out->AppendFormatted(i == 0 ? "{0:.4g}" : " {0:.4g}", border.dash[i]);
  }
  out->AppendText("] 0 d\n");
}

// A string operand: parentheses and backslashes escaped, bytes outside
// printable ASCII as octal escapes.
void AppendPdfString(ByteString* out, const char* bytes, int length) {
  out->AppendChar('(');
  for (int i = 0; i < length; ++i) {
    // Plain char may be signed; the cast keeps bytes from 128 up out of the negative range before
    // they are compared and printed.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '(' || c == ')' || c == '\\') {
      out->AppendChar('\\');
      out->AppendChar(static_cast<char>(c));
    } else if (c < 32 || c >= 128) {
      // Three octal digits are written even for small values, so that a digit coming next is not
      // taken into the escape. Byte 9 followed by "1" gives \0111, which reads back as those two
      // bytes.
      out->AppendFormatted("\\{0:03o}", static_cast<int>(c));
    } else {
      out->AppendChar(static_cast<char>(c));
    }
  }
  out->AppendChar(')');
}

// The default appearance string as tokens, with the positions of its font
// selection and text matrix.
struct AppearanceTokens {
  // Operands are found by their distance before the operator: for "/Helv 12 Tf" the name is at tf
  // - 2 and the size at tf - 1. Inserting or removing tokens would invalidate tf and tm.
  std::vector<std::string> tokens;
  int tf = -1;  // index of the last Tf with two operands before it
  int tm = -1;  // index of a Tm with six operands before it

  explicit AppearanceTokens(const ByteString* da) {
    if (da != nullptr) {
      std::string token;
      for (int i = 0; i <= da->Length(); ++i) {
        // One space past the end is simulated, so that the last token is stored as well.
        const char c = i < da->Length() ? da->At(i) : ' ';
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0') {
          if (!token.empty()) tokens.push_back(token);
          token.clear();
        } else {
          token += c;
        }
      }
    }
    for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
      // Requiring enough tokens in front keeps the later index arithmetic inside the vector.
      if (tokens[i] == "Tf" && i >= 2) tf = i;
      if (tokens[i] == "Tm" && i >= 6) tm = i;
    }
  }
  // A result of 0 tells the drawing methods to choose a size themselves; a string without a font
  // selection gives the same result.
  double Size() const { return tf >= 0 ? std::atof(tokens[tf - 1].c_str()) : 0; }
  // This must come before WriteAt, which is what puts the tokens into the stream. Without a font
  // selection nothing is changed.
  void SetSize(double size) {
    if (tf >= 0) tokens[tf - 1] = Number(size);
  }
  // Writes the tokens, with the text matrix moved to (x, y) or, without
  // one, followed by a text position.
  void WriteAt(ByteString* out, double x, double y) {
    if (tm >= 0) {
      // The last two operands of Tm are the translation; the four scale and rotation numbers
      // before them are kept.
      tokens[tm - 2] = Number(x);
      tokens[tm - 1] = Number(y);
    }
    for (const std::string& token : tokens) {
      out->AppendText(token.c_str());
      out->AppendChar(' ');
    }
    if (tm < 0) out->AppendFormatted("{0:.4g} {1:.4g} Td", x, y);
    out->AppendChar('\n');
  }
  static std::string Number(double v) {
    ByteString text;
    text.AppendFormatted("{0:.4g}", v);
    return std::string(text.Data(), text.Length());
  }
};

// Byte widths of one font at one size.
class TextMeasure {
 public:
  // The font is borrowed and may be null, in which case widths are estimated.
  TextMeasure(PdfFont* font, double size) : font_(font), size_(size) {}
  double Width(unsigned char c) const {
    // A missing font or a CID font counts as half the size per byte, so layout still gets usable
    // numbers. This test also has to come before the cast to SimpleFont below.
    if (font_ == nullptr || font_->IsCidFont()) return 0.5 * size_;
    return static_cast<SimpleFont*>(font_)->Width(c) * size_;
  }
  double Width(const char* bytes, int length) const {
    double sum = 0;
    for (int i = 0; i < length; ++i) sum += Width(static_cast<unsigned char>(bytes[i]));
    return sum;
  }

 private:
  PdfFont* font_;
  double size_;
};

// The font that the DA's font selection names; reported when there is none.
PdfFont* FindDaFont(const AppearanceTokens& da, FontResourceDict* fonts) {
  if (da.tf < 0) {
    ReportError(-1, "form field default appearance selects no font");
    return nullptr;
  }
  // The constructor only sets tf when two tokens stand before it, so this index is valid.
  const std::string& name = da.tokens[da.tf - 2];
  PdfFont* font = nullptr;
  // The tag is looked up without its slash, and a bare slash is not looked up at all.
  if (name.size() > 1 && name[0] == '/' && fonts != nullptr) font = fonts->FindByTag(&name[1]);
  if (font == nullptr)
    ReportError(-1, "form field font '%s' is not in the form's fonts", name.c_str());
  return font;
}

double QuaddedX(int quadding, double w, double bw, double lineWidth) {
  if (quadding == kCentred) return (w - lineWidth) / 2;
  if (quadding == kRight) return w - bw - 2 - lineWidth;
  return bw + 2;
}

// Bytes from start up to but not including end are drawn, and next is where the following line
// begins. The gap between end and next holds the spaces and the line end that are dropped.
struct Line {
  int start;
  int end;
  double width;
  int next;
};

// One line of text from start: up to a line end, or cut at the last space
// before the byte that makes it wider than limit.
Line LayoutLine(const ByteString& text, int start, const TextMeasure& measure, double limit) {
  const int length = text.Length();
  int i = start;
  double sum = 0;
  bool exceeded = false;
  while (i < length) {
    const char c = text.At(i);
    if (c == '\r' || c == '\n') break;
    sum += measure.Width(static_cast<unsigned char>(c));
    ++i;
    if (sum > limit) {
      exceeded = true;
      break;
    }
  }
  int end = i;
  if (exceeded) {
    for (int k = i - 1; k > start; --k) {
      if (text.At(k) != ' ') continue;
      int cut = k;
      while (cut > start && text.At(cut - 1) == ' ') --cut;
      if (cut > start) end = cut;
      break;
    }
  }
  // The width is measured again because the running sum may include bytes that were cut off, and
  // alignment needs the width of what is drawn.
  Line line{start, end, measure.Width(text.Data() + start, end - start), end};
  while (line.next < length && text.At(line.next) == ' ') ++line.next;
  // CR, LF and CR LF each count as one line end. Two LFs in a row therefore give an empty line
  // rather than being merged.
  if (line.next < length && text.At(line.next) == '\r') ++line.next;
  if (line.next < length && text.At(line.next) == '\n') ++line.next;
  return line;
}

// Lines of text at one size, with the given width limit.
std::vector<Line> LayoutText(const ByteString& text, const TextMeasure& measure, double limit) {
  std::vector<Line> lines;
  int start = 0;
  // Empty text gives no lines, and a line end at the very end of the text adds no empty line after
  // it.
  while (start < text.Length()) {
    Line line = LayoutLine(text, start, measure, limit);
    lines.push_back(line);
    start = std::max(line.next, start + 1);  // every line takes at least one byte
  }
  return lines;
}

bool NonEmptyArray(const PdfValue& value) { return value.IsArray() && value.ArrayLength() > 0; }

}  // namespace

// Writes the content from back to front: background, border, then the field's value. The private
// drawing methods append to the same appearanceText_, and InstallComposedAppearance must come last
// because it wraps the finished text in a stream.
void Annotation::ComposeFieldAppearance(const PdfDict* field, const PdfDict* widget,
                                        const PdfDict* form) {
  if (!IsWidget()) return;
  // The stream of an earlier composition reads from the old text.
  appearance_.SetNull();
  appearanceText_ = std::make_unique<ByteString>();
  ByteString* out = appearanceText_.get();
  const double w = x2_ - x1_;
  const double h = y2_ - y1_;
  const double bw = border_.width;

  PdfValue mkValue, value;
  const PdfDict* mk = widget->ValueFor("MK", &mkValue)->IsDict() ? mkValue.GetDict() : nullptr;
  // The same value object is reused for later lookups, so the colour has to be written before the
  // next one.
  if (mk != nullptr && NonEmptyArray(*mk->ValueFor("BG", &value))) {
    SetColor(out, value, true, 0);
    out->AppendFormatted("0 0 {0:.4g} {1:.4g} re f\n", w, h);
  }

  PdfValue type, flagsValue;
  LookupInherited(field, "FT", &type);
  const int flags = LookupInherited(field, "Ff", &flagsValue)->IsInt() ? flagsValue.GetInt() : 0;
  PdfValue caption;
  const bool hasCaption = mk != nullptr && mk->ValueFor("CA", &caption)->IsString();
  const bool radio = type.IsName("Btn") && (flags & kRadio) != 0;

  // A radio button with a caption gets the rectangular border; only one without a caption gets the
  // ring.
  if (mk != nullptr && bw > 0) WriteBorder(mk, radio && !hasCaption, w, h);

  std::unique_ptr<FontResourceDict> fonts;
  PdfValue dr, fontDict;
  if (form != nullptr && form->ValueFor("DR", &dr)->IsDict() &&
      dr.GetDict()->ValueFor("Font", &fontDict)->IsDict()) {
    PdfValue raw;
    // ValueFor gives the dictionary itself, so the raw entry is read too, to learn whether it was
    // an indirect reference. The font dictionary is then given that reference, or null for a
    // direct entry.
    dr.GetDict()->RawValueFor("Font", &raw);
    const ObjectRef ref = raw.IsRef() ? raw.GetRef() : ObjectRef{};
    fonts =
        std::make_unique<FontResourceDict>(xref_, raw.IsRef() ? &ref : nullptr, fontDict.GetDict());
  }
  PdfValue daValue;
  // The form's default appearance is used only when the lookup through the field finds nothing. An
  // entry of another type blocks this fallback and leaves da null.
  if (LookupInherited(field, "DA", &daValue)->IsNull() && form != nullptr) {
    form->ValueFor("DA", &daValue);
  }
  const ByteString* da = daValue.IsString() ? daValue.GetString() : nullptr;
  PdfValue quaddingValue;
  const int quadding =
      LookupInherited(field, "Q", &quaddingValue)->IsInt() ? quaddingValue.GetInt() : kLeft;

  if (type.IsName("Btn")) {
    const ByteString* text = hasCaption ? caption.GetString() : nullptr;
    if (radio) {
      PdfValue fieldState, widgetState;
      LookupInherited(field, "V", &fieldState);
      widget->ValueFor("AS", &widgetState);
      if (fieldState.IsName() && widgetState.IsName() &&
          std::string(fieldState.GetName()) == widgetState.GetName()) {
        if (text != nullptr) {
          DrawFieldText(*text, da, fonts.get(), false, 0, kCentred, false, true, w, h);
        } else if (mk != nullptr && NonEmptyArray(*mk->ValueFor("BC", &value))) {
          // Without a caption the mark is a dot in the border colour, with a radius of a fifth of
          // the shorter side: 3.2 for a box of 20 by 16. Without a border colour no dot is drawn.
          SetColor(out, value, true, 0);
          DrawCircle(out, w / 2, h / 2, 0.2 * std::min(w, h), true);
        }
      }
    } else if ((flags & kPushbutton) == 0) {
      PdfValue state;
      if (LookupInherited(field, "V", &state)->IsName(kOnState)) {
        const ByteString check(kDefaultCheck);
        DrawFieldText(text != nullptr ? *text : check, da, fonts.get(), false, 0, kCentred, false,
                      true, w, h);
      }
    } else if (text != nullptr) {
      // A pushbutton's caption is ordinary text, so it keeps the font of the default appearance
      // instead of the symbol font.
      DrawFieldText(*text, da, fonts.get(), false, 0, kCentred, false, false, w, h);
    }
  } else if (type.IsName("Tx")) {
    PdfValue text, maxLen;
    if (LookupInherited(field, "V", &text)->IsString()) {
      int comb = 0;
      // Without an integer MaxLen the cell count stays 0, and the value is drawn as a plain line.
      if ((flags & kComb) != 0 && LookupInherited(field, "MaxLen", &maxLen)->IsInt()) {
        comb = maxLen.GetInt();
      }
      DrawFieldText(*text.GetString(), da, fonts.get(), (flags & kMultiline) != 0, comb, quadding,
                    true, false, w, h);
    }
  } else if (type.IsName("Ch")) {
    PdfValue selection;
    LookupInherited(field, "V", &selection);
    if ((flags & kCombo) != 0) {
      if (selection.IsString()) {
        DrawFieldText(*selection.GetString(), da, fonts.get(), false, 0, quadding, true, false, w,
                      h);
      }
    } else {
      PdfValue opt, element, second;
      std::vector<ByteString> options;
      if (LookupInherited(field, "Opt", &opt)->IsArray()) {
        for (int i = 0; i < opt.ArrayLength(); ++i) {
          opt.GetArray()->ValueAt(i, &element);
          if (element.IsString()) {
            options.push_back(*element.GetString());
          } else if (element.IsArray() && element.ArrayLength() == 2 &&
                     element.GetArray()->ValueAt(1, &second)->IsString()) {
            options.push_back(*second.GetString());
          } else {
            // An unusable entry still takes a place, so that the indexes keep matching the Opt
            // array, which TI counts in.
            options.emplace_back();
          }
        }
      }
      std::vector<bool> selected(options.size(), false);
      for (size_t i = 0; i < options.size(); ++i) {
        // The selection may be one string or an array of strings. For other types no option is
        // marked.
        if (selection.IsString()) {
          selected[i] = selection.GetString()->CompareTo(options[i]) == 0;
        } else if (selection.IsArray()) {
          for (int j = 0; j < selection.ArrayLength() && !selected[i]; ++j) {
            selected[i] = selection.GetArray()->ValueAt(j, &element)->IsString() &&
                          element.GetString()->CompareTo(options[i]) == 0;
          }
        }
      }
      PdfValue top;
      const int topIndex = LookupInherited(field, "TI", &top)->IsInt() ? top.GetInt() : 0;
      DrawListBox(options, selected, topIndex, da, fonts.get(), quadding, w, h);
    }
  } else if (!type.IsName("Sig")) {
    ReportError(-1, "form field of unknown type; no appearance composed");
  }
  InstallComposedAppearance(form, w, h);
}

void Annotation::WriteBorder(const PdfDict* mk, bool roundRadio, double w, double h) {
  PdfValue color;
  // The border colour is tried first and the background colour stands in for it. If neither is
  // present, nothing is drawn and no clip is set.
  if (!NonEmptyArray(*mk->ValueFor("BC", &color)) && !NonEmptyArray(*mk->ValueFor("BG", &color))) {
    return;
  }
  ByteString* out = appearanceText_.get();
  const double bw = border_.width;
  const int style = border_.style;
  const bool raised = style == AnnotationBorder::Beveled;
  const bool sunken = style == AnnotationBorder::Inset;
  if (roundRadio) {
    const double r = std::min(w, h) / 2;
    const double cx = w / 2;
    const double cy = h / 2;
    if (!raised && !sunken) {
      if (style == AnnotationBorder::Dashed) DashOperator(out, border_);
      out->AppendFormatted("{0:.4g} w\n", bw);
      SetColor(out, color, false, 0);
      // A stroke spreads half its width to either side, so the radius is reduced by bw / 2. With r
      // = 10 and bw = 2 the path lies at 9 and the ink covers 8 to 10.
      DrawCircle(out, cx, cy, r - bw / 2, false);
    } else {
      // The shaded ring is made of two bands, each half the border wide. The outer one is centred
      // bw / 4 inside the edge and the two-tone inner one 0.75 * bw inside, so they meet without
      // overlapping.
      out->AppendFormatted("{0:.4g} w\n", bw / 2);
      SetColor(out, color, false, 0);
      DrawCircle(out, cx, cy, r - bw / 4, false);
      SetColor(out, color, false, raised ? 1 : -1);
      DrawUpperLeftHalfCircle(out, cx, cy, r - 0.75 * bw);
      SetColor(out, color, false, raised ? -1 : 1);
      DrawLowerRightHalfCircle(out, cx, cy, r - 0.75 * bw);
    }
    return;
  }
  if (raised || sunken) {
    SetColor(out, color, true, raised ? 1 : -1);
    // The left and top sides form one filled shape, and the polygon below covers the bottom and
    // right. They meet along slanted edges at two corners, which strokes could not give. Raised
    // borders are light at upper left and dark at lower right; sunken ones are reversed.
    Polygon(out, {0, 0, 0, h, w, h, w - bw, h - bw, bw, h - bw, bw, bw});
    SetColor(out, color, true, raised ? -1 : 1);
    Polygon(out, {0, 0, w, 0, w, h, w - bw, h - bw, w - bw, bw, bw, bw});
  } else if (style == AnnotationBorder::Underline) {
    out->AppendFormatted("{0:.4g} w\n", bw);
    SetColor(out, color, false, 0);
    out->AppendFormatted("0 0 m {0:.4g} 0 l S\n", w);
  } else {
    if (style == AnnotationBorder::Dashed) DashOperator(out, border_);
    out->AppendFormatted("{0:.4g} w\n", bw);
    SetColor(out, color, false, 0);
    // The rectangle is inset by half the line width so that the stroke stays inside the box. For w
    // = 100 and bw = 2 it starts at 1 and is 98 wide.
    out->AppendFormatted("{0:.4g} {0:.4g} {1:.4g} {2:.4g} re S\n", bw / 2, w - bw, h - bw);
  }
  // Clips what follows to the area inside the border. No graphics state is saved around it here,
  // so the clip holds for the value drawn later. The round border returns before reaching this.
  out->AppendFormatted("{0:.4g} {0:.4g} {1:.4g} {2:.4g} re W n\n", bw, w - 2 * bw, h - 2 * bw);
}

void Annotation::DrawFieldText(const ByteString& text, const ByteString* daText,
                               FontResourceDict* fonts, bool multiline, int comb, int quadding,
                               bool markedContent, bool symbolFont, double w, double h) {
  ByteString* out = appearanceText_.get();
  const double bw = border_.width;
  AppearanceTokens da(daText);
  // Only the name is swapped; size and colour still come from the default appearance. This has to
  // happen before FindDaFont, so that the widths are taken from the symbol font.
  if (symbolFont && da.tf >= 0) da.tokens[da.tf - 2] = kSymbolFontToken;
  // When no font is found, drawing goes on with estimated widths and the tokens are written as
  // they stand.
  PdfFont* font = FindDaFont(da, fonts);
  double size = da.Size();

  // The marked-content pair encloses the saved graphics state, and both ends depend on the same
  // flag, so the operators stay balanced.
  if (markedContent) out->AppendText("/Tx BMC\n");
  out->AppendText("q\nBT\n");
  if (multiline) {
    // The limit leaves out both borders and the 2 units of margin on either side that QuaddedX
    // uses.
    const double limit = w - 2 * bw - 4;
    std::vector<Line> lines;
    if (size == 0) {
      // The largest size from 20 down at which the lines leave a third of
      // a line of the height free.
      for (size = 20;; size -= 1) {
        lines = LayoutText(text, TextMeasure(font, size), limit);
        // With h = 50 and size 20, two lines leave 10, above the 6.6 required, but three do not
        // fit and 19 is tried next. Stopping at size 1 ends the loop for text that never fits.
        if (h - static_cast<double>(lines.size()) * size >= 0.33 * size || size <= 1) break;
      }
      da.SetSize(size);
    } else {
      lines = LayoutText(text, TextMeasure(font, size), limit);
    }
    // Text starts at the top edge, and each line first moves down by one size, so the first
    // baseline is at h - size.
    da.WriteAt(out, 0, h);
    double previousX = 0;
    for (const Line& line : lines) {
      const double x = QuaddedX(quadding, w, bw, line.width);
      // Td moves relative to the start of the previous line, so only the difference in x is
      // written. Going from a line at 3 to one at 30 gives 27.
      out->AppendFormatted("{0:.4g} {1:.4g} Td\n", x - previousX, -size);
      AppendPdfString(out, text.Data() + line.start, line.end - line.start);
      out->AppendText(" Tj\n");
      previousX = x;
    }
  } else if (comb >= 1) {
    const double cell = (w - 2 * bw) / comb;
    if (size == 0) {
      size = std::floor(std::min(h - 2 * bw, cell));
      da.SetSize(size);
    }
    // Empty cells are shared out by alignment. With cells 10 wide, bw = 2, 10 cells and 4 bytes, 6
    // are unused: text starts at 4 for left, 34 for centred and 64 for right.
    const double unused = static_cast<double>(comb) - text.Length();
    double x = bw + 2;
    if (quadding == kCentred) x = unused * cell / 2 + bw + 2;
    if (quadding == kRight) x = unused * cell + bw + 2;
    da.WriteAt(out, x, h / 2 - 0.4 * size);
    for (int i = 0; i < text.Length(); ++i) {
      if (i > 0) out->AppendFormatted("{0:.4g} 0 Td\n", cell);
      // Each byte is shown on its own and placed by a move of one cell, so the font's widths do
      // not affect the spacing.
      AppendPdfString(out, text.Data() + i, 1);
      out->AppendText(" Tj\n");
    }
  } else {
    // Widths grow in proportion to the size, so measuring once at size 1 serves both the fit and
    // the alignment.
    const double unitWidth = TextMeasure(font, 1).Width(text.Data(), text.Length());
    if (size == 0) {
      // Empty text has no width, so the height alone decides and nothing is divided by zero. With
      // w = 100, h = 20, bw = 1 and a unit width of 5, the width allows 18.8, the height 18, and
      // 18 is used.
      const double fit = unitWidth > 0 ? (w - 4 - 2 * bw) / unitWidth : h - 2 * bw;
      size = std::floor(std::min(h - 2 * bw, fit));
      da.SetSize(size);
    }
    // The baseline is placed 0.4 of the size below the middle, so that the letters look centred: 6
    // for h = 20 and size 10.
    da.WriteAt(out, QuaddedX(quadding, w, bw, unitWidth * size), h / 2 - 0.4 * size);
    AppendPdfString(out, text.Data(), text.Length());
    out->AppendText(" Tj\n");
  }
  out->AppendText("ET\nQ\n");
  if (markedContent) out->AppendText("EMC\n");
}

// Draws one row per option from topIndex down, all at one size. A negative index counts as 0, and
// an index past the last option draws none.
void Annotation::DrawListBox(const std::vector<ByteString>& options,
                             const std::vector<bool>& selected, int topIndex,
                             const ByteString* daText, FontResourceDict* fonts, int quadding,
                             double w, double h) {
  ByteString* out = appearanceText_.get();
  const double bw = border_.width;
  AppearanceTokens da(daText);
  PdfFont* font = FindDaFont(da, fonts);
  double size = da.Size();
  const TextMeasure unit(font, 1);
  if (size == 0) {
    // The widest option sets the automatic size. Options scrolled out above topIndex count too, so
    // scrolling does not change the size.
    double widest = 0;
    for (const ByteString& option : options) {
      widest = std::max(widest, unit.Width(option.Data(), option.Length()));
    }
    const double fit = widest > 0 ? (w - 4 - 2 * bw) / widest : h - 2 * bw;
    size = std::floor(std::min(h - 2 * bw, fit));
    da.SetSize(size);
  }
  // With h = 50 and size 10 rows are 11 apart, so the baselines are 39, 28, 17 and so on.
  const double lineHeight = 1.1 * size;
  double y = h - lineHeight;
  for (size_t i = static_cast<size_t>(std::max(topIndex, 0)); i < options.size(); ++i) {
    const ByteString& option = options[i];
    // Each option saves and restores the graphics state, so the highlight and white text of a
    // selected row do not carry over to the next.
    out->AppendText("q\n");
    if (selected[i]) {
      // The bar is filled before BT because paths may not be drawn inside a text object. It starts
      // 0.2 of the size below the baseline to cover descenders, and bars of neighbouring rows
      // touch.
      out->AppendFormatted("0.6 0.75 0.85 rg\n{0:.4g} {1:.4g} {2:.4g} {3:.4g} re f\n", bw,
                           y - 0.2 * size, w - 2 * bw, lineHeight);
    }
    out->AppendText("BT\n");
    const double x = QuaddedX(quadding, w, bw, unit.Width(option.Data(), option.Length()) * size);
    da.WriteAt(out, x, y);
    // White is set after WriteAt because the default appearance tokens may set a fill colour of
    // their own.
    if (selected[i]) out->AppendText("1 g\n");
    AppendPdfString(out, option.Data(), option.Length());
    out->AppendText(" Tj\nET\nQ\n");
    y -= lineHeight;
  }
}

void Annotation::InstallComposedAppearance(const PdfDict* form, double w, double h) {
  PdfValue dictValue;
  dictValue.SetNewDict(xref_);
  PdfDict* dict = dictValue.GetDict();
  PdfValue entry;
  // The length is taken from the finished text, so nothing may be appended after this point.
  entry.SetInt(appearanceText_->Length());
  dict->AddEntry(MemDupString("Length"), &entry);
  entry.SetName("Form");
  dict->AddEntry(MemDupString("Subtype"), &entry);
  PdfValue box;
  box.SetNewArray(xref_);
  // The box has its origin at the widget's lower left corner, the same coordinates the drawing
  // methods use.
  const double corners[4] = {0, 0, w, h};
  for (double corner : corners) {
    entry.SetReal(corner);
    box.GetArray()->PushValue(&entry);
  }
  dict->AddEntry(MemDupString("BBox"), &box);
  PdfValue resources;
  if (form != nullptr && form->ValueFor("DR", &resources)->IsDict()) {
    // The form's resources go with the stream, so that the font names written from the default
    // appearance can be resolved when it is drawn.
    dict->AddEntry(MemDupString("Resources"), &resources);
  }
  // The source is given the buffer of appearanceText_ directly, so that string must stay alive and
  // unchanged for as long as the stream is in use.
  appearance_.SetStream(new document::MemorySource(appearanceText_->Data(), 0,
                                                   appearanceText_->Length(), &dictValue));
}

}  // namespace morvenda::content
