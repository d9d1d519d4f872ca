// The abstract drawing target of the engine: the interpreter, the page drawing
// and the annotations keep the graphics state and tell the device about every
// state change, path, glyph, image and transparency group through this
// interface.
#pragma once

#include <cstdint>

#include "engine/content/affine_matrix.h"
#include "engine/content/color.h"

namespace morvenda::document {
class ByteString;
class ByteStream;
class DocumentCatalog;
class PdfDict;
class PdfPage;
class PdfValue;
}  // namespace morvenda::document

namespace morvenda::content {

class ColorSpace;
class GraphicsState;
class ImageColorMap;
class PdfFunc;
class Shading;

// Polled by the interpreter during long pages; nonzero stops the drawing.
using AbortCheck = int (*)(void* data);

// Drawing target. Every operation that is not a pure query has a default
// body, so an implementation overrides only what it draws. The declaration
// order follows the engine's fixed order of the interface; nothing depends on it.
class OutputDevice {
 public:
  OutputDevice() = default;
  virtual ~OutputDevice();
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  // --- Queries ---
  virtual bool HasDownwardYAxis() = 0;
  virtual bool WantsGlyphCalls() = 0;
  virtual bool CanFillTilingPatterns() { return false; }
  virtual bool CanFillShadings() { return false; }
  virtual bool CanDrawFormsByReference() { return false; }
  virtual bool RunsType3GlyphProcedures() = 0;
  // False makes the interpreter skip image XObjects and pattern paints.
  virtual bool WantsNonTextContent() { return true; }

  // --- Page set-up ---
  // Stores the page's default matrix and its inverse.
  virtual void SetBaseMatrix(const double* matrix);
  // Asked before anything of a page is drawn; false skips the page.
  virtual bool AcceptPageSlice(document::PdfPage* page, double hResolution, double vResolution,
                               int rotation, bool useMediaBox, bool crop, int sliceX, int sliceY,
                               int sliceWidth, int sliceHeight, bool printing,
                               document::DocumentCatalog* catalog, AbortCheck abortCheck,
                               void* abortData);
  virtual void BeginPage(int pageNumber, GraphicsState* state);
  virtual void FinishPage();
  virtual void FlushOutput();

  // Through the inverse base matrix. Gives (0, 0) when the base matrix was
  // singular, rather than spreading infinities.
  virtual void DeviceToUser(double dx, double dy, double* ux, double* uy);
  // Through the base matrix, each result plus 0.5 and truncated toward zero.
  virtual void UserToDevice(double ux, double uy, int* dx, int* dy);

  // --- State ---
  virtual void PushState(GraphicsState* state);
  // Also called for a restore without a matching save.
  virtual void PopState(GraphicsState* state);
  // The eighteen Apply calls below, in their fixed order.
  virtual void ApplyAllState(GraphicsState* state);
  // matrix: the six numbers just concatenated.
  virtual void ApplyMatrixChange(GraphicsState* state, const double* matrix);
  virtual void ApplyLineDash(GraphicsState* state);
  virtual void ApplyFlatness(GraphicsState* state);
  virtual void ApplyLineJoin(GraphicsState* state);
  virtual void ApplyLineCap(GraphicsState* state);
  virtual void ApplyMiterLimit(GraphicsState* state);
  virtual void ApplyLineWidth(GraphicsState* state);
  virtual void ApplyStrokeAdjust(GraphicsState* state);
  virtual void ApplyFillColorSpace(GraphicsState* state);
  virtual void ApplyStrokeColorSpace(GraphicsState* state);
  virtual void ApplyFillColor(GraphicsState* state);
  virtual void ApplyStrokeColor(GraphicsState* state);
  virtual void ApplyBlendMode(GraphicsState* state);
  virtual void ApplyFillOpacity(GraphicsState* state);
  virtual void ApplyStrokeOpacity(GraphicsState* state);
  virtual void ApplyFillOverprint(GraphicsState* state);
  virtual void ApplyStrokeOverprint(GraphicsState* state);
  virtual void ApplyTransferFunctions(GraphicsState* state);
  virtual void ApplyFont(GraphicsState* state);
  virtual void ApplyTextMatrix(GraphicsState* state);
  virtual void ApplyCharSpacing(GraphicsState* state);
  virtual void ApplyTextRenderMode(GraphicsState* state);
  virtual void ApplyTextRise(GraphicsState* state);
  virtual void ApplyWordSpacing(GraphicsState* state);
  virtual void ApplyHorizontalScaling(GraphicsState* state);
  virtual void ApplyTextPosition(GraphicsState* state);
  virtual void ApplyTextShift(GraphicsState* state, double shift);

  // --- Paths ---
  virtual void StrokePath(GraphicsState* state);
  virtual void FillPath(GraphicsState* state);
  virtual void FillPathEvenOdd(GraphicsState* state);
  // matrix: pattern to user space; box: the pattern cell; tiles from
  // (firstColumn, firstRow) to (endColumn, endRow), ends exclusive.
  virtual void FillTilingPattern(GraphicsState* state, document::ByteStream* content, int paintType,
                                 document::PdfDict* resources, const double* matrix,
                                 const double* box, int firstColumn, int firstRow, int endColumn,
                                 int endRow, double xStep, double yStep);
  // True when the device painted the shading itself.
  virtual bool FillFunctionShading(GraphicsState* state, Shading* shading);
  virtual bool FillAxialShading(GraphicsState* state, Shading* shading);
  virtual bool FillRadialShading(GraphicsState* state, Shading* shading);
  virtual void ClipToPath(GraphicsState* state);
  virtual void ClipToPathEvenOdd(GraphicsState* state);
  virtual void ClipToStrokeOutline(GraphicsState* state);

