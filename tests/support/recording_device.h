// An output device for tests that draws nothing and logs every call with its
// arguments as one line of text, so that a test can compare what the
// interpreter asked for with what it should have asked for. Header-only, so
// that the fuzz targets (which link only the engine) can use it too.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/color_space.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/content/output_device.h"
#include "engine/document/byte_stream.h"
#include "engine/document/memory_source.h"
#include "engine/document/object_parser.h"
#include "engine/document/tokenizer.h"
#include "engine/document/value.h"

namespace morvenda::testing {

// The logging callbacks write their own name, followed by those arguments that a test can compare
// as text; the yes-or-no queries answer from the public flags and leave no line. A test sets the
// flags, runs content through RunContentOnPage and then reads log, Matching or ContentLog. The
// static formatters give numbers, matrices, paths and colours one fixed form, so a change to one
// of them changes the expected lines of every test that uses it.
class RecordingDevice : public content::OutputDevice {
 public:
  using GraphicsState = content::GraphicsState;

  // Answers of the queries; tests change them before a run.
  bool downwardY = true;
  bool glyphCalls = true;
  bool runsType3 = true;
  bool wantsNonText = true;
  bool acceptPage = true;
  // The log stops growing here, so a fuzzed stream cannot exhaust memory.
  size_t maxEntries = 1u << 20;

  // Lines in the order of the calls. Nothing here clears it, so a second run on the same device
  // appends to the first.
  std::vector<std::string> log;

