// The content-stream interpreter: reads the operators of a page (and of the
// forms, patterns, glyphs and appearances drawn on it), keeps the graphics
// state and drives an output device.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/affine_matrix.h"
#include "engine/content/output_device.h"
#include "engine/document/pdf_page.h"
#include "engine/document/value.h"

namespace morvenda::document {
class ObjectParser;
class PdfDict;
class XrefTable;
}  // namespace morvenda::document

namespace morvenda::content {

class GraphicsState;
class Pattern;
class TilingPattern;
class Shading;
class FunctionShading;
class AxialShading;
class RadialShading;
class TriangleMeshShading;
class PatchMeshShading;
struct MeshVertex;
struct MeshPatch;
class FontResourceDict;
class PdfFont;
class SimpleFont;
struct AnnotationBorder;

// The clip that W or W* asked for; it takes effect when the path ends.
enum class PendingClip : int32_t { None = 0, NonZero = 1, EvenOdd = 2 };

// What an operand position of an operator accepts.
enum class OperandKind : int32_t {
  Boolean = 0,
  Integer = 1,
  Number = 2,  // integer or real
  String = 3,
  Name = 4,
  Array = 5,
  DictionaryOrName = 6,
  NumberOrName = 7,
  None = 8,  // placeholder of operators without operands
};

// One level of resources (the page's, a form's, a pattern's), chained to the
// enclosing level; lookups walk outward from the innermost one.
class ResourceScope {
 public:
  // resources may be null: the scope then knows nothing.
  ResourceScope(document::XrefTable* xref, document::PdfDict* resources, ResourceScope* parent);
  ~ResourceScope();
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

  ResourceScope* Parent() const { return parent_; }

  // errorPosition is where a failed lookup's report points.
  PdfFont* FindFont(const char* name, int64_t errorPosition) const;
  bool FindXObject(const char* name, document::PdfValue* out, int64_t errorPosition) const;
  // As stored: an indirect reference stays one.
  bool FindXObjectReference(const char* name, document::PdfValue* out, int64_t errorPosition) const;
  // Null in out when absent; not an error (the name may be a family name).
  void FindColorSpace(const char* name, document::PdfValue* out) const;
  // A new pattern from the first scope that has one under name; null when
  // it cannot be built, or (reported) when no scope has the name.
  std::unique_ptr<Pattern> FindPattern(const char* name, int64_t errorPosition) const;
  bool FindGraphicsStateDict(const char* name, document::PdfValue* out,
                             int64_t errorPosition) const;
  // The shading under name, built anew (shading_fills.cpp); null, reported,
  // when no scope has it or it is malformed.
  std::unique_ptr<Shading> FindShading(const char* name, int64_t errorPosition) const;

 private:
  enum Category { kFont, kXObject, kColorSpace, kPattern, kShading, kExtGState, kCategoryCount };
  // The first scope whose category is a dictionary holding name; raw keeps
  // references unresolved. False when no scope has it.
  bool Find(Category category, const char* name, bool raw, document::PdfValue* out) const;

  document::PdfValue entries_[kCategoryCount];
  // Built on the first font look-up: forms and glyphs that show no text
  // never pay for reading their fonts' programs.
  mutable std::unique_ptr<FontResourceDict> fonts_;
  document::XrefTable* xref_;
  document::ObjectRef fontDictRef_{-1, 0};  // number -1: the Font dictionary is direct
  ResourceScope* parent_;                   // owned by the interpreter's chain
};

// Executes content streams on one output device. One interpreter serves one
// page (or one appearance); nested runs share its state.
class ContentInterpreter {
 public:
  static constexpr int kMaxOperands = 33;
  static constexpr int kOperatorCount = 73;
  // Operators executed between two FlushOutput calls of a long run.
  static constexpr int kFlushInterval = 20000;
  // Operators between two polls of the abort callback.
  static constexpr int kAbortPollInterval = 10;
  // Forms, patterns, Type 3 glyphs, soft masks and appearances all run
  // nested; one limit covers them all, so that no chain of them can recurse
  // without end or stack up unbounded group bitmaps. Forms nested 21 deep
  // run; the 22nd level is not run.
  static constexpr int kMaxNestedRuns = 21;
  // Nested runs one interpreter starts in all. Depth alone does not bound the
  // work: forms that each draw the next one three times stay within the depth
  // limit and still make billions of runs.
  static constexpr int64_t kMaxNestedRunsInAll = 200000;
  // Saves nested deeper than this are reported and ignored together with
  // their restores: each save copies the whole state, so a stream of nothing
  // but q operators would otherwise grow memory without bound.
  static constexpr int kMaxSaveDepth = 2000;
  // Type 3 glyph procedures nested deeper than this (a glyph that shows text
  // in its own font) are reported and not run.
  static constexpr int kMaxType3Nesting = 4;

