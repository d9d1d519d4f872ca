// The text operators: text objects, the text state, positioning and the
// showing of strings, which turns character codes into device calls glyph by
// glyph, string by string, or by running Type 3 glyph procedures.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pdf_font.h"
#include "engine/content/simple_font.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ByteString;
using document::PdfValue;
using document::ReportError;

namespace {

// Room for the Unicode values of one code (ligatures give several).
constexpr int kUnicodeCapacity = 8;

// A space for word spacing: a one-byte code whose byte is 32. A two-byte
// code ending in 32 is not one.
bool IsWordSpace(const uint8_t* bytes, int used) { return used == 1 && bytes[0] == 32; }

// Decodes the codes of a string one after another. A code that claims more
// bytes than are left ends the string: its bytes are not all there.
template <typename Visit>
void ForEachCode(PdfFont* font, const ByteString* codes, Visit visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(codes->Data());
  int left = codes->Length();
  while (left > 0) {
    uint32_t code = 0;
    uint32_t unicode[kUnicodeCapacity];
    int unicodeCount = 0;
    double dx = 0, dy = 0, vx = 0, vy = 0;
    const int used = font->DecodeNextChar(bytes, left, &code, unicode, kUnicodeCapacity,
                                          &unicodeCount, &dx, &dy, &vx, &vy);
    // A result of zero or less would loop without end, and one beyond left would carry bytes past
    // the string.
    if (used <= 0 || used > left) break;
    // Visitors read unicodeCount entries of a fixed buffer, so the font's count is forced into 0
    // to kUnicodeCapacity.
    if (unicodeCount < 0) unicodeCount = 0;
    if (unicodeCount > kUnicodeCapacity) unicodeCount = kUnicodeCapacity;
    visit(bytes, used, code, unicode, unicodeCount, dx, dy, vx, vy);
    bytes += used;
    left -= used;
  }
}

}  // namespace

// --- text objects and state ---

void ContentInterpreter::ExecuteBeginText(PdfValue*, int) {
  // With the identity matrix e and f are 0, so the current point starts at the origin of user
  // space.
  state_->textMatrix = AffineMatrix::Identity();
  state_->lineStartX = 0;
  state_->lineStartY = 0;
  state_->currentX = state_->textMatrix.e;
  state_->currentY = state_->textMatrix.f;
  // This flag defers the font work: operators that change the font, the horizontal scaling, the
  // text matrix or the current matrix just set it, and BeginShowing calls ApplyFont once before
  // the next text.
  textStateChanged_ = true;
  device_->ApplyTextMatrix(state_);
  device_->ApplyTextPosition(state_);
}

void ContentInterpreter::ExecuteEndText(PdfValue*, int) { device_->CloseTextObject(state_); }

void ContentInterpreter::ExecuteCharSpacing(PdfValue* operands, int) {
  state_->charSpacing = operands[0].GetNumber();
  device_->ApplyCharSpacing(state_);
}

void ContentInterpreter::ExecuteWordSpacing(PdfValue* operands, int) {
  state_->wordSpacing = operands[0].GetNumber();
  device_->ApplyWordSpacing(state_);
}

void ContentInterpreter::ExecuteHorizontalScaling(PdfValue* operands, int) {
  // The operand is a percentage: 100 becomes 1 and 80 becomes 0.8.
  state_->horizontalScaling = operands[0].GetNumber() * 0.01;
  textStateChanged_ = true;
  device_->ApplyHorizontalScaling(state_);
}

void ContentInterpreter::ExecuteTextLeading(PdfValue* operands, int) {
  // No device call is needed: leading takes effect when MoveToNextLine moves the line start, and
  // that reports the new position.
  state_->leading = operands[0].GetNumber();
}

void ContentInterpreter::ExecuteFontAndSize(PdfValue* operands, int) {
  PdfFont* font = scope_->FindFont(operands[0].GetName(), CurrentStreamPosition());
  // Font and size change together or not at all; a failed lookup keeps the earlier pair.
  if (font == nullptr) return;  // the lookup reported it
  state_->fontSize = operands[1].GetNumber();
  state_->font = font;
  textStateChanged_ = true;
  if (trace_) {
    const char* tag = font->tag != nullptr ? font->tag->Data() : "";
    const char* name = font->name != nullptr ? font->name->Data() : "(unnamed)";
    std::printf("  font: tag=%s name='%s' size=%g\n", tag, name, state_->fontSize);
    std::fflush(stdout);
  }
}