  // The entries whose text starts with prefix.
  std::vector<std::string> Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& entry : log) {
      // An entry shorter than the prefix compares unequal, so no length check is needed; an empty
      // prefix matches every entry.
      if (entry.compare(0, prefix.size(), prefix) == 0) out.push_back(entry);
    }
    return out;
  }
  // The entries after the interpreter's construction (ApplyAllState and the
  // crop clip), i.e. what the content itself caused.
  std::vector<std::string> ContentLog() const {
    std::vector<std::string> out;
    bool started = false;
    for (const std::string& entry : log) {
      // The first ApplyFont line marks the end of the construction. The mark is set after this
      // test, so that line is left out while later ApplyFont lines are kept: ApplyAllState,
      // ApplyFont, PushState, FinishPage gives PushState alone. A log without ApplyFont gives an
      // empty result.
      if (started && entry != "FinishPage" && entry != "FlushOutput") out.push_back(entry);
      if (entry == "ApplyFont") started = true;
    }
    return out;
  }

  static std::string Number(double v) {
    char buffer[64];
    // %g keeps six significant digits and drops trailing zeros, so small rounding noise stays out
    // of the log: 0.1 + 0.2 prints as 0.3. Large values lose digits too: 1234567 prints as
    // 1.23457e+06.
    std::snprintf(buffer, sizeof(buffer), "%g", v == 0 ? 0.0 : v);  // no "-0"
    return buffer;
  }
  // The six numbers stand in the order in which content writes them before the cm operator.
  static std::string Matrix(const content::AffineMatrix& m) {
    return Number(m.a) + " " + Number(m.b) + " " + Number(m.c) + " " + Number(m.d) + " " +
           Number(m.e) + " " + Number(m.f);
  }
  // Writes a path with the PDF operator letters, but each letter stands before its points: m
  // starts a subpath, l a line, c a curve, and h closes. A line from 0 0 to 10 0 gives m 0 0 l 10
  // 0. An empty path gives an empty string.
  static std::string Path(const content::GraphicsPath& path) {
    std::string text;
    for (int s = 0; s < path.SubPathCount(); ++s) {
      const content::SubPath& sub = path.GetSubPath(s);
      for (int i = 0; i < sub.Count(); ++i) {
        if (!text.empty()) text += " ";
        if (i == 0) {
          text += "m ";
        } else if (sub.IsControlPoint(i)) {
          // Only the first control point of a curve gets the letter. The second follows a control
          // point and gets none, and so does the end point, which fails the test below: a curve
          // reads c 1 1 2 2 3 3.
          text += (i >= 1 && sub.IsControlPoint(i - 1)) ? "" : "c ";
        } else if (!sub.IsControlPoint(i - 1)) {
          text += "l ";
        }
        text += Number(sub.X(i)) + " " + Number(sub.Y(i));
      }
      if (sub.IsClosed()) text += " h";
    }
    return text;
  }
  static std::string Color(const content::ColorSpace* space, const content::ComponentColor& c) {
    std::string text;
    // Without a colour space one component is printed. The second loop condition keeps the index
    // inside the component array whatever count the space gives.
    int n = space == nullptr ? 1 : space->ComponentCount();
    for (int i = 0; i < n && i < content::kMaxColorComponents; ++i) {
      if (i > 0) text += " ";
      text += std::to_string(c.c[i]);
    }
    return text;
  }

  bool HasDownwardYAxis() override { return downwardY; }
  bool WantsGlyphCalls() override { return glyphCalls; }
  bool RunsType3GlyphProcedures() override { return runsType3; }
  bool WantsNonTextContent() override { return wantsNonText; }

  void SetBaseMatrix(const double* m) override {
    OutputDevice::SetBaseMatrix(m);
    Log("SetBaseMatrix " + Matrix(content::AffineMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}));
  }
  bool AcceptPageSlice(document::PdfPage*, double h, double v, int rotation, bool useMediaBox,
                       bool crop, int sx, int sy, int sw, int sh, bool printing,
                       document::DocumentCatalog*, content::AbortCheck, void*) override {
    // Logs the resolution, rotation, flags and slice, with the flags as 0 or 1. The page, the
    // catalog and the abort check are left out, as addresses would differ from run to run.
    Log("AcceptPageSlice " + Number(h) + " " + Number(v) + " " + std::to_string(rotation) + " " +
        std::to_string(useMediaBox) + " " + std::to_string(crop) + " " + std::to_string(sx) + " " +
        std::to_string(sy) + " " + std::to_string(sw) + " " + std::to_string(sh) + " " +
        std::to_string(printing));
    // A test can have the device refuse the slice by clearing this flag; the call is logged either
    // way.
    return acceptPage;
  }
  void BeginPage(int number, GraphicsState* s) override {
    Log("BeginPage " + std::to_string(number) + " page " + Number(s->pageWidth) + "x" +
        Number(s->pageHeight));
  }
  // ContentLog drops this line and the next by their exact text, so the words must stay the same
  // there.
  void FinishPage() override { Log("FinishPage"); }
  void FlushOutput() override { Log("FlushOutput"); }

  void PushState(GraphicsState*) override { Log("PushState"); }
  void PopState(GraphicsState*) override { Log("PopState"); }
  void ApplyAllState(GraphicsState* s) override {
    // Logged before the base call, so that any callback the base makes stands after this line.
    Log("ApplyAllState");
    OutputDevice::ApplyAllState(s);
  }
  void ApplyMatrixChange(GraphicsState* s, const double* m) override {
    // The change comes first, then, after ctm, the whole matrix that the state holds at the time
    // of the call.
    Log("ApplyMatrixChange " + Matrix(content::AffineMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}) +
        " ctm " + Matrix(s->Matrix()));
  }
  void ApplyLineDash(GraphicsState* s) override {
    std::string text = "ApplyLineDash [";
    // The space goes before every value but the first. Dashes 3 and 2 with phase 0 read
    // ApplyLineDash [3 2] 0, and an empty array reads ApplyLineDash [] 0.
    for (int i = 0; i < s->DashCount(); ++i) text += (i ? " " : "") + Number(s->DashArray()[i]);
    Log(text + "] " + Number(s->DashPhase()));
  }
  void ApplyFlatness(GraphicsState* s) override {
    Log("ApplyFlatness " + std::to_string(s->flatness));
  }
  void ApplyLineJoin(GraphicsState* s) override {
    Log("ApplyLineJoin " + std::to_string(s->lineJoin));
  }
  void ApplyLineCap(GraphicsState* s) override {
    Log("ApplyLineCap " + std::to_string(s->lineCap));
  }
  void ApplyMiterLimit(GraphicsState* s) override {
    Log("ApplyMiterLimit " + Number(s->miterLimit));
  }
  void ApplyLineWidth(GraphicsState* s) override { Log("ApplyLineWidth " + Number(s->lineWidth)); }
  void ApplyStrokeAdjust(GraphicsState* s) override {
    Log("ApplyStrokeAdjust " + std::to_string(s->strokeAdjust));
  }
  void ApplyFillColorSpace(GraphicsState* s) override {
    // The kind is logged as its number, so reordering that enum would change the expected lines.
    Log("ApplyFillColorSpace " + std::to_string(static_cast<int>(s->FillColorSpace()->GetKind())));
  }
  void ApplyStrokeColorSpace(GraphicsState* s) override {
    Log("ApplyStrokeColorSpace " +
        std::to_string(static_cast<int>(s->StrokeColorSpace()->GetKind())));
  }
  void ApplyFillColor(GraphicsState* s) override {
    // The space decides how many components are printed, so this line depends on the state's
    // colour space as well as its colour.
    Log("ApplyFillColor " + Color(s->FillColorSpace(), s->fillColor));
  }
  void ApplyStrokeColor(GraphicsState* s) override {
    Log("ApplyStrokeColor " + Color(s->StrokeColorSpace(), s->strokeColor));
  }
  void ApplyBlendMode(GraphicsState* s) override {
    // The number of the enum value, as with the colour space kinds.
    Log("ApplyBlendMode " + std::to_string(static_cast<int>(s->blendMode)));
  }
  void ApplyFillOpacity(GraphicsState* s) override {
    Log("ApplyFillOpacity " + Number(s->FillOpacity()));
  }
  void ApplyStrokeOpacity(GraphicsState* s) override {
    Log("ApplyStrokeOpacity " + Number(s->StrokeOpacity()));
  }
  void ApplyFillOverprint(GraphicsState* s) override {
    Log("ApplyFillOverprint " + std::to_string(s->fillOverprint));
  }
  void ApplyStrokeOverprint(GraphicsState* s) override {
    Log("ApplyStrokeOverprint " + std::to_string(s->strokeOverprint));
  }
  void ApplyTransferFunctions(GraphicsState* s) override {
    int count = 0;
    for (int i = 0; i < GraphicsState::kTransferFunctionCount; ++i) {
      // The comparison adds 1 for each function that is set, so the line tells how many there are,
      // not which.
      count += s->TransferFunction(i) != nullptr;
    }
    Log("ApplyTransferFunctions " + std::to_string(count));
  }
  // ContentLog looks for exactly this text to find where the content starts; with arguments added
  // here it would find no start and return nothing.
  void ApplyFont(GraphicsState*) override { Log("ApplyFont"); }
  // Like its neighbours, this logs the name only: a test can check that the change was announced
  // and when, but not the new value.
  void ApplyTextMatrix(GraphicsState*) override { Log("ApplyTextMatrix"); }
  void ApplyCharSpacing(GraphicsState*) override { Log("ApplyCharSpacing"); }
  void ApplyTextRenderMode(GraphicsState*) override { Log("ApplyTextRenderMode"); }
  void ApplyTextRise(GraphicsState*) override { Log("ApplyTextRise"); }
  void ApplyWordSpacing(GraphicsState*) override { Log("ApplyWordSpacing"); }
  void ApplyHorizontalScaling(GraphicsState*) override { Log("ApplyHorizontalScaling"); }
  void ApplyTextPosition(GraphicsState*) override { Log("ApplyTextPosition"); }
  void ApplyTextShift(GraphicsState*, double shift) override {
    Log("ApplyTextShift " + Number(shift));
  }

  // The points are logged as the state's path holds them; the current matrix is not applied here.
  void StrokePath(GraphicsState* s) override { Log("StrokePath " + Path(*s->Path())); }
  void FillPath(GraphicsState* s) override { Log("FillPath " + Path(*s->Path())); }
  void FillPathEvenOdd(GraphicsState* s) override { Log("FillPathEvenOdd " + Path(*s->Path())); }
  void ClipToPath(GraphicsState* s) override {
    // The path is what was asked for, and the box is the clip bounds in the state at the time of
    // the call.
    Log("ClipToPath " + Path(*s->Path()) + " box " + ClipBox(s));
  }
  void ClipToPathEvenOdd(GraphicsState* s) override {
    Log("ClipToPathEvenOdd " + Path(*s->Path()) + " box " + ClipBox(s));
  }
  void ClipToStrokeOutline(GraphicsState* s) override {
    // Unlike the two clips above, this line carries no box.
    Log("ClipToStrokeOutline " + Path(*s->Path()));
  }

  void BeginShowOperator(GraphicsState*) override { Log("BeginShowOperator"); }
  void EndShowOperator(GraphicsState*) override { Log("EndShowOperator"); }
  void CloseTextObject(GraphicsState*) override { Log("CloseTextObject"); }

  void PaintStencilMask(GraphicsState* s, const document::PdfValue* reference,
                        document::ByteStream* stream, int width, int height, bool invert,
                        bool inlineImage) override {
    // An inline 8 x 8 mask without inversion reads PaintStencilMask 8x8 invert 0 inline 1.
    Log("PaintStencilMask " + std::to_string(width) + "x" + std::to_string(height) + " invert " +
        std::to_string(invert) + " inline " + std::to_string(inlineImage));
    // This class reads nothing from the stream itself and passes the call on with its arguments
    // unchanged.
    OutputDevice::PaintStencilMask(s, reference, stream, width, height, invert, inlineImage);
  }
  void PaintImage(GraphicsState* s, const document::PdfValue* reference,
                  document::ByteStream* stream, int width, int height, content::ImageColorMap* map,
                  const int* ranges, bool inlineImage) override {
    // Only the size is logged; the colour map, the ranges and the inline flag do not show.
    Log("PaintImage " + std::to_string(width) + "x" + std::to_string(height));
    OutputDevice::PaintImage(s, reference, stream, width, height, map, ranges, inlineImage);
  }

  void SetType3GlyphWidth(GraphicsState*, double wx, double wy) override {
    Log("SetType3GlyphWidth " + Number(wx) + " " + Number(wy));
  }
  void SetType3GlyphBox(GraphicsState*, double wx, double wy, double llx, double lly, double urx,
                        double ury) override {
    // The order is that of the operands of d1: the advance, then the lower left and upper right
    // corners of the box.
    Log("SetType3GlyphBox " + Number(wx) + " " + Number(wy) + " " + Number(llx) + " " +
        Number(lly) + " " + Number(urx) + " " + Number(ury));
  }
  void BeginGroup(GraphicsState*, const double*, content::ColorSpace*, bool, bool,
                  bool forSoftMask) override {
    // Of the arguments only the soft mask flag is logged, so groups that differ in box or colour
    // space give the same line.
    Log("BeginGroup " + std::to_string(forSoftMask));
  }
  void EndGroup(GraphicsState*) override { Log("EndGroup"); }
  void CompositeGroup(GraphicsState*, const double*) override { Log("CompositeGroup"); }
  void InstallSoftMask(GraphicsState*, const double*, bool alpha, content::PdfFunc*,
                       const content::ComponentColor&) override {
    // Only the alpha flag is logged; the function and the colour are left out.
    Log("InstallSoftMask " + std::to_string(alpha));
  }
  void RemoveSoftMask(GraphicsState*) override { Log("RemoveSoftMask"); }
  void SwitchVectorAntialiasing(bool enable) override {
    Log("SwitchVectorAntialiasing " + std::to_string(enable));
  }

 private:
  // The order is x min, y min, x max, y max, so a box from 10 20 to 30 40 ends its line with box
  // 10 20 30 40.
  static std::string ClipBox(GraphicsState* s) {
    return Number(s->clipXMin) + " " + Number(s->clipYMin) + " " + Number(s->clipXMax) + " " +
           Number(s->clipYMax);
  }
  // The callbacks above add their lines through here, so the limit holds for all of them. Once the
  // log is full, further lines are dropped without a mark, and it shows the start of the run only.
  void Log(std::string entry) {
    if (log.size() < maxEntries) log.push_back(std::move(entry));
  }
};

