// The renderer's output device: turns every call of the content interpreter
// into rasterizer operations on the page bitmap, which the front end then
// takes over as a complete in-memory BMP image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/color.h"
#include "engine/content/color_space.h"
#include "engine/content/output_device.h"
#include "engine/raster/halftone_screen.h"
#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_font.h"
#include "engine/raster/raster_path.h"
#include "engine/raster/raster_pattern.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/type3_glyph_cache.h"

namespace morvenda::document {
class XrefTable;
}

namespace morvenda::content {
class GraphicsPath;
class SimpleFont;
}

namespace morvenda::raster {

class RasterFontEngine;

// Identity of a font program loaded for a document's font: its object, and
// the substitute row when the program stands in for a missing font.
class PdfFontKey : public FontFileKey {
 public:
  PdfFontKey(int objectNumber, int generation, int substituteIndex)
      : objectNumber(objectNumber), generation(generation), substituteIndex(substituteIndex) {}
  // The substitute index is not compared: a font has one program either way.
  bool SameFontAs(const FontFileKey& other) const override;

  int objectNumber;
  int generation;
  int substituteIndex;  // -1: the font's own program
};

// A stand-in for fonts without a program of their own, with the width of
// its "m" in text space units of a 1-point font.
struct SubstituteFont {
  const char* name;
  double mWidth;
};

// One transparency group from BeginGroup until CompositeGroup or
// InstallSoftMask consumes it. While it is open the device draws into its
// bitmap and keeps the bitmap and rasterizer below it here.
struct TransparencyGroupRecord {
  int x = 0;  // the group bitmap's top-left pixel on the bitmap below
  int y = 0;
  std::unique_ptr<RasterBitmap> groupBitmap;           // set once the group is ended
  std::unique_ptr<content::ColorSpace> blendingSpace;  // a copy, or null
  bool isolated = false;
  // The box missed the bitmap below, or the groups nest too deeply: the
  // content lands on a scratch pixel and nothing is composited.
  bool empty = false;
  // Declared in this order so that the rasterizer goes before its bitmap.
  std::unique_ptr<RasterBitmap> savedBitmap;
  std::unique_ptr<Rasterizer> savedRasterizer;  // null once the group is ended
  std::unique_ptr<TransparencyGroupRecord> next;
};

// The one drawing device of the system: a page bitmap, the rasterizer that
// draws into it, and the state translation between the two.
class RasterDevice : public content::OutputDevice {
 public:
  // paper: red, green, blue (the gray modes use the first byte).
  RasterDevice(BitmapMode mode, int rowPadding, bool reverseVideo, const uint8_t* paper,
               bool topDown, bool antialias);
  ~RasterDevice() override;

  // Binds the device to a document, whose table stays the caller's, with a
  // new font engine.
  void StartDocument(document::XrefTable* xref);
  // The halftone screen chosen for the resolutions and the engine settings.
  void ConfigureHalftone(double horizontalDpi, double verticalDpi);

  bool HasDownwardYAxis() override { return true; }
  bool WantsGlyphCalls() override { return true; }
  bool RunsType3GlyphProcedures() override { return true; }

  // --- Page cycle ---
  // Throws GMemException when the page's bitmap cannot be made; the device
  // is then left with a 1 x 1 page, ready for the next one.
  void BeginPage(int pageNumber, content::GraphicsState* state) override;
  void FinishPage() override;

  // --- State ---
  void PushState(content::GraphicsState* state) override;
  void PopState(content::GraphicsState* state) override;
  void ApplyAllState(content::GraphicsState* state) override;
  void ApplyMatrixChange(content::GraphicsState* state, const double* matrix) override;
  void ApplyLineDash(content::GraphicsState* state) override;
  void ApplyFlatness(content::GraphicsState* state) override;
  void ApplyLineJoin(content::GraphicsState* state) override;
  void ApplyLineCap(content::GraphicsState* state) override;
  void ApplyMiterLimit(content::GraphicsState* state) override;
  void ApplyLineWidth(content::GraphicsState* state) override;
  void ApplyStrokeAdjust(content::GraphicsState* state) override;
  void ApplyFillColor(content::GraphicsState* state) override;
  void ApplyStrokeColor(content::GraphicsState* state) override;
  void ApplyBlendMode(content::GraphicsState* state) override;
  void ApplyFillOpacity(content::GraphicsState* state) override;
  void ApplyStrokeOpacity(content::GraphicsState* state) override;
  void ApplyFont(content::GraphicsState* state) override;

  // --- Paths and clipping (raster_device_paths.cpp) ---
  void StrokePath(content::GraphicsState* state) override;
  void FillPath(content::GraphicsState* state) override;
  void FillPathEvenOdd(content::GraphicsState* state) override;
  void ClipToPath(content::GraphicsState* state) override;
  void ClipToPathEvenOdd(content::GraphicsState* state) override;
  void ClipToStrokeOutline(content::GraphicsState* state) override;

