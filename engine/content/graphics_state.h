// The interpreter's graphics state: matrix, colours, line and text parameters,
// the current path and a device-space clip box, with the chain of saved states.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/content/affine_matrix.h"
#include "engine/content/blend_mode.h"
#include "engine/content/color.h"
#include "engine/content/color_space.h"
#include "engine/content/graphics_path.h"
#include "engine/content/pattern.h"
#include "engine/content/pdf_function.h"
#include "engine/document/pdf_page.h"

namespace morvenda::document {
class PdfValue;
}

namespace morvenda::content {

class PdfFont;

// One record of the graphics state. The interpreter holds the innermost record;
// a save (PushCopy) makes a copy that owns the record it was copied from, a
// restore (PopToSaved) deletes the copy and returns to the saved record. The
// device reads the current record's fields while drawing.
//
// Plain fields are public; fields that own objects or keep an invariant
// (clamped matrix and opacities, a sane dash) are set through methods.
class GraphicsState {
 public:
  static constexpr int kTransferFunctionCount = 4;

  // The page matrix and defaults for a page box seen at the given resolutions.
  // rotation 90, 180 and 270 turn the page; any other value is drawn as 0.
  // downwardY is the device's answer to HasDownwardYAxis.
  GraphicsState(double horizontalDpi, double verticalDpi, const document::PageBox& pageBox,
                int rotation, bool downwardY);
  // Deletes the path and the whole saved chain.
  ~GraphicsState();
  GraphicsState& operator=(const GraphicsState&) = delete;

  // A heap copy that owns this record as its saved record and takes over the
  // current path; the caller makes the copy current. Everything owned is
  // cloned.
  GraphicsState* PushCopy();
  // Without a saved record, returns this record unchanged. Otherwise hands the
  // path, current point and text line start back to the saved record, deletes
  // this record and returns the saved one.
  GraphicsState* PopToSaved();
  const GraphicsState* Saved() const { return saved_; }

  // --- matrix ---
  const AffineMatrix& Matrix() const { return matrix_; }
  // Stores the matrix with every entry clamped to +-1e10 (NaN gives -1e10).
  void ReplaceMatrix(double a, double b, double c, double d, double e, double f);
  void ReplaceMatrix(const AffineMatrix& m) { ReplaceMatrix(m.a, m.b, m.c, m.d, m.e, m.f); }
  // matrix := (a b c d e f) x matrix, then clamped as above.
  void ComposeMatrix(double a, double b, double c, double d, double e, double f);
  // Moves the device origin (transparency groups): the matrix offset and the
  // clip box by (dx, dy).
  void TranslateDeviceOrigin(double dx, double dy);

  // --- clip box ---
  // The clip box seen in user space. Answers false, and leaves the outputs
  // alone, when the matrix cannot be inverted; the caller then draws nothing.
  bool ComputeUserClipBox(double* xMin, double* yMin, double* xMax, double* yMax) const;
  // Shrinks the clip box to the device box of every path point (control
  // points included); a path without subpaths gives the box (0,0)-(0,0).
  void NarrowClipToPath();
  // The same, with the path box widened by half the line width under the
  // matrix scale.
  void NarrowClipToStroke();
  // xMin > xMax or yMin > yMax: nothing can be painted.
  bool ClipBoxIsEmpty() const { return clipXMin > clipXMax || clipYMin > clipYMax; }

  // --- path ---
  GraphicsPath* Path() { return path_.get(); }
  const GraphicsPath* Path() const { return path_.get(); }
  void SetPath(std::unique_ptr<GraphicsPath> path);
  void ClearPath();

  // --- colour ---
  const ColorSpace* FillColorSpace() const { return fillColorSpace_.get(); }
  const ColorSpace* StrokeColorSpace() const { return strokeColorSpace_.get(); }
  void SetFillColorSpace(std::unique_ptr<ColorSpace> space);
  void SetStrokeColorSpace(std::unique_ptr<ColorSpace> space);
  const Pattern* FillPattern() const { return fillPattern_.get(); }
  const Pattern* StrokePattern() const { return strokePattern_.get(); }
  void SetFillPattern(std::unique_ptr<Pattern> pattern);
  void SetStrokePattern(std::unique_ptr<Pattern> pattern);