  // cropBox may be null. The device and xref are not owned.
  ContentInterpreter(document::XrefTable* xref, OutputDevice* device, int pageNumber,
                     document::PdfDict* resources, double hResolution, double vResolution,
                     const document::PageBox& pageBox, const document::PageBox* cropBox,
                     int rotation, AbortCheck abortCheck, void* abortData);
  ~ContentInterpreter();
  ContentInterpreter(const ContentInterpreter&) = delete;
  ContentInterpreter& operator=(const ContentInterpreter&) = delete;

  // Runs a stream, or an array of streams read as one.
  void Run(const document::PdfValue& content, bool topLevel);
  // Runs a stream nested inside the current run (forms, patterns, glyph
  // procedures, soft masks, appearances). identity names the stream's object
  // ({0, 0} when it is direct). Refused, with a report, beyond the nesting
  // limit or when the same stream is already running (a form that draws
  // itself). The outer run's parser is kept and put back.
  bool RunNested(const document::PdfValue& content, document::ObjectRef identity);
  int NestingDepth() const { return static_cast<int>(runStack_.size()); }

  void PushGraphicsState();
  void PopGraphicsState();
  void EnterResourceScope(document::PdfDict* resources);
  void LeaveResourceScope();

  // Where error reports point: the read position of the stream being run, or -1.
  int64_t CurrentStreamPosition() const;

  // --- XObjects and images (xobject_operators.cpp, inline_image.cpp) ---
  // Draws an image XObject or inline image through the device. reference is
  // the resource entry as stored (null for inline images). Answers the size
  // in bytes of the image's data as stored (before any 16-bit reduction), or
  // -1 when its parameters are invalid and nothing was drawn.
  int64_t DrawImageXObject(const document::PdfValue* reference, document::ByteStream* stream,
                           bool inlineImage);
  // Reads a form's dictionary and runs it. identity names the form's object
  // ({0, 0} when unknown); with it a form that draws itself is recognised
  // even when each look-up gives a new stream object.
  // A form's box, its matrix (the identity when absent, or malformed with a
  // report) and its Resources value. False, reported with what names the
  // form, when the box is missing; a FormType other than 1 is reported.
  struct FormGeometry {
    double box[4];
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    document::PdfValue resources;
  };
  static bool ReadFormGeometry(document::PdfDict* dict, int64_t position, const char* what,
                               FormGeometry* out);
  void DrawFormXObject(const document::PdfValue& form, document::ObjectRef identity);
  // Runs a form's content in its own space, clipped to box (x1, y1, x2, y2)
  // and, for a transparency group or soft mask, inside a device group.
  // matrix holds six numbers; resources, blendingSpace, transfer and backdrop
  // may be null. False, with a report and nothing drawn, when the nesting
  // limit or a running copy of the same form refuses the run.
  bool RunForm(const document::PdfValue& form, document::PdfDict* resources, const double* matrix,
               const double* box, bool transparencyGroup, bool softMask, ColorSpace* blendingSpace,
               bool isolated, bool knockout, bool alpha, PdfFunc* transfer,
               const ComponentColor* backdrop, document::ObjectRef identity = {});
  // Reads an inline image's dictionary (after BI) and builds its data stream:
  // the decode filters over the content stream from the first data byte.
  // Null at the end of the content.
  document::ByteStream* ReadInlineImage();

  // Annotations (annotation_appearance.cpp).
  // Draws an annotation's appearance onto its rectangle (x1, y1)-(x2, y2) in
  // default user space: a form appearance is scaled so that its box, under
  // its matrix, fills the rectangle exactly; then the border, when one is
  // given with a width above 0. identity names the appearance's object
  // ({0, 0} for a composed one), so that an appearance that draws itself
  // ends with a report. The border's colour, width and dash stay in the state.
  void DrawAnnotationAppearance(const document::PdfValue& appearance,
                                const AnnotationBorder* border, double x1, double y1, double x2,
                                double y2, document::ObjectRef identity = {});

  GraphicsState* State() const { return state_; }
  OutputDevice* Device() const { return device_; }
  ResourceScope* Resources() const { return scope_; }
  const AffineMatrix& BaseMatrix() const { return baseMatrix_; }
  PendingClip PendingClipRule() const { return pendingClip_; }
  int CompatibilityDepth() const { return compatibilityDepth_; }
  bool TextStateChanged() const { return textStateChanged_; }