  // --- Text (raster_device_text.cpp) ---
  void DrawGlyph(content::GraphicsState* state, double x, double y, double dx, double dy,
                 double originX, double originY, uint32_t code, int codeBytes,
                 const uint32_t* unicode, int unicodeLength) override;
  void CloseTextObject(content::GraphicsState* state) override;
  bool GathersTextClips() override { return drawText != 0; }
  bool HasPendingTextClip() override { return textClip != nullptr; }
  // Sets currentFont for the state's font, or leaves it null (reported).
  void SelectFont(content::GraphicsState* state);
  // Glyphs of this page that were left undrawn because no font could be set
  // up for them: reported, but the page itself still succeeds.
  int64_t UndrawnGlyphCount() const { return undrawnGlyphs_; }

  // Rows: sans, serif, fixed pitch, a fourth class; each regular, italic,
  // bold, bold italic.
  static const SubstituteFont kSubstituteFonts[16];
  // The substitute row of a font's descriptor flags.
  static int SubstituteRow(int fontFlags);
  // The horizontal factor that brings the substitute of row to the font's
  // own "m" width; 1 when the font gives no usable width or is symbolic.
  static double SubstituteWidthFactor(const content::SimpleFont& font, int row);

  // --- Images and masks (raster_device_images.cpp) ---
  void PaintStencilMask(content::GraphicsState* state, const document::PdfValue* reference,
                        document::ByteStream* stream, int width, int height, bool invert,
                        bool inlineImage) override;
  bool ClipToStencilMask(content::GraphicsState* state, document::ByteStream* stream, int width,
                         int height, bool invert, bool inlineImage) override;
  void PaintImage(content::GraphicsState* state, const document::PdfValue* reference,
                  document::ByteStream* stream, int width, int height,
                  content::ImageColorMap* colorMap, const int* colorKeyRanges,
                  bool inlineImage) override;
  void PaintImageWithMask(content::GraphicsState* state, const document::PdfValue* reference,
                          document::ByteStream* stream, int width, int height,
                          content::ImageColorMap* colorMap, document::ByteStream* maskStream,
                          int maskWidth, int maskHeight, bool maskInvert) override;
  void PaintImageWithSoftMask(content::GraphicsState* state, const document::PdfValue* reference,
                              document::ByteStream* stream, int width, int height,
                              content::ImageColorMap* colorMap, document::ByteStream* maskStream,
                              int maskWidth, int maskHeight,
                              content::ImageColorMap* maskColorMap) override;
  // Colour bytes of every sample value of a one-component image (2^bits
  // entries of one gray byte or red, green, blue); empty for other maps.
  static std::vector<uint8_t> MakeImageLookupTable(const content::ImageColorMap& map,
                                                   BitmapMode sourceMode);
  // Decoded samples (width x height x components) one image may declare; a
  // larger image is refused before anything is sized for it.
  static constexpr int64_t kMaxImageSamples = int64_t{512} << 20;
  // Image matrices below this determinant cannot be placed.
  static constexpr double kMinImageDeterminant = 0.000001;

  // --- Type 3 glyphs (type3_glyph_cache.cpp) ---
  bool BeginType3Glyph(content::GraphicsState* state, double x, double y, double dx, double dy,
                       uint32_t code, const uint32_t* unicode, int unicodeLength) override;
  void EndType3Glyph(content::GraphicsState* state) override;
  void SetType3GlyphWidth(content::GraphicsState* state, double wx, double wy) override;
  void SetType3GlyphBox(content::GraphicsState* state, double wx, double wy, double llx,
                        double lly, double urx, double ury) override;
  // Caches kept at once, most recently found first.
  static constexpr size_t kMaxType3Caches = 8;
  // Glyph bitmaps drawn into each other at once; deeper glyphs draw
  // straight, so that nesting cannot pile up cell-sized bitmaps.
  static constexpr int kMaxType3CellDepth = 8;

