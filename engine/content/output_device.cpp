/*
 * Gives a drawing target its neutral behaviour, so that a derived device can override just the
 * calls it cares about. Most bodies are empty, and the boolean ones answer with the value that
 * lets the caller go on by its ordinary route. The bodies that do work share the base matrix and
 * its inverse, which SetBaseMatrix must fill before the coordinate conversions mean anything.
 * ApplyAllState fans out to the single state hooks, and the masked image calls fall back to
 * PaintImage. Undrawn inline images are still read through SkipInlineImageData, which keeps the
 * content stream in step for the interpreter.
 */
#include "engine/content/output_device.h"

#include <algorithm>

#include "engine/content/image_color_map.h"
#include "engine/content/number_conversion.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

OutputDevice::~OutputDevice() = default;

// Sets three fields that belong together: the matrix, its inverse and the flag saying whether that
// inverse is real. The six numbers are copied, so the caller's array need not outlive the call.
void OutputDevice::SetBaseMatrix(const double* matrix) {
  baseMatrix_ = AffineMatrix{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
  // A singular page matrix (a zero resolution, say) keeps no inverse at all
  // rather than one full of infinities.
  baseInvertible_ = baseMatrix_.Invert(&inverseBaseMatrix_);
  // Overwriting the inverse also makes sure that none from an earlier matrix survives a failed
  // inversion.
  if (!baseInvertible_) inverseBaseMatrix_ = AffineMatrix{0, 0, 0, 0, 0, 0};
}

// Accepting by default lets the ordinary drawing go ahead for a device that has no slice handling
// of its own.
bool OutputDevice::AcceptPageSlice(document::PdfPage*, double, double, int, bool, bool, int, int,
                                   int, int, bool, document::DocumentCatalog*, AbortCheck, void*) {
  return true;
}

void OutputDevice::BeginPage(int, GraphicsState*) {}
void OutputDevice::FinishPage() {}
void OutputDevice::FlushOutput() {}

// With a base matrix that scales by 2 and shifts by 10, device x 30 comes back as user x 10.
// Callers that must tell a real (0, 0) from the singular case have to ask BaseMatrixInvertible.
void OutputDevice::DeviceToUser(double dx, double dy, double* ux, double* uy) {
  inverseBaseMatrix_.Apply(dx, dy, ux, uy);
}

// A transformed 10.4 becomes 10.9 and gives 10, while 10.6 becomes 11.1 and gives 11. Below zero
// the truncation goes upward, so -1.7 becomes -1.2 and gives -1. ClampToInt32 keeps huge results
// at the int32 limits and turns NaN into 0.
void OutputDevice::UserToDevice(double ux, double uy, int* dx, int* dy) {
  double x, y;
  baseMatrix_.Apply(ux, uy, &x, &y);
  *dx = ClampToInt32(x + 0.5);
  *dy = ClampToInt32(y + 0.5);
}

// The base matrix is not part of the saved state: a save and restore pair leaves it as it was.
void OutputDevice::PushState(GraphicsState*) {}
void OutputDevice::PopState(GraphicsState*) {}

// The calls are virtual, so an override of a single hook is reached from here too. Each colour
// space goes out before the colour that is expressed in it. The matrix change and the text matrix,
// spacing, position, rise and render mode hooks are not among the calls, so a device that needs
// those must fetch them from the state itself.
void OutputDevice::ApplyAllState(GraphicsState* state) {
  ApplyLineDash(state);
  ApplyFlatness(state);
  ApplyLineJoin(state);
  ApplyLineCap(state);
  ApplyMiterLimit(state);
  ApplyLineWidth(state);
  ApplyStrokeAdjust(state);
  ApplyFillColorSpace(state);
  ApplyFillColor(state);
  ApplyStrokeColorSpace(state);
  ApplyStrokeColor(state);
  ApplyBlendMode(state);
  ApplyFillOpacity(state);
  ApplyStrokeOpacity(state);
  ApplyFillOverprint(state);
  ApplyStrokeOverprint(state);
  ApplyTransferFunctions(state);
  ApplyFont(state);
}

void OutputDevice::ApplyMatrixChange(GraphicsState*, const double*) {}
void OutputDevice::ApplyLineDash(GraphicsState*) {}
void OutputDevice::ApplyFlatness(GraphicsState*) {}
void OutputDevice::ApplyLineJoin(GraphicsState*) {}
void OutputDevice::ApplyLineCap(GraphicsState*) {}
void OutputDevice::ApplyMiterLimit(GraphicsState*) {}
void OutputDevice::ApplyLineWidth(GraphicsState*) {}
void OutputDevice::ApplyStrokeAdjust(GraphicsState*) {}
void OutputDevice::ApplyFillColorSpace(GraphicsState*) {}
void OutputDevice::ApplyStrokeColorSpace(GraphicsState*) {}
void OutputDevice::ApplyFillColor(GraphicsState*) {}
void OutputDevice::ApplyStrokeColor(GraphicsState*) {}
void OutputDevice::ApplyBlendMode(GraphicsState*) {}
void OutputDevice::ApplyFillOpacity(GraphicsState*) {}
void OutputDevice::ApplyStrokeOpacity(GraphicsState*) {}
void OutputDevice::ApplyFillOverprint(GraphicsState*) {}
void OutputDevice::ApplyStrokeOverprint(GraphicsState*) {}
void OutputDevice::ApplyTransferFunctions(GraphicsState*) {}
void OutputDevice::ApplyFont(GraphicsState*) {}
void OutputDevice::ApplyTextMatrix(GraphicsState*) {}
void OutputDevice::ApplyCharSpacing(GraphicsState*) {}
void OutputDevice::ApplyTextRenderMode(GraphicsState*) {}
void OutputDevice::ApplyTextRise(GraphicsState*) {}
void OutputDevice::ApplyWordSpacing(GraphicsState*) {}
void OutputDevice::ApplyHorizontalScaling(GraphicsState*) {}
void OutputDevice::ApplyTextPosition(GraphicsState*) {}
void OutputDevice::ApplyTextShift(GraphicsState*, double) {}

void OutputDevice::StrokePath(GraphicsState*) {}
void OutputDevice::FillPath(GraphicsState*) {}
void OutputDevice::FillPathEvenOdd(GraphicsState*) {}
void OutputDevice::FillTilingPattern(GraphicsState*, document::ByteStream*, int, document::PdfDict*,
                                     const double*, const double*, int, int, int, int, double,
                                     double) {}
// False reports that nothing was painted, which leaves the shading to the caller. An override that
// returns true must have painted it completely.
bool OutputDevice::FillFunctionShading(GraphicsState*, Shading*) { return false; }
bool OutputDevice::FillAxialShading(GraphicsState*, Shading*) { return false; }
bool OutputDevice::FillRadialShading(GraphicsState*, Shading*) { return false; }
void OutputDevice::ClipToPath(GraphicsState*) {}
void OutputDevice::ClipToPathEvenOdd(GraphicsState*) {}
void OutputDevice::ClipToStrokeOutline(GraphicsState*) {}

void OutputDevice::BeginShowOperator(GraphicsState*) {}
void OutputDevice::EndShowOperator(GraphicsState*) {}
void OutputDevice::BeginCodeString(GraphicsState*, const document::ByteString*) {}
void OutputDevice::EndCodeString(GraphicsState*) {}
void OutputDevice::DrawGlyph(GraphicsState*, double, double, double, double, double, double,
                             uint32_t, int, const uint32_t*, int) {}
void OutputDevice::DrawCodeString(GraphicsState*, const document::ByteString*) {}
// Returning false makes the caller run the glyph's procedure, since the base keeps no glyphs it
// could reuse.
bool OutputDevice::BeginType3Glyph(GraphicsState*, double, double, double, double, uint32_t,
                                   const uint32_t*, int) {
  return false;
}
void OutputDevice::EndType3Glyph(GraphicsState*) {}
void OutputDevice::CloseTextObject(GraphicsState*) {}

// The size is worked out first and the bytes are read afterwards. A size with a zero or negative
// part returns 0 before the stream is touched, so it is neither rewound nor stopped in that case.
int64_t OutputDevice::SkipInlineImageData(document::ByteStream* stream, int width, int height,
                                          int components, int bitsPerComponent) {
  if (width <= 0 || height <= 0 || components <= 0 || bitsPerComponent <= 0) return 0;
  // Each factor fits in 31 bits; the row in 64 bits cannot overflow for
  // components <= 32 and bits <= 16, which the caller's limits keep.
  int64_t rowBits = int64_t{width} * std::min(components, 32) * std::min(bitsPerComponent, 16);
  // Rows start on byte boundaries, so a partial byte is rounded up: 10 pixels of 3 components at 1
  // bit are 30 bits, and (30 + 7) / 8 gives 4 bytes. Five such rows make 20 bytes.
  int64_t rowBytes = (rowBits + 7) / 8;
  int64_t total = 0;
  // Dividing the cap avoids the product, which could overflow even 64 bits: a row can reach about
  // 2^37 bytes and the height about 2^31. For a height of 1000 the quotient is 268435, so rows of
  // that many bytes still pass and rows of 268436 are capped.
  if (rowBytes > kMaxSkippedInlineBytes / height) {
    document::ReportError(stream->Tell(), "inline image of %d x %d is too large to skip", width,
                          height);
    // The skip still goes ahead after the report, up to the cap.
    total = kMaxSkippedInlineBytes;
  } else {
    total = rowBytes * height;
  }
  // The stream has to be rewound before the first ReadByte, and StopReading ends the pass on both
  // ways out of the loop.
  stream->Rewind();
  // A negative ReadByte ends the loop early, so a truncated image returns fewer bytes than the
  // computed total.
  int64_t read = 0;
  while (read < total && stream->ReadByte() >= 0) ++read;
  stream->StopReading();
  return read;
}

// The stream must stay unread here, because after false the caller hands it to PaintStencilMask.
bool OutputDevice::ClipToStencilMask(GraphicsState*, document::ByteStream*, int, int, bool, bool) {
  return false;
}

void OutputDevice::PaintStencilMask(GraphicsState*, const document::PdfValue*,
                                    document::ByteStream* stream, int width, int height, bool,
                                    bool inlineImage) {
  // A stencil has one component of one bit, so a row of 10 samples takes 2 bytes. Image data that
  // is not inline lies outside the content stream and needs no skipping.
  if (inlineImage) SkipInlineImageData(stream, width, height, 1, 1);
}

void OutputDevice::PaintImage(GraphicsState*, const document::PdfValue*,
                              document::ByteStream* stream, int width, int height,
                              ImageColorMap* colorMap, const int*, bool inlineImage) {
  // Without a colour map the component count and bit depth are unknown, so no size can be computed
  // and nothing is read.
  if (inlineImage && colorMap != nullptr) {
    SkipInlineImageData(stream, width, height, colorMap->ComponentCount(),
                        colorMap->BitsPerComponent());
  }
}

// Drops the mask and paints the plain image, so a device that overrides just PaintImage still
// shows the picture, unmasked. The mask stream is not read, and no colour key ranges are passed.
void OutputDevice::PaintImageWithMask(GraphicsState* state, const document::PdfValue* reference,
                                      document::ByteStream* stream, int width, int height,
                                      ImageColorMap* colorMap, document::ByteStream*, int, int,
                                      bool) {
  PaintImage(state, reference, stream, width, height, colorMap, nullptr, false);
}

// Same fallback as for the hard mask: the image appears fully opaque as far as its soft mask is
// concerned.
void OutputDevice::PaintImageWithSoftMask(GraphicsState* state, const document::PdfValue* reference,
                                          document::ByteStream* stream, int width, int height,
                                          ImageColorMap* colorMap, document::ByteStream*, int, int,
                                          ImageColorMap*) {
  PaintImage(state, reference, stream, width, height, colorMap, nullptr, false);
}

void OutputDevice::SetType3GlyphWidth(GraphicsState*, double, double) {}
void OutputDevice::SetType3GlyphBox(GraphicsState*, double, double, double, double, double,
                                    double) {}
void OutputDevice::DrawFormByReference(int, int) {}
void OutputDevice::HandlePostScriptXObject(const document::PdfValue*, const document::PdfValue*) {}

void OutputDevice::BeginGroup(GraphicsState*, const double*, ColorSpace*, bool, bool, bool) {}
void OutputDevice::EndGroup(GraphicsState*) {}
void OutputDevice::CompositeGroup(GraphicsState*, const double*) {}
void OutputDevice::InstallSoftMask(GraphicsState*, const double*, bool, PdfFunc*,
                                   const ComponentColor&) {}
void OutputDevice::RemoveSoftMask(GraphicsState*) {}
void OutputDevice::ReservedHook(void*, void*) {}
void OutputDevice::SwitchVectorAntialiasing(bool) {}

}  // namespace morvenda::content