  // --- transparency ---
  double FillOpacity() const { return fillOpacity_; }
  double StrokeOpacity() const { return strokeOpacity_; }
  // Held in [0, 1]; a NaN leaves the record opaque.
  void SetFillOpacity(double opacity);
  void SetStrokeOpacity(double opacity);
  // One function for all colorants, or four; each may be null.
  PdfFunc* TransferFunction(int i) const { return transferFunctions_[i].get(); }
  void SetTransferFunctions(std::array<std::unique_ptr<PdfFunc>, kTransferFunctionCount> functions);

  // --- line dash ---
  // Null with a count of 0 for a solid line.
  const double* DashArray() const { return dashCount_ > 0 ? dash_.get() : nullptr; }
  int DashCount() const { return dashCount_; }
  double DashPhase() const { return dashPhase_; }
  // Copies the count entries of array. An entry that is negative or not
  // finite, or a dash of only zeros, would keep the dasher from ever
  // advancing: such a dash is stored as a solid line and the answer is false
  // so that the caller can report it. A non-finite phase becomes 0.
  bool SetLineDash(const double* array, int count, double phase);

  // --- text ---
  // Current point += (tx, ty) under the text matrix's linear part.
  void AdvanceTextPosition(double tx, double ty);
  void MoveCurrentPoint(double dx, double dy);

  // Blend mode of a BM value: a name, or an array whose first known name wins
  // (an array of unknown names gives Normal). False for anything else, or for
  // an array element that is not a name.
  static bool LookUpBlendMode(const document::PdfValue& value, BlendMode* mode);

  // --- plain fields ---
  double horizontalDpi;
  double verticalDpi;
  document::PageBox pageBox;
  double pageWidth;   // device pixels
  double pageHeight;  // device pixels
  int32_t rotation;

  ComponentColor fillColor;
  ComponentColor strokeColor;

  BlendMode blendMode = BlendMode::Normal;
  bool fillOverprint = false;
  bool strokeOverprint = false;

  double lineWidth = 1.0;
  int32_t flatness = 1;
  int32_t lineJoin = 0;
  int32_t lineCap = 0;
  double miterLimit = 10.0;
  bool strokeAdjust = false;

  PdfFont* font = nullptr;  // not owned: fonts belong to the resource scope
  double fontSize = 0;
  AffineMatrix textMatrix;
  double charSpacing = 0;
  double wordSpacing = 0;
  double horizontalScaling = 1.0;  // 1.0 is 100 %
  double leading = 0;
  double rise = 0;
  int32_t renderMode = 0;

  double currentX = 0;  // user space
  double currentY = 0;
  double lineStartX = 0;  // start of the current text line, text space
  double lineStartY = 0;

  double clipXMin = 0;  // device space
  double clipYMin = 0;
  double clipXMax = 0;
  double clipYMax = 0;

 private:
  GraphicsState(const GraphicsState& other);
  void NarrowClipToBox(double widenX, double widenY);

  AffineMatrix matrix_;
  std::unique_ptr<ColorSpace> fillColorSpace_;
  std::unique_ptr<ColorSpace> strokeColorSpace_;
  std::unique_ptr<Pattern> fillPattern_;
  std::unique_ptr<Pattern> strokePattern_;
  double fillOpacity_ = 1.0;
  double strokeOpacity_ = 1.0;
  std::array<std::unique_ptr<PdfFunc>, kTransferFunctionCount> transferFunctions_;
  std::unique_ptr<double[]> dash_;
  int dashCount_ = 0;
  double dashPhase_ = 0;
  // Only the innermost record holds a path; a saved record gets it back on
  // restore, so deleting a chain never frees a path twice.
  std::unique_ptr<GraphicsPath> path_;
  GraphicsState* saved_ = nullptr;  // owned
};

}  // namespace morvenda::content