  // --- Transparency groups and soft masks (raster_device_groups.cpp) ---
  void BeginGroup(content::GraphicsState* state, const double* box,
                  content::ColorSpace* blendingSpace, bool isolated, bool knockout,
                  bool forSoftMask) override;
  void EndGroup(content::GraphicsState* state) override;
  void CompositeGroup(content::GraphicsState* state, const double* box) override;
  void InstallSoftMask(content::GraphicsState* state, const double* box, bool alpha,
                       content::PdfFunc* transfer,
                       const content::ComponentColor& backdrop) override;
  void RemoveSoftMask(content::GraphicsState* state) override;
  bool QueryVectorAntialiasing() override;
  void SwitchVectorAntialiasing(bool enable) override;
  // Groups open at once; a deeper one draws into a scratch pixel and is not
  // shown. With the clamping of every group to the bitmap below it, this
  // bounds what nested groups can hold to this many pages.
  static constexpr int kMaxGroupDepth = 16;
  // Group and soft-mask pixels one page may allocate and composite. Forms
  // that each open a group and draw the next form twice multiply the work
  // without nesting deeply; past this (some 120 full 300-dpi pages)
  // further groups are empty and soft masks hide what they cover.
  static constexpr int64_t kMaxGroupPixelsPerPage = int64_t{1} << 30;
  // Lowers that bound from the next page on (tests).
  void SetGroupPixelBudget(int64_t pixels) { groupPixelBudget = pixels; }

  // The interpreter's path as a raster path in user space.
  static std::unique_ptr<RasterPath> BuildRasterPath(const content::GraphicsPath& path);

  // A solid pattern of the colour in the space, for the device's mode.
  RasterPattern* MakeColorPattern(const content::ColorSpace* space,
                                  const content::ComponentColor& color) const;

  // Larger sides are refused like any bitmap that cannot be sized; clamping
  // in double first keeps a damaged page size from reaching the int
  // conversion at all.
  static constexpr double kMaxPageSide = 1 << 30;

  // Pixel size of a page of the given device size: rounded, at least 1.
  static int PageSide(double deviceSize);

  BitmapMode mode;
  int rowPadding;
  bool topDown;
  bool antialiasRequested;
  bool vectorAntialias;
  bool reverseVideo;
  uint8_t paper[3];
  HalftoneParams halftone;
  document::XrefTable* xref = nullptr;  // not owned
  std::unique_ptr<RasterBitmap> bitmap;
  std::unique_ptr<Rasterizer> rasterizer;
  std::unique_ptr<RasterFontEngine> fontEngine;  // null until StartDocument
  int64_t fontProgramsWritten = 0;  // embedded programs written out for the engine
  bool fontReloadNeeded = false;
  RasterFont* currentFont = nullptr;     // owned by the font engine
  std::unique_ptr<RasterPath> textClip;  // glyph outlines of the clipping modes
  // Open and finished-but-unconsumed groups, newest first.
  std::unique_ptr<TransparencyGroupRecord> groups;
  int groupDepth = 0;
  int64_t groupPixelBudget = kMaxGroupPixelsPerPage;
  int64_t groupPixelsLeft = kMaxGroupPixelsPerPage;  // reset by BeginPage
  // Type 3 glyph caches, most recently found first, and the glyphs whose
  // procedures run, newest first.
  std::vector<std::shared_ptr<Type3GlyphCache>> type3Caches;
  std::unique_ptr<Type3GlyphRecord> type3Glyphs;
  int type3CellDepth = 0;  // records whose glyph bitmap is being drawn

 private:
  int64_t undrawnGlyphs_ = 0;  // reset by BeginPage
  // The bitmap for the next page: the present one when the size matches.
  void MakePageBitmap(int width, int height);
  // Drops every group record, making the page's bitmap and rasterizer
  // current again (a page cut short inside a group).
  void DiscardGroups();
  // Takes pixels from the page's group budget; false (reported once a page)
  // when they do not fit.
  bool ChargeGroupPixels(int64_t pixels);
  // Draws a sampled image through the state's matrix, colour-keyed or masked
  // by a Bilevel bitmap at the image's size when given; stops the stream.
  void DrawSampledImage(content::GraphicsState* state, document::ByteStream* stream, int width,
                        int height, content::ImageColorMap* colorMap, const int* colorKeyRanges,
                        const RasterBitmap* mask, bool inlineImage);
  // Whether a Type 3 glyph procedure runs, whose stencils snap to whole
  // pixels.
  bool InType3Glyph() const { return type3Glyphs != nullptr; }
  // The cache of the state's font and 2 x 2 matrix, found (and moved to the
  // front) or made.
  std::shared_ptr<Type3GlyphCache> FindType3Cache(const content::GraphicsState& state);
  void DrawCachedType3Glyph(content::GraphicsState* state, const Type3GlyphCache& cache,
                            int cell);
  // Drops every glyph record, making the page's bitmap and rasterizer
  // current again (a page cut short inside a glyph procedure).
  void DiscardType3Glyphs();
};

// The byte of a 16.16 component: (c x 255 + 32768) >> 16, with the component
// held to 0..1 first so that a space that overshoots cannot wrap the byte.
// Inline: image rows call it once per sample.
inline uint8_t ComponentToByte(content::ColorComponent component) {
  const int64_t c = content::ClampColorComponent(component);
  return static_cast<uint8_t>((c * 255 + 32768) >> 16);
}

}  // namespace morvenda::raster