void ContentInterpreter::ExecuteTextRenderMode(PdfValue* operands, int) {
  state_->renderMode = operands[0].GetInt();
  device_->ApplyTextRenderMode(state_);
}

void ContentInterpreter::ExecuteTextRise(PdfValue* operands, int) {
  state_->rise = operands[0].GetNumber();
  device_->ApplyTextRise(state_);
}

// --- positioning ---

void ContentInterpreter::UpdateTextPosition() {
  // The line start is kept in text space and the current point in user space, and the text matrix
  // carries one into the other. With a matrix that scales by 2 and has e = 100, a line start of x
  // = 10 gives 2 * 10 + 100 = 120.
  const AffineMatrix& m = state_->textMatrix;
  m.Apply(state_->lineStartX, state_->lineStartY, &state_->currentX, &state_->currentY);
}

void ContentInterpreter::MoveToNextLine() {
  // Positive leading moves down: with 14 the line start goes from 0 to -14 and then to -28.
  // lineStartX stays, so the new line begins under the old one.
  state_->lineStartY -= state_->leading;
  UpdateTextPosition();
  device_->ApplyTextPosition(state_);
}

void ContentInterpreter::ExecuteMoveTextPosition(PdfValue* operands, int) {
  // The offsets count from the start of the current line, not from where the last glyph ended.
  state_->lineStartX += operands[0].GetNumber();
  state_->lineStartY += operands[1].GetNumber();
  UpdateTextPosition();
  device_->ApplyTextPosition(state_);
}

void ContentInterpreter::ExecuteMoveTextPositionSetLeading(PdfValue* operands, int count) {
  // The sign is reversed because leading is subtracted later: 0 -14 TD sets it to 14, and a
  // following T* moves down by the same 14.
  state_->leading = -operands[1].GetNumber();
  ExecuteMoveTextPosition(operands, count);
}

void ContentInterpreter::ExecuteSetTextMatrix(PdfValue* operands, int) {
  AffineMatrix& m = state_->textMatrix;
  // Tm replaces the matrix and does not multiply it. The translation already holds the position,
  // so the line start goes back to 0 and the current point is (e, f).
  m = AffineMatrix{operands[0].GetNumber(), operands[1].GetNumber(), operands[2].GetNumber(),
                   operands[3].GetNumber(), operands[4].GetNumber(), operands[5].GetNumber()};
  state_->lineStartX = 0;
  state_->lineStartY = 0;
  state_->currentX = m.e;
  state_->currentY = m.f;
  textStateChanged_ = true;
  device_->ApplyTextMatrix(state_);
  device_->ApplyTextPosition(state_);
}

void ContentInterpreter::ExecuteNextTextLine(PdfValue*, int) { MoveToNextLine(); }

// --- showing ---

bool ContentInterpreter::HasFontToShow(const char* op) {
  // The showing operators ask this before they change anything, so a refused one leaves the line
  // position and the spacing as they were.
  if (state_->font != nullptr) return true;
  ReportError(CurrentStreamPosition(), "'%s' shows text before any font was set", op);
  return false;
}

void ContentInterpreter::BeginShowing() {
  // The font is applied before the show operator opens, and just once for a row of strings with no
  // text state change between them.
  if (textStateChanged_) {
    device_->ApplyFont(state_);
    textStateChanged_ = false;
  }
  device_->BeginShowOperator(state_);
}

void ContentInterpreter::ExecuteShowString(PdfValue* operands, int) {
  if (!HasFontToShow("Tj")) return;
  BeginShowing();
  ShowCodeString(operands[0].GetString());
  device_->EndShowOperator(state_);
}

void ContentInterpreter::ExecuteNextLineShowString(PdfValue* operands, int) {
  if (!HasFontToShow("'")) return;
  MoveToNextLine();
  BeginShowing();
  ShowCodeString(operands[0].GetString());
  device_->EndShowOperator(state_);
}

