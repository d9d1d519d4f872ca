// The drawing engine of the renderer: one Rasterizer draws into one bitmap,
// reading every parameter from the top of a stack of RasterStates that the
// device pushes and pops with the content stream's graphics state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/blend_functions.h"
#include "engine/raster/clip_region.h"
#include "engine/raster/halftone_screen.h"
#include "engine/raster/pixel_pipeline.h"
#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_path.h"
#include "engine/raster/raster_pattern.h"
#include "engine/raster/raster_result.h"

namespace morvenda::raster {

class RasterFont;
struct RenderedGlyph;

// Image row callbacks: each fills the next image row (top row first) and
// answers true, or answers false once every row was delivered.
// Stencil rows: one byte per sample, 1 where the mask paints, 0 elsewhere.
using StencilRowCallback = bool (*)(void* context, uint8_t* row);
// Sampled rows: one gray byte or red, green, blue per sample; alphaRow, when
// not null, gets one alpha byte per sample.
using ImageRowCallback = bool (*)(void* context, uint8_t* colourRow, uint8_t* alphaRow);

// The drawing parameters in force: one entry of the state stack.
class RasterState {
 public:
  // A new state for a bitmap of width x height: identity matrix, black solid
  // patterns, the whole bitmap as clip.
  RasterState(int width, int height, bool vectorAntialias, const HalftoneParams& params);
  RasterState(int width, int height, bool vectorAntialias, const HalftoneScreen& screen);
  ~RasterState();
  RasterState(const RasterState&) = delete;
  RasterState& operator=(const RasterState&) = delete;

  // Deep copy of everything but the soft mask, which is shared and not owned
  // (only the state that received it deletes it, and that one is always deeper
  // in the stack than its copies); saved is left null.
  void CopyFrom(const RasterState& other);
  RasterState* Clone() const;

  // Each deletes what it replaces and takes ownership of what it is given.
  void ReplaceStrokePattern(RasterPattern* pattern);
  void ReplaceFillPattern(RasterPattern* pattern);
  void SetDashPattern(const double* array, int count, double phase);
  void ReplaceSoftMask(RasterBitmap* mask);

  double matrix[6] = {1, 0, 0, 1, 0, 0};  // a b c d e f: user space to device pixels
  std::unique_ptr<RasterPattern> strokePattern;
  std::unique_ptr<RasterPattern> fillPattern;
  std::unique_ptr<HalftoneScreen> screen;
  BlendFunction blendFunction = nullptr;  // null: normal blending
  double strokeAlpha = 1.0;
  double fillAlpha = 1.0;
  double lineWidth = 0.0;
  int capStyle = 0;   // 0 butt, 1 round, 2 projecting square
  int joinStyle = 0;  // 0 miter, 1 round, 2 bevel
  double miterLimit = 10.0;
  double flatness = 1.0;          // device pixels, never below 1
  std::vector<double> dashArray;  // empty: no dash pattern
  int dashCount = 0;
  double dashPhase = 0.0;
  bool strokeAdjust = false;
  std::unique_ptr<ClipRegion> clip;
  RasterBitmap* softMask = nullptr;  // Gray8, or null
  bool softMaskOwned = false;
  bool inGroup = false;          // drawing inside a non-isolated group with a backdrop
  RasterState* saved = nullptr;  // the state below; owned through the chain

 private:
  RasterState() = default;
  void InitDefaults(int width, int height, bool vectorAntialias);
};

// The rasterizer of one bitmap with its state stack and its anti-aliasing
// buffer. The drawing operations (fill, stroke, glyphs, images, compositing)
// live in their own files and read the public fields directly.
class Rasterizer {
 public:
  // The base state's screen is built from the parameters.
  Rasterizer(RasterBitmap* bitmap, bool vectorAntialias, const HalftoneParams& halftoneParams);
  // The base state's screen copies the given one, so that a private bitmap
  // halftones like the one it is drawn for.
  Rasterizer(RasterBitmap* bitmap, bool vectorAntialias, const HalftoneScreen& screen);
  // Pops whatever the device left; the bitmap is not deleted.
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  // The current state's screen (not a copy).
  HalftoneScreen* GetHalftoneScreen() const { return state->screen.get(); }