  // --- Text ---
  virtual void BeginShowOperator(GraphicsState* state);
  virtual void EndShowOperator(GraphicsState* state);
  virtual void BeginCodeString(GraphicsState* state, const document::ByteString* codes);
  virtual void EndCodeString(GraphicsState* state);
  virtual void DrawGlyph(GraphicsState* state, double x, double y, double dx, double dy,
                         double originX, double originY, uint32_t code, int codeBytes,
                         const uint32_t* unicode, int unicodeLength);
  virtual void DrawCodeString(GraphicsState* state, const document::ByteString* codes);
  // True when the device already has the glyph and the procedure is skipped.
  virtual bool BeginType3Glyph(GraphicsState* state, double x, double y, double dx, double dy,
                               uint32_t code, const uint32_t* unicode, int unicodeLength);
  virtual void EndType3Glyph(GraphicsState* state);
  virtual void CloseTextObject(GraphicsState* state);
  // Text in a pattern colour is drawn as a glyph clip that the pattern then
  // fills. A device that gathers clipping glyphs into a clip of its own says
  // so here, and whether glyphs are gathered that CloseTextObject has not
  // applied yet.
  virtual bool GathersTextClips() { return false; }
  virtual bool HasPendingTextClip() { return false; }

  // --- Images ---
  // The defaults draw nothing; inline data is consumed (see SkipInlineImageData).
  virtual void PaintStencilMask(GraphicsState* state, const document::PdfValue* reference,
                                document::ByteStream* stream, int width, int height, bool invert,
                                bool inlineImage);
  // Narrows the drawing to the stencil's painting samples, for a stencil
  // painted with a pattern: the caller saved the state around this call and
  // paints the pattern over the image's square next. False, with the
  // stream untouched, when the device cannot (the default); the caller then
  // paints the stencil with PaintStencilMask.
  virtual bool ClipToStencilMask(GraphicsState* state, document::ByteStream* stream, int width,
                                 int height, bool invert, bool inlineImage);
  virtual void PaintImage(GraphicsState* state, const document::PdfValue* reference,
                          document::ByteStream* stream, int width, int height,
                          ImageColorMap* colorMap, const int* colorKeyRanges, bool inlineImage);
  virtual void PaintImageWithMask(GraphicsState* state, const document::PdfValue* reference,
                                  document::ByteStream* stream, int width, int height,
                                  ImageColorMap* colorMap, document::ByteStream* maskStream,
                                  int maskWidth, int maskHeight, bool maskInvert);
  virtual void PaintImageWithSoftMask(GraphicsState* state, const document::PdfValue* reference,
                                      document::ByteStream* stream, int width, int height,
                                      ImageColorMap* colorMap, document::ByteStream* maskStream,
                                      int maskWidth, int maskHeight, ImageColorMap* maskColorMap);

  // --- Type 3 glyphs, forms, PostScript ---
  virtual void SetType3GlyphWidth(GraphicsState* state, double wx, double wy);
  virtual void SetType3GlyphBox(GraphicsState* state, double wx, double wy, double llx, double lly,
                                double urx, double ury);
  virtual void DrawFormByReference(int objectNumber, int generation);
  virtual void HandlePostScriptXObject(const document::PdfValue* stream,
                                       const document::PdfValue* level1Stream);

  // --- Transparency ---
  // box: x1, y1, x2, y2 in the current user space.
  virtual void BeginGroup(GraphicsState* state, const double* box, ColorSpace* blendingSpace,
                          bool isolated, bool knockout, bool forSoftMask);
  virtual void EndGroup(GraphicsState* state);
  virtual void CompositeGroup(GraphicsState* state, const double* box);
  // transfer is only valid during the call: the caller deletes it right after.
  virtual void InstallSoftMask(GraphicsState* state, const double* box, bool alpha,
                               PdfFunc* transfer, const ComponentColor& backdrop);
  virtual void RemoveSoftMask(GraphicsState* state);

  virtual void ReservedHook(void* first, void* second);
  virtual bool QueryVectorAntialiasing() { return false; }
  virtual void SwitchVectorAntialiasing(bool enable);

  const AffineMatrix& BaseMatrix() const { return baseMatrix_; }
  // False when the last base matrix had no inverse.
  bool BaseMatrixInvertible() const { return baseInvertible_; }

  // Reads and drops the bytes of an inline image that is not drawn, so that
  // the interpreter finds the end-of-image keyword right after them: height
  // rows of (width * components * bits + 7) / 8 bytes. The size is computed
  // in 64 bits and capped (kMaxSkippedInlineBytes): a damaged size must not
  // read a whole file. Returns the number of bytes read.
  static int64_t SkipInlineImageData(document::ByteStream* stream, int width, int height,
                                     int components, int bitsPerComponent);
  // Inline data is small by nature; this bounds a damaged image's skip.
  static constexpr int64_t kMaxSkippedInlineBytes = int64_t{1} << 28;

  // The text switch: 0 leaves text out of the page (a device that draws
  // glyphs sets it to 1). The base never reads it.
  int drawText = 0;

 private:
  AffineMatrix baseMatrix_;
  AffineMatrix inverseBaseMatrix_;
  bool baseInvertible_ = true;
};

}  // namespace morvenda::content