  // Operator table look-up: the entry index, or -1 for an unknown keyword.
  static int LookUpOperator(const char* name);
  static const char* OperatorName(int index);
  static bool OperandMatches(const document::PdfValue& operand, OperandKind kind);

 private:
  using Handler = void (ContentInterpreter::*)(document::PdfValue* operands, int count);
  struct OperatorEntry {
    char name[4];
    int operandCount;  // n: exactly n; -n: at most n
    OperandKind kinds[kMaxOperands];
    Handler handler;
  };
  struct RunningStream {
    document::ObjectRef ref;
    const void* stream;
  };
  static const OperatorEntry* BuildOperatorTable();
  static const OperatorEntry* Table();

  void ExecuteLoop();
  void DispatchOperator(const document::PdfValue& keyword, document::PdfValue* operands, int count);
  void TraceOperator(const document::PdfValue& keyword, const document::PdfValue* operands,
                     int count) const;
  // Polls the abort callback when it is due; true means stop.
  bool AbortRequested();

  // --- graphics state and colour (state_operators.cpp) ---
  void ExecuteSaveGraphicsState(document::PdfValue* operands, int count);
  void ExecuteRestoreGraphicsState(document::PdfValue* operands, int count);
  void ExecuteConcatenateMatrix(document::PdfValue* operands, int count);
  void ExecuteLineDashPattern(document::PdfValue* operands, int count);
  void ExecuteFlatnessTolerance(document::PdfValue* operands, int count);
  void ExecuteLineJoinStyle(document::PdfValue* operands, int count);
  void ExecuteLineCapStyle(document::PdfValue* operands, int count);
  void ExecuteMiterLimit(document::PdfValue* operands, int count);
  void ExecuteLineWidth(document::PdfValue* operands, int count);
  void ExecuteExtendedGraphicsState(document::PdfValue* operands, int count);
  void ExecuteFillGray(document::PdfValue* operands, int count);
  void ExecuteStrokeGray(document::PdfValue* operands, int count);
  void ExecuteFillRgb(document::PdfValue* operands, int count);
  void ExecuteStrokeRgb(document::PdfValue* operands, int count);
  void ExecuteFillCmyk(document::PdfValue* operands, int count);
  void ExecuteStrokeCmyk(document::PdfValue* operands, int count);
  void ExecuteFillColorSpace(document::PdfValue* operands, int count);
  void ExecuteStrokeColorSpace(document::PdfValue* operands, int count);
  void ExecuteFillColor(document::PdfValue* operands, int count);
  void ExecuteStrokeColor(document::PdfValue* operands, int count);
  void ExecuteFillColorOrPattern(document::PdfValue* operands, int count);
  void ExecuteStrokeColorOrPattern(document::PdfValue* operands, int count);
  // The shared bodies of the fill and stroke twins.
  void SetDeviceColor(bool stroke, int components, const document::PdfValue* operands);
  void SetColorSpace(bool stroke, const document::PdfValue& name);
  void SetColor(bool stroke, const document::PdfValue* operands, int count);
  void SetColorOrPattern(bool stroke, const document::PdfValue* operands, int count);
  void ApplyColorSpaceChange(bool stroke);
  void ApplyColorChange(bool stroke);
  void ReadTransferFunctions(const document::PdfValue& value);
  void ReadSoftMask(const document::PdfValue& value);