  void SetTransform(double a, double b, double c, double d, double e, double f);
  void ReplaceStrokePattern(RasterPattern* pattern) { state->ReplaceStrokePattern(pattern); }
  void ReplaceFillPattern(RasterPattern* pattern) { state->ReplaceFillPattern(pattern); }
  void UseBlendFunction(BlendFunction function) { state->blendFunction = function; }
  void SetStrokeOpacity(double alpha) { state->strokeAlpha = alpha; }
  void SetFillOpacity(double alpha) { state->fillAlpha = alpha; }
  void SetStrokeWidth(double width) { state->lineWidth = width; }
  void SetCapStyle(int style) { state->capStyle = style; }
  void SetJoinStyle(int style) { state->joinStyle = style; }
  void SetStrokeMiter(double limit) { state->miterLimit = limit; }
  // Below 1.0 (or NaN) is stored as 1.0.
  void SetCurveFlatness(double flatness);
  void SetDashPattern(const double* array, int count, double phase) {
    state->SetDashPattern(array, count, phase);
  }
  void SetStrokeAdjustment(bool flag) { state->strokeAdjust = flag; }
  // Width, cap, join, miter, flatness, dash and stroke adjustment of another
  // state, for a rasterizer that draws on behalf of it (groups, glyphs).
  void TakeLineParameters(const RasterState& from) {
    SetStrokeWidth(from.lineWidth);
    SetCapStyle(from.capStyle);
    SetJoinStyle(from.joinStyle);
    SetStrokeMiter(from.miterLimit);
    SetCurveFlatness(from.flatness);
    SetDashPattern(from.dashArray.empty() ? nullptr : from.dashArray.data(), from.dashCount,
                   from.dashPhase);
    SetStrokeAdjustment(from.strokeAdjust);
  }
  // Intersects the clip with path under the current matrix and flatness.
  RasterResult IntersectClip(const RasterPath& path, bool evenOdd);
  void ReplaceSoftMask(RasterBitmap* mask) { state->ReplaceSoftMask(mask); }
  void SetGroupBackdrop(RasterBitmap* backdrop, int x, int y);

  void PushState();
  // NoSavedState (and no change) when only the base state is left.
  RasterResult PopState();

  // Every pixel becomes colour (one gray byte, or red, green, blue) and every
  // alpha byte alphaValue.
  void Erase(const uint8_t* colour, uint8_t alphaValue);

  // Filling and the pixel pipeline (pixel_pipeline.cpp).
  // PathEmpty for a path without points, else Ok (also when the clip hides it).
  RasterResult FillPath(const RasterPath& path, bool evenOdd);
  RasterResult FillPathWith(const RasterPath& path, bool evenOdd, const RasterPattern* pattern,
                            double opacity);
  // pattern may be null: colour (red, green, blue or one gray byte) is used.
  void StartPaintCursor(PaintCursor* cursor, int x, int y, const RasterPattern* pattern,
                        const uint8_t* colour, double opacity, bool useShape);
  void MoveCursor(PaintCursor* cursor, int x, int y);
  // Composites into the pixel under the cursor and moves it one pixel right.
  void PaintPixel(PaintCursor* cursor);
  void SkipPixel(PaintCursor* cursor);
  void PaintPixelAt(PaintCursor* cursor, int x, int y, bool noClipTest);
  // Paints pixels x0..x1 of row y (no clip test). A plain solid cursor
  // writes the run as a whole; anything else goes pixel by pixel.
  void PaintRun(PaintCursor* cursor, int x0, int x1, int y);
  // Whether the soft mask and the group backdrop cover every pixel of the
  // bitmap, so that the cursor's plane pointers stay inside them.
  bool PlanesCoverBitmap() const;

  // Stroking, dashing and hairlines (raster_stroker.cpp).
  // Dash boundaries one path may be cut at; beyond it the path is stroked
  // undashed. Each dash becomes a polygon of its own, so this keeps a tiny
  // dash on a long path to some tens of megabytes.
  static constexpr int kMaxDashPieces = 200000;
  // PathEmpty for a path without points, else Ok.
  RasterResult StrokePath(const RasterPath& path);
  // Every curve replaced by lines; points stay in user space, flatness is
  // measured in device pixels through the state's matrix.
  static std::unique_ptr<RasterPath> FlattenCurves(const RasterPath& path, const RasterState& state,
                                                   double flatness);
  static void SubdivideCurve(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2,
                             const PathPoint& p3, const RasterState& state, double flatnessSquared,
                             RasterPath* out);
  // The "on" pieces of the state's dash pattern along a flat path; null when
  // the pattern cannot be walked or would give too many pieces (the caller
  // strokes undashed then).
  std::unique_ptr<RasterPath> ApplyLineDash(const RasterPath& path);
  void DrawHairline(const RasterPath& path);
  void StrokeWithOutline(const RasterPath& path);
  // The stroke outline as closed polygons; with flattenAndDash the path is
  // flattened and dashed first, otherwise it must already be flat.
  std::unique_ptr<RasterPath> BuildStrokeOutline(const RasterPath& path, bool flattenAndDash);