void ContentInterpreter::ExecuteSpacingNextLineShowString(PdfValue* operands, int) {
  if (!HasFontToShow("\"")) return;
  // The operands are word spacing, character spacing and the string, in that order. Both spacings
  // stay in the state afterwards, as if set by Tw and Tc.
  state_->wordSpacing = operands[0].GetNumber();
  device_->ApplyWordSpacing(state_);
  state_->charSpacing = operands[1].GetNumber();
  device_->ApplyCharSpacing(state_);
  MoveToNextLine();
  BeginShowing();
  ShowCodeString(operands[2].GetString());
  device_->EndShowOperator(state_);
}

void ContentInterpreter::ExecuteShowStringArray(PdfValue* operands, int) {
  if (!HasFontToShow("TJ")) return;
  BeginShowing();
  const bool vertical = state_->font->GetWritingMode() == 1;
  const document::PdfArray* array = operands[0].GetArray();
  const int length = operands[0].ArrayLength();
  for (int i = 0; i < length; ++i) {
    PdfValue element;
    array->ValueAt(i, &element);
    if (element.IsString()) {
      ShowCodeString(element.GetString());
    } else if (element.IsNumber()) {
      // Adjustments are thousandths of the font size and ignore horizontal
      // scaling and spacing; the device hears of every one.
      const double n = element.GetNumber();
      // Positive numbers move back: 250 at size 12 gives -3, and -250 gives 3. The writing mode
      // decides whether the move goes along x or y.
      const double move = -n / 1000.0 * std::fabs(state_->fontSize);
      if (vertical) {
        state_->AdvanceTextPosition(0, move);
      } else {
        state_->AdvanceTextPosition(move, 0);
      }
      device_->ApplyTextShift(state_, n);
    } else {
      // A wrong element is skipped and the rest of the array is still shown, so EndShowOperator is
      // reached in this case too.
      ReportError(CurrentStreamPosition(), "TJ array element is a %s", element.KindName());
    }
  }
  device_->EndShowOperator(state_);
}

void ContentInterpreter::ShowCodeString(const ByteString* codes) {
  const int mode = state_->renderMode;
  const ColorSpace* fill = state_->FillColorSpace();
  // The pattern route needs a filling mode (0 or 2), a pattern that is really set, glyphs with
  // outlines rather than Type 3 procedures, and a device that gathers glyphs into a clip. A clip
  // already pending from earlier text rules it out, since ShowWithFillPattern closes the text
  // object and would take those glyphs in with its own. Other cases go to ShowCodes.
  if ((mode == 0 || mode == 2) && fill != nullptr && fill->GetKind() == ColorSpaceKind::Pattern &&
      state_->FillPattern() != nullptr && state_->font->kind != FontKind::Type3 &&
      device_->WantsGlyphCalls() && device_->GathersTextClips() &&
      !device_->HasPendingTextClip()) {
    ShowWithFillPattern(codes);
  } else {
    ShowCodes(codes);
  }
}