  // --- paths (path_operators.cpp) ---
  void ExecuteBeginSubpath(document::PdfValue* operands, int count);
  void ExecuteAppendLine(document::PdfValue* operands, int count);
  void ExecuteAppendCurve(document::PdfValue* operands, int count);
  void ExecuteAppendCurveFromCurrent(document::PdfValue* operands, int count);
  void ExecuteAppendCurveToEnd(document::PdfValue* operands, int count);
  void ExecuteAppendRectangle(document::PdfValue* operands, int count);
  void ExecuteCloseSubpath(document::PdfValue* operands, int count);
  void ExecuteStrokePath(document::PdfValue* operands, int count);
  void ExecuteCloseAndStroke(document::PdfValue* operands, int count);
  void ExecuteFillNonZero(document::PdfValue* operands, int count);
  void ExecuteFillEvenOdd(document::PdfValue* operands, int count);
  void ExecuteFillNonZeroAndStroke(document::PdfValue* operands, int count);
  void ExecuteFillEvenOddAndStroke(document::PdfValue* operands, int count);
  void ExecuteCloseFillNonZeroAndStroke(document::PdfValue* operands, int count);
  void ExecuteCloseFillEvenOddAndStroke(document::PdfValue* operands, int count);
  void ExecuteEndPathNoPaint(document::PdfValue* operands, int count);
  void ExecuteClipNonZero(document::PdfValue* operands, int count);
  void ExecuteClipEvenOdd(document::PdfValue* operands, int count);
  void ExecutePaintShading(document::PdfValue* operands, int count);
  // A segment needs a path to extend; false (reported) on an empty one.
  bool PathCanExtend(const char* op);
  void PaintPath(bool close, bool fill, bool evenOdd, bool stroke);
  void FinishPath();
  void FillWithPattern(bool evenOdd);
  void StrokeWithPattern();
  // Pattern fills (pattern_fills.cpp).
  // Tiling and shading patterns by their type; other kinds are reported.
  void PaintWithPattern(const Pattern* pattern, bool stroke, bool evenOdd);
  // A stencil mask in a pattern colour: the pattern through the stencil's
  // painting samples. False when the fill is no pattern or the device cannot
  // clip to a stencil; nothing was read then.
  bool PaintStencilWithPattern(document::ByteStream* stream, int width, int height, bool invert,
                               bool inlineImage);
  // Paints the cells of a tiling pattern over the current path (its stroke
  // outline when stroke is set), each cell as a nested run of the pattern's
  // content.
  void PaintTilingPattern(const TilingPattern* pattern, bool stroke, bool evenOdd);
  // Tiles between two polls of the abort callback.
  static constexpr int kTilesPerAbortPoll = 64;
  // The current path's rectangle (x1, y1)-(x2, y2), closed, with the current
  // point following; used by the crop clip and the pattern boxes.
  void BuildRectanglePath(double x1, double y1, double x2, double y2);

  // --- XObjects and inline images (xobject_operators.cpp, inline_image.cpp) ---
  void ExecutePaintXObject(document::PdfValue* operands, int count);
  void ExecuteBeginInlineImage(document::PdfValue* operands, int count);
  void ExecuteStrayImageData(document::PdfValue* operands, int count);
  void ExecuteStrayEndImage(document::PdfValue* operands, int count);
  // The checks of RunNested made ahead, so that a refused form opens no
  // group and installs no (empty) soft mask.
  bool NestedRunAllowed(const document::PdfValue& content, document::ObjectRef identity) const;

  // --- text (text_operators.cpp) ---
  void ExecuteBeginText(document::PdfValue* operands, int count);
  void ExecuteEndText(document::PdfValue* operands, int count);
  void ExecuteCharSpacing(document::PdfValue* operands, int count);
  void ExecuteWordSpacing(document::PdfValue* operands, int count);
  void ExecuteHorizontalScaling(document::PdfValue* operands, int count);
  void ExecuteTextLeading(document::PdfValue* operands, int count);
  void ExecuteFontAndSize(document::PdfValue* operands, int count);
  void ExecuteTextRenderMode(document::PdfValue* operands, int count);
  void ExecuteTextRise(document::PdfValue* operands, int count);
  void ExecuteMoveTextPosition(document::PdfValue* operands, int count);
  void ExecuteMoveTextPositionSetLeading(document::PdfValue* operands, int count);
  void ExecuteSetTextMatrix(document::PdfValue* operands, int count);
  void ExecuteNextTextLine(document::PdfValue* operands, int count);
  void ExecuteShowString(document::PdfValue* operands, int count);
  void ExecuteNextLineShowString(document::PdfValue* operands, int count);
  void ExecuteSpacingNextLineShowString(document::PdfValue* operands, int count);
  void ExecuteShowStringArray(document::PdfValue* operands, int count);
  // The current point from the line start under the text matrix.
  void UpdateTextPosition();
  void MoveToNextLine();
  // The common start of the showing operators: false (reported) without a font.
  bool HasFontToShow(const char* op);
  // ApplyFont when the text state changed, then BeginShowOperator.
  void BeginShowing();
  void ShowCodeString(const document::ByteString* codes);
  // The glyphs of codes as a clip that the fill pattern paints through, for
  // text filled in a pattern colour (render modes 0 and 2).
  void ShowWithFillPattern(const document::ByteString* codes);
  void ShowCodes(const document::ByteString* codes);
  void ShowGlyphByGlyph(const document::ByteString* codes);
  void ShowWholeString(const document::ByteString* codes);
  void ShowType3String(SimpleFont* font, const document::ByteString* codes);
  void RunType3Glyph(SimpleFont* font, int code);