  // Glyphs (glyph_drawing.cpp). x, y in user space; GlyphMissing when the
  // font cannot give the glyph, else Ok.
  RasterResult DrawGlyph(double x, double y, int code, RasterFont* font);
  // A given bitmap (a Type 3 cache cell) at the whole pixel under (x, y).
  RasterResult DrawGlyphBitmap(double x, double y, const RenderedGlyph& glyph);
  // x, y: the device pixel of the glyph origin. Always Ok.
  RasterResult BlitGlyph(int x, int y, const RenderedGlyph& glyph);

  // Images (image_drawing.cpp). imageMatrix (six doubles) maps the image's
  // unit square, first row at v = 0, to device pixels. Ok, MatrixNotInvertible
  // or ScaleOverflow (and ModeDiffers for a sampled image whose mode does not
  // fit the bitmap); refused images read no rows.
  RasterResult FillStencilImage(StencilRowCallback source, void* context, int width, int height,
                                const double* imageMatrix, bool type3Glyph);
  RasterResult PaintSampledImage(ImageRowCallback source, void* context, BitmapMode sourceMode,
                                 bool hasAlpha, int width, int height, const double* imageMatrix);

  // Compositing, copying and finishing (compositing.cpp). Rectangles are
  // kept inside both bitmaps here, whatever the caller passes.
  // Composites the width x height rectangle of source at (sourceX, sourceY)
  // onto this bitmap at (x, y) with the fill opacity, the soft mask and the
  // blend function of the state; a source alpha plane serves as shape. With
  // groupCorrection the source is a non-isolated group drawn over this very
  // rectangle, whose colours are freed of that backdrop first. Clipped
  // unless noClip. ModeDiffers when the modes differ, else Ok.
  RasterResult CompositeBitmap(const RasterBitmap& source, int sourceX, int sourceY, int x, int y,
                               int width, int height, bool noClip, bool groupCorrection);
  // Copies pixels unchanged and clears the alpha of the copied rectangle.
  // ModeDiffers when the modes differ, else Ok.
  RasterResult CopyRect(const RasterBitmap& source, int sourceX, int sourceY, int x, int y,
                        int width, int height);
  // Blends every pixel over colour (one gray byte, or red, green, blue) by
  // its alpha and makes the bitmap opaque; nothing without an alpha plane.
  void FlattenOntoPaper(const uint8_t* colour);
  // Vector anti-aliasing off and on again (around shading fills). On takes
  // effect only for a rasterizer made with it, which has the buffer and an
  // anti-aliased clip.
  void SwitchVectorAntialias(bool on) { vectorAntialias = on && antialiasBuffer != nullptr; }

  RasterBitmap* bitmap;  // not owned
  RasterState* state;    // owned, with the saved chain below it
  // Four sub-rows of 4 x the bitmap width, Bilevel, top-down; only with
  // vector anti-aliasing.
  std::unique_ptr<RasterBitmap> antialiasBuffer;
  int clipMaskRow = -1;                    // device row whose clip coverage the buffer holds
  RasterBitmap* backdropBitmap = nullptr;  // not owned
  int backdropX = 0;
  int backdropY = 0;
  double shapeRamp[17] = {};  // (i / 16)^1.5: covered sub-pixels to shape
  bool vectorAntialias;
  // Samples summed and output cells visited by image drawing so far: the
  // measure by which that work is held to the samples plus the output area.
  int64_t imageSteps = 0;

 private:
  void FinishConstruction();
  void FillAntialiasedRows(PathScanner* scanner, bool clipPartial, int yMin, int yMax,
                           PaintCursor* cursor);
};

}  // namespace morvenda::raster