// Fills the glyphs with the current pattern by way of a clip. Inside a save the string is shown in
// mode 7, which adds the glyphs to the clip without painting; closing the text object puts the
// clip into force, and the pattern is painted over its box. The restore ends the clip, so later
// content is not cut by it. Mode 2 then needs a second pass for the outlines.
void ContentInterpreter::ShowWithFillPattern(const ByteString* codes) {
  const int mode = state_->renderMode;
  const double startX = state_->currentX, startY = state_->currentY;
  const double lineX = state_->lineStartX, lineY = state_->lineStartY;
  // Taken by value, because the stroke pass needs the matrix as it was before the first pass.
  const AffineMatrix textMatrix = state_->textMatrix;
  PushGraphicsState();
  state_->renderMode = 7;
  device_->ApplyTextRenderMode(state_);
  ShowCodes(codes);
  // The pattern's cells move the current point and line start; the text
  // goes on from here.
  const double endX = state_->currentX, endY = state_->currentY;
  const double endLineX = state_->lineStartX, endLineY = state_->lineStartY;
  // If the string added nothing to the clip there is nothing to fill, and just its advance counts.
  if (device_->HasPendingTextClip()) {
    device_->CloseTextObject(state_);
    // The clip box, in user space, is the region the pattern fills; the
    // glyph clip inside it keeps the paint to the glyphs.
    AffineMatrix inverse;
    // A matrix without an inverse paints no pattern. All four corners are mapped, since under a
    // rotation the box becomes a tilted shape that two corners could not describe. With a matrix
    // that scales by 2, a clip from x = 100 to 300 becomes 50 to 150 in user space.
    if (state_->Matrix().Invert(&inverse)) {
      const double corners[4][2] = {{state_->clipXMin, state_->clipYMin},
                                    {state_->clipXMax, state_->clipYMin},
                                    {state_->clipXMax, state_->clipYMax},
                                    {state_->clipXMin, state_->clipYMax}};
      state_->ClearPath();
      GraphicsPath* path = state_->Path();
      for (int i = 0; i < 4; ++i) {
        double ux, uy;
        inverse.Apply(corners[i][0], corners[i][1], &ux, &uy);
        if (i == 0) {
          path->StartAt(ux, uy);
        } else {
          path->AppendLine(ux, uy);
        }
      }
      path->CloseLast();
      PaintWithPattern(state_->FillPattern(), false, false);
      // The box must not stay behind as part of the path that later operators build on.
      state_->ClearPath();
    }
  }
  PopGraphicsState();
  if (mode == 2) {
    // The outlines are stroked over the pattern from the same start.
    state_->currentX = startX;
    // The second pass has to start where the first one did, or the outlines would be drawn after
    // the filled glyphs instead of over them.
    state_->currentY = startY;
    state_->lineStartX = lineX;
    state_->lineStartY = lineY;
    state_->textMatrix = textMatrix;
    // Mode 1 strokes without filling, so the pattern stays visible. This pass runs outside the
    // save, so mode 2 has to be put back by hand.
    state_->renderMode = 1;
    device_->ApplyTextRenderMode(state_);
    ShowCodes(codes);
    state_->renderMode = 2;
    device_->ApplyTextRenderMode(state_);
  }
  // Two passes still count as one string: the point ends where the first pass left it, before the
  // pattern was painted.
  state_->currentX = endX;
  state_->currentY = endY;
  state_->lineStartX = endLineX;
  state_->lineStartY = endLineY;
}

// Picks one of three ways to show a string. Type 3 fonts run their glyph procedures if the device
// wants that, whether or not it takes glyph calls; other text goes glyph by glyph or as a whole
// string. Each way moves the current point itself, so callers add no advance.
void ContentInterpreter::ShowCodes(const ByteString* codes) {
  // Read once, so that BeginCodeString and EndCodeString stay paired.
  const bool glyphCalls = device_->WantsGlyphCalls();
  if (glyphCalls) device_->BeginCodeString(state_, codes);

  PdfFont* font = state_->font;
  if (font->kind == FontKind::Type3 && device_->RunsType3GlyphProcedures()) {
    auto* type3 = dynamic_cast<SimpleFont*>(font);
    if (type3 != nullptr) ShowType3String(type3, codes);
  } else if (glyphCalls) {
    ShowGlyphByGlyph(codes);
  } else {
    ShowWholeString(codes);
  }

  if (glyphCalls) device_->EndCodeString(state_);
  // Ten per byte, so that a stream of long strings still flushes and polls.
  const int64_t grown = int64_t{operatorCount_} + 10 * int64_t{codes->Length()};
  // A string of 300 bytes counts as 3000 operators. The sum is made in 64 bits and held at half
  // the int range, which leaves room for later increments.
  operatorCount_ = static_cast<int>(grown < INT32_MAX / 2 ? grown : INT32_MAX / 2);
}