  // --- operators that never draw: Type 3 glyph metrics, compatibility sections
  // and marked content (non_drawing_operators.cpp) ---
  void ExecuteType3GlyphWidth(document::PdfValue* operands, int count);
  void ExecuteType3GlyphWidthAndBox(document::PdfValue* operands, int count);
  void ExecuteBeginCompatibility(document::PdfValue* operands, int count);
  void ExecuteEndCompatibility(document::PdfValue* operands, int count);
  void ExecuteBeginMarkedContent(document::PdfValue* operands, int count);
  void ExecuteMarkedContentPoint(document::PdfValue* operands, int count);
  void ExecuteIgnoredOperator(document::PdfValue* operands, int count);

  // Shading fills (shading_fills.cpp).
 public:
  // Paints a shading pattern over the current path, or over its stroke
  // outline when stroke is set: clips to it (and to the shading's BBox),
  // paints the Background, then the shading in pattern space, whose matrix
  // patternMatrix (six numbers) maps onto the base matrix. State, clip and
  // path are as before afterwards.
  void PaintShadingPattern(Shading* shading, const double* patternMatrix, bool stroke,
                           bool evenOdd);
  // Fills one shading paint may make: past it, regions are no longer
  // subdivided, so that a huge or damaged mesh still ends in bounded time.
  static constexpr int64_t kShadingFillBudget = 1 << 20;
  // Fills all shading paints of one interpreter may make; past it further
  // shadings are not painted, so that a stream of many sh operators (or a
  // form drawing one many times) cannot multiply the work. Real pages use
  // up to about 10^5, so there is room for five times that; a page-wide
  // fill costs about 40 us at 100 dpi, so 20000 radial sh on one page ran for
  // minutes with 2^23 and take some 20 s with this budget.
  static constexpr int64_t kShadingPageFillBudget = 1 << 19;
  // Changes both budgets for what follows (fuzzers and tests keep them small).
  void SetShadingFillBudget(int64_t perPaint, int64_t perInterpreter) {
    shadingFillBudget_ = perPaint;
    shadingPageFillsLeft_ = perInterpreter;
  }

 private:
  // Paints the shading in the current user space with vector anti-aliasing
  // off; the caller has clipped and set the fill colour space.
  void PaintShading(Shading* shading);
  void PaintFunctionShading(FunctionShading* shading);
  void SubdivideFunctionShading(const FunctionShading* shading, double x0, double y0, double x1,
                                double y1, const ComponentColor* corners, int depth);
  void PaintAxialShading(AxialShading* shading);
  void PaintRadialShading(RadialShading* shading);
  void PaintTriangleMeshShading(TriangleMeshShading* shading);
  void SubdivideTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
                         int componentCount, int depth);
  void PaintPatchMeshShading(PatchMeshShading* shading);
  void SubdividePatch(const MeshPatch& patch, int componentCount, int depth);
  // Fills the current path in color and clears it.
  void FillShadingRegion(const ComponentColor& color);
  int64_t shadingFillBudget_ = kShadingFillBudget;
  int64_t shadingPageFillsLeft_ = kShadingPageFillBudget;
  bool shadingPageBudgetReported_ = false;
  int64_t shadingFillsLeft_ = 0;

  document::XrefTable* xref_;
  OutputDevice* device_;
  bool trace_ = false;
  ResourceScope* scope_ = nullptr;  // innermost; the chain is owned
  int operatorCount_ = 0;
  int lastPoll_ = 0;
  GraphicsState* state_ = nullptr;  // owned, with its saved chain
  int saveDepth_ = 0;                // records on the saved chain
  int ignoredSaves_ = 0;             // saves beyond kMaxSaveDepth, awaiting their restores
  // Saves made before the innermost nested run (form, glyph procedure)
  // began: its restores stop there, so that a stream with more Q than q
  // cannot undo the state of the stream that drew it.
  int runSaveFloor_ = 0;
  int runIgnoredFloor_ = 0;
  bool textStateChanged_ = false;
  int type3Depth_ = 0;  // Type 3 glyph procedures running inside each other
  PendingClip pendingClip_ = PendingClip::None;
  int compatibilityDepth_ = 0;
  AffineMatrix baseMatrix_;
  document::ObjectParser* parser_ = nullptr;  // of the run in progress
  std::vector<RunningStream> runStack_;
  int64_t nestedRunsStarted_ = 0;
  AbortCheck abortCheck_;
  void* abortData_;
};

}  // namespace morvenda::content