// A Stream value over bytes that the caller keeps alive while it is used.
inline void MakeContentStream(const std::string& bytes, document::PdfValue* out) {
  out->SetStream(
      new document::MemorySource(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr));
}

// Parses one object written in object syntax (no streams, no table).
inline void ParseObjectText(const std::string& text, document::PdfValue* out) {
  auto* source =
      new document::MemorySource(text.data(), 0, static_cast<int64_t>(text.size()), nullptr);
  document::ObjectParser parser(nullptr, new document::Tokenizer(nullptr, source), false);
  parser.ParseObject(out);
}

// Runs content as a whole page of 612 x 792 points at 72 dpi, rotation 0, no
// crop box, with resources (may be null), on device.
inline void RunContentOnPage(const std::string& content, RecordingDevice* device,
                             document::PdfDict* resources = nullptr,
                             content::AbortCheck abortCheck = nullptr, void* abortData = nullptr) {
  // At 72 dpi a point is one device unit, so lengths in the content keep their size on the device.
  document::PageBox box{0, 0, 612, 792};
  // Building the interpreter already makes calls on device; ContentLog leaves those out.
  content::ContentInterpreter interpreter(nullptr, device, 1, resources, 72, 72, box, nullptr, 0,
                                          abortCheck, abortData);
  document::PdfValue stream;
  // The stream points into content, which outlives it, as stream is a local of this call.
  MakeContentStream(content, &stream);
  // The interpreter is destroyed when this function returns, so any call it makes on the device at
  // its end is logged before the caller reads the log.
  interpreter.Run(stream, true);
}

}  // namespace morvenda::testing
