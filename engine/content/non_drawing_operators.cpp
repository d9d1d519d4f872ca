// The small operators that never draw: Type 3 glyph metrics, compatibility
// sections and marked content.
#include <cstdio>

#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_state.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::PdfValue;

// --- Type 3 glyph metrics ---

void ContentInterpreter::ExecuteType3GlyphWidth(PdfValue* operands, int) {
  // The first two operands are the glyph's displacement, passed on unscaled beside the current
  // state.
  device_->SetType3GlyphWidth(state_, operands[0].GetNumber(), operands[1].GetNumber());
}

// The six operands go on in file order: the two width numbers first, then the four box numbers.
void ContentInterpreter::ExecuteType3GlyphWidthAndBox(PdfValue* operands, int) {
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = operands[i].GetNumber();
  device_->SetType3GlyphBox(state_, v[0], v[1], v[2], v[3], v[4], v[5]);
}

// --- compatibility sections and marked content ---

void ContentInterpreter::ExecuteBeginCompatibility(PdfValue*, int) { ++compatibilityDepth_; }

// An end without a begin leaves the depth at 0. Going negative would make the next begin count
// back to 0 instead of 1.
void ContentInterpreter::ExecuteEndCompatibility(PdfValue*, int) {
  if (compatibilityDepth_ > 0) --compatibilityDepth_;
}

// With tracing off the operands are not even read, because marked content has no effect on the
// drawing here.
void ContentInterpreter::ExecuteBeginMarkedContent(PdfValue* operands, int count) {
  if (!trace_) return;
  std::printf("  marked content: %s", operands[0].GetName());
  // A second operand, when given, is the property operand and is printed after the tag on the same
  // line.
  if (count == 2) {
    std::printf(" ");
    operands[1].Dump(stdout);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// Traced with the same label as a begin, so the trace does not tell the two apart.
void ContentInterpreter::ExecuteMarkedContentPoint(PdfValue* operands, int count) {
  ExecuteBeginMarkedContent(operands, count);
}

void ContentInterpreter::ExecuteIgnoredOperator(PdfValue*, int) {}

}  // namespace morvenda::content