// Hands each glyph over at the current point and then moves the point by its advance, so the next
// glyph starts where this one ends. The advance is worked out in text space and turned into user
// space by the text matrix.
void ContentInterpreter::ShowGlyphByGlyph(const ByteString* codes) {
  GraphicsState* s = state_;
  const bool vertical = s->font->GetWritingMode() == 1;
  ForEachCode(s->font, codes,
              [&](const uint8_t* bytes, int used, uint32_t code, const uint32_t* unicode,
                  int unicodeCount, double dx, double dy, double vx, double vy) {
                const AffineMatrix& t = s->textMatrix;
                const double fs = s->fontSize;
                const double spacing =
                    s->charSpacing + (IsWordSpace(bytes, used) ? s->wordSpacing : 0);
                double x, y;
                if (vertical) {
                  x = fs * dx;
                  y = fs * dy + spacing;
                } else {
                  // Horizontal scaling covers the spacing as well as the width: size 12, width
                  // 0.5, character spacing 1 and scaling 0.8 give (6 + 1) * 0.8 = 5.6. In vertical
                  // writing the spacing goes to y and the scaling is not applied.
                  x = (fs * dx + spacing) * s->horizontalScaling;
                  y = fs * dy;
                }
                // Advance, origin offset and rise are distances, so they use a to d alone; the
                // current point already includes the translation in e and f.
                const double tdx = x * t.a + y * t.c;
                const double tdy = x * t.b + y * t.d;
                const double originX = fs * vx * t.a + fs * vy * t.c;
                const double originY = fs * vx * t.b + fs * vy * t.d;
                device_->DrawGlyph(s, s->currentX + s->rise * t.c, s->currentY + s->rise * t.d, tdx,
                                   tdy, originX, originY, code, used, unicode, unicodeCount);
                s->MoveCurrentPoint(tdx, tdy);
              });
}

// Makes one device call for the string and needs the decoded codes just for the total advance.
// Widths 0.5, 0.25 and 0.5 with a space in the middle, at size 10 with character spacing 1, word
// spacing 2 and no scaling, give 12.5 + 3 + 2 = 17.5, the same as the sum of the single glyph
// advances.
void ContentInterpreter::ShowWholeString(const ByteString* codes) {
  GraphicsState* s = state_;
  double sumDx = 0, sumDy = 0;
  int64_t codeCount = 0, spaceCount = 0;
  ForEachCode(s->font, codes,
              [&](const uint8_t* bytes, int used, uint32_t, const uint32_t*, int, double dx,
                  double dy, double, double) {
                sumDx += dx;
                sumDy += dy;
                ++codeCount;
                if (IsWordSpace(bytes, used)) ++spaceCount;
              });
  const double fs = s->fontSize;
  const double spacing = s->wordSpacing * static_cast<double>(spaceCount) +
                         s->charSpacing * static_cast<double>(codeCount);
  double x, y;
  if (s->font->GetWritingMode() == 1) {
    x = fs * sumDx;
    y = spacing + fs * sumDy;
  } else {
    x = (spacing + fs * sumDx) * s->horizontalScaling;
    y = fs * sumDy;
  }
  // Drawn before the point moves, because the state still has to hold the start of the string.
  device_->DrawCodeString(s, codes);
  const AffineMatrix& t = s->textMatrix;
  s->MoveCurrentPoint(x * t.a + y * t.c, x * t.b + y * t.d);
}

