// The renderer's output device: turns every call of the content interpreter
// into rasterizer operations on the page bitmap, which the front end then
// takes over as a complete in-memory BMP image.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/color.h"
#include "engine/content/output_device.h"
#include "engine/raster/halftone_screen.h"
#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_path.h"
#include "engine/raster/raster_pattern.h"
#include "engine/raster/rasterizer.h"

namespace morvenda::document {
class XrefTable;
}

namespace morvenda::content {
class GraphicsPath;
}

namespace morvenda::raster {

// The one drawing device of the system: a page bitmap, the rasterizer that
// draws into it, and the state translation between the two.
class RasterDevice : public content::OutputDevice {
 public:
  // paper: red, green, blue (the gray modes use the first byte).
  RasterDevice(BitmapMode mode, int rowPadding, bool reverseVideo, const uint8_t* paper,
               bool topDown, bool antialias);
  ~RasterDevice() override;

  // Binds the device to a document, whose table stays the caller's.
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

  // Glyphs (DrawGlyph, CloseTextObject, the Type 3 calls), images and masks,
  // transparency groups and soft masks keep the interface's defaults until
  // the font engine and the compositing operations join the device.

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
  bool fontReloadNeeded = false;

 private:
  // The bitmap for the next page: the present one when the size matches.
  void MakePageBitmap(int width, int height);
  // Blends every pixel over the paper by its alpha and makes the page opaque.
  void FlattenOntoPaper();
};

// The byte of a 16.16 component: (c x 255 + 32768) >> 16, with the component
// held to 0..1 first so that a space that overshoots cannot wrap the byte.
uint8_t ComponentToByte(content::ColorComponent component);

}  // namespace morvenda::raster