void ContentInterpreter::ShowType3String(SimpleFont* font, const ByteString* codes) {
  // Glyph space to device space, computed once for the string: the font
  // matrix, the size and horizontal scaling (in text space), then the text
  // matrix and current matrix (linear parts).
  const AffineMatrix t = AffineMatrix::Multiply(state_->textMatrix, state_->Matrix());
  const double* m = font->fontMatrix;
  const double fs = state_->fontSize, h = state_->horizontalScaling;
  // Horizontal scaling acts on the x results, s0 and s2. With a font matrix of 0.001, size 10,
  // scaling 1, an identity text matrix and a current matrix that scales by 2, s0 is 0.01 and g0 is
  // 0.02, so 1000 glyph units cover 20 device units.
  const double s0 = m[0] * fs * h, s1 = m[1] * fs, s2 = m[2] * fs * h, s3 = m[3] * fs;
  const double g0 = s0 * t.a + s1 * t.c, g1 = s0 * t.b + s1 * t.d;
  const double g2 = s2 * t.a + s3 * t.c, g3 = s2 * t.b + s3 * t.d;
  // Invisible text (render modes 3 and 7) runs no glyph procedure; it only
  // advances.
  const bool invisible = (state_->renderMode & 3) == 3;

  const double startX = state_->currentX, startY = state_->currentY;
  const double lineX = state_->lineStartX, lineY = state_->lineStartY;
  double advancedX = 0, advancedY = 0;

  ForEachCode(
      font, codes,
      [&](const uint8_t* bytes, int used, uint32_t code, const uint32_t* unicode, int unicodeCount,
          double dx, double dy, double, double) {
        const AffineMatrix& tm = state_->textMatrix;
        const double spacing =
            state_->charSpacing + (IsWordSpace(bytes, used) ? state_->wordSpacing : 0);
        const double x = (fs * dx + spacing) * h;
        const double y = fs * dy;
        // Worked out before the glyph procedure runs, so that nothing the procedure does to the
        // state can alter the advance.
        const double tdx = x * tm.a + y * tm.c;
        const double tdy = x * tm.b + y * tm.d;
        const double gx = state_->currentX + state_->rise * tm.c;
        const double gy = state_->currentY + state_->rise * tm.d;
        double deviceX, deviceY;
        // The glyph origin needs the full current matrix with its translation, unlike g0 to g3,
        // and becomes the translation of the glyph matrix.
        state_->Matrix().Apply(gx, gy, &deviceX, &deviceY);

        // The glyph matrix replaces the current one inside a save; beyond the
        // save limit it could not be put back, so the glyph is left out.
        if (!invisible && saveDepth_ < kMaxSaveDepth) {
          PushGraphicsState();
          state_->ReplaceMatrix(g0, g1, g2, g3, deviceX, deviceY);
          // The matrix was replaced, not multiplied by an operand, so the identity is passed as
          // the change and the new matrix stands in the state.
          const double identity[6] = {1, 0, 0, 1, 0, 0};
          device_->ApplyMatrixChange(state_, identity);
          // A true result means that the procedure is not to be run. EndType3Glyph is then not
          // called either, since RunType3Glyph is what calls it.
          if (!device_->BeginType3Glyph(state_, gx, gy, tdx, tdy, code, unicode, unicodeCount)) {
            RunType3Glyph(font, static_cast<int>(code));
          }
          PopGraphicsState();
        }

        // A glyph procedure may have moved the point or the line start,
        // and the restore hands both back: every glyph starts where the
        // advances so far put it.
        advancedX += tdx;
        advancedY += tdy;
        state_->currentX = startX + advancedX;
        state_->currentY = startY + advancedY;
        // Keeps the start of the path in step with the current point that has just been set.
        state_->Path()->StartAt(state_->currentX, state_->currentY);
        state_->lineStartX = lineX;
        state_->lineStartY = lineY;
      });
}

// Runs one glyph procedure after BeginType3Glyph has returned false. The error branches fall
// through to the end as well, so that EndType3Glyph and the leaving of the resource scope match
// what was opened.
void ContentInterpreter::RunType3Glyph(SimpleFont* font, int code) {
  PdfValue procedure;
  font->GetCharProc(code, &procedure);
  document::PdfDict* resources = font->GetType3Resources();
  // A font without resources of its own leaves its procedures with the scope already in force.
  if (resources != nullptr) EnterResourceScope(resources);
  if (!procedure.IsStream()) {
    ReportError(CurrentStreamPosition(), "Type 3 glyph procedure of code %d is a %s", code,
                procedure.KindName());
  } else if (type3Depth_ >= kMaxType3Nesting) {
    // A glyph that shows text in its own font would otherwise nest until the
    // general run limit, multiplying the work at every level.
    ReportError(CurrentStreamPosition(), "Type 3 glyphs nested more than %d deep; not drawn",
                kMaxType3Nesting);
  } else {
    // The depth is raised just around the nested run, so it counts glyphs inside glyphs and not
    // the glyphs of a string one after another.
    ++type3Depth_;
    RunNested(procedure, document::ObjectRef{0, 0});
    --type3Depth_;
  }
  // Called before the resource scope is left, in the reverse order of opening.
  device_->EndType3Glyph(state_);
  if (resources != nullptr) LeaveResourceScope();
}

}  // namespace morvenda::content
