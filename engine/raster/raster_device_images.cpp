// Images and masks on the raster device: each image stream is unpacked by a
// row reader, turned into device colour bytes by a row callback, and pulled
// by the rasterizer's image drawing as it needs rows.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/content/color_space.h"
#include "engine/content/graphics_state.h"
#include "engine/content/image_color_map.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/predictor.h"
#include "engine/document/value.h"
#include "engine/raster/raster_device.h"

namespace morvenda::raster {

namespace {

using document::ImageRowReader;

// Row context of a stencil mask or an explicit mask.
struct MaskRowSource {
  ImageRowReader* reader;
  uint8_t xorByte;  // 1: a 0 sample paints; 0: a 1 sample paints
  int width;
  int height;
  int rowsDelivered;
};

// Row context of a sampled image.
struct ImageRowSource {
  ImageRowReader* reader;
  const content::ImageColorMap* colorMap;
  const int* colorKeyRanges;  // 2 x components ints, or null
  const RasterBitmap* mask;   // explicit mask at the image's size, or null
  int width;
  int height;
  int rowsDelivered;
  int components;
  bool colour;            // three bytes per pixel, else one gray byte
  const uint8_t* lookup;  // one-component images: colour bytes per sample value
  // Three-component images whose space converts each component on its own:
  // the byte of component c for sample value v at [c x 256 + v]; or null.
  const uint8_t* componentLookup = nullptr;
};

bool ReadMaskRow(void* context, uint8_t* out) {
  auto* s = static_cast<MaskRowSource*>(context);
  if (s->rowsDelivered >= s->height) return false;
  const uint8_t* samples = s->reader->ReadRow();
  for (int x = 0; x < s->width; ++x) out[x] = static_cast<uint8_t>(samples[x] ^ s->xorByte);
  ++s->rowsDelivered;
  return true;
}

void ConvertRow(const ImageRowSource& s, const uint8_t* samples, uint8_t* out) {
  const int n = s.components;
  if (s.lookup != nullptr) {
    if (s.colour) {
      for (int x = 0; x < s.width; ++x) std::memcpy(out + 3 * x, s.lookup + 3 * samples[x], 3);
    } else {
      for (int x = 0; x < s.width; ++x) out[x] = s.lookup[samples[x]];
    }
    return;
  }
  if (s.colour && s.componentLookup != nullptr) {
    const uint8_t* table = s.componentLookup;
    for (int x = 0; x < s.width; ++x) {
      for (int i = 0; i < 3; ++i) out[3 * x + i] = table[256 * i + samples[3 * x + i]];
    }
    return;
  }
  if (s.colour) {
    content::ColorComponent rgb[3];
    for (int x = 0; x < s.width; ++x) {
      s.colorMap->PixelToRgb(samples + static_cast<size_t>(x) * n, rgb);
      for (int i = 0; i < 3; ++i) out[3 * x + i] = ComponentToByte(rgb[i]);
    }
  } else {
    content::ColorComponent gray;
    for (int x = 0; x < s.width; ++x) {
      s.colorMap->PixelToGray(samples + static_cast<size_t>(x) * n, &gray);
      out[x] = ComponentToByte(gray);
    }
  }
}

bool ReadImageRow(void* context, uint8_t* out, uint8_t* alphaOut) {
  auto* s = static_cast<ImageRowSource*>(context);
  if (s->rowsDelivered >= s->height) return false;
  ConvertRow(*s, s->reader->ReadRow(), out);
  if (alphaOut != nullptr) std::memset(alphaOut, 255, static_cast<size_t>(s->width));
  ++s->rowsDelivered;
  return true;
}

bool ReadColorKeyedRow(void* context, uint8_t* out, uint8_t* alphaOut) {
  auto* s = static_cast<ImageRowSource*>(context);
  if (s->rowsDelivered >= s->height) return false;
  const uint8_t* samples = s->reader->ReadRow();
  ConvertRow(*s, samples, out);
  if (alphaOut != nullptr) {
    const int n = s->components;
    const int* ranges = s->colorKeyRanges;
    for (int x = 0; x < s->width; ++x) {
      const uint8_t* pixel = samples + static_cast<size_t>(x) * n;
      bool keyed = true;
      for (int i = 0; i < n && keyed; ++i) {
        keyed = pixel[i] >= ranges[2 * i] && pixel[i] <= ranges[2 * i + 1];
      }
      alphaOut[x] = keyed ? 0 : 255;
    }
  }
  ++s->rowsDelivered;
  return true;
}

bool ReadMaskedImageRow(void* context, uint8_t* out, uint8_t* alphaOut) {
  auto* s = static_cast<ImageRowSource*>(context);
  if (s->rowsDelivered >= s->height) return false;
  ConvertRow(*s, s->reader->ReadRow(), out);
  if (alphaOut != nullptr) {
    // The mask bitmap is Bilevel at the image's own size: a set bit shows.
    const uint8_t* row = s->mask->rows + static_cast<ptrdiff_t>(s->rowsDelivered) * s->mask->stride;
    for (int x = 0; x < s->width; ++x) {
      alphaOut[x] = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    }
  }
  ++s->rowsDelivered;
  return true;
}

bool PaintsNothing(const content::ColorSpace* space) {
  return space != nullptr && space->PaintsNothing();
}

// The unit square of the image, first row at the top, through the state's
// matrix. False when the rasterizer could not place it: not finite (a NaN
// would pass the rasterizer's determinant test) or not invertible.
bool MakeImageMatrix(const content::GraphicsState& state, double* out) {
  const content::AffineMatrix& m = state.Matrix();
  out[0] = m.a;
  out[1] = m.b;
  out[2] = -m.c;
  out[3] = -m.d;
  out[4] = m.c + m.e;
  out[5] = m.d + m.f;
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(out[i])) return false;
  }
  const double det = out[0] * out[3] - out[1] * out[2];
  return std::fabs(det) >= RasterDevice::kMinImageDeterminant;
}

// Sizes are checked before a reader, a table or a mask is made for them.
bool ImageSizeOk(int width, int height, int components) {
  if (width < 1 || height < 1 || components < 1 || components > content::kMaxColorComponents) {
    return false;
  }
  const int64_t samples = int64_t{width} * height;
  return samples <= RasterDevice::kMaxImageSamples / components;
}

void ReportBadSize(document::ByteStream* stream, int width, int height) {
  document::ReportError(stream != nullptr ? stream->Tell() : -1, "bad image size (%d x %d)", width,
                        height);
}

// The interpreter drops images whose colour map is not usable; a caller that
// does not still gets one report and no drawing.
bool CheckImage(document::ByteStream* stream, int width, int height,
                const content::ImageColorMap* map) {
  if (map == nullptr || !map->IsOk()) {
    document::ReportError(stream != nullptr ? stream->Tell() : -1,
                          "image without a usable colour map");
    return false;
  }
  if (!ImageSizeOk(width, height, map->ComponentCount())) {
    ReportBadSize(stream, width, height);
    return false;
  }
  return true;
}

// Reads the rows nobody asked for, so that the content stream continues
// right after an inline image's data. Stops at the end of the data.
void DropUnreadRows(document::ByteStream* stream, int width, int components, int bits, int rowsRead,
                    int height) {
  if (width < 1 || components < 1 || bits < 1 || rowsRead >= height) return;
  const int64_t rowBytes = (int64_t{width} * components * bits + 7) / 8;
  const int64_t rows = int64_t{height} - (rowsRead < 0 ? 0 : rowsRead);
  int64_t total = content::OutputDevice::kMaxSkippedInlineBytes;
  if (rowBytes <= total / rows) total = rowBytes * rows;
  for (int64_t i = 0; i < total; ++i) {
    if (stream->ReadByte() < 0) break;
  }
}

// For DeviceRGB samples drawn in colour, whose bytes each depend on one
// sample: the bytes of every sample value per component, made through the
// colour map, so that a row costs a lookup per sample. Empty otherwise.
std::vector<uint8_t> MakeComponentLookupTable(const content::ImageColorMap& map,
                                              BitmapMode sourceMode) {
  const int bits = map.BitsPerComponent();
  if (map.ComponentCount() != 3 || bits < 1 || bits > 8 || ColorComponentCount(sourceMode) != 3 ||
      map.GetColorSpace() == nullptr ||
      map.GetColorSpace()->GetKind() != content::ColorSpaceKind::DeviceRgb) {
    return {};
  }
  std::vector<uint8_t> table(3 * 256, 0);
  for (int v = 0; v < (1 << bits); ++v) {
    for (int i = 0; i < 3; ++i) {
      uint8_t pixel[3] = {0, 0, 0};
      pixel[i] = static_cast<uint8_t>(v);
      content::ColorComponent rgb[3];
      map.PixelToRgb(pixel, rgb);
      table[256 * static_cast<size_t>(i) + v] = ComponentToByte(rgb[i]);
    }
  }
  return table;
}

// A stencil as a mask bitmap: its painting samples white over black, placed
// by matrix. Gives the rows read.
int FillStencilMask(RasterBitmap* mask, bool antialias, document::ByteStream* stream, int width,
                    int height, bool invert, const double matrix[6]) {
  Rasterizer maskRasterizer(mask, antialias, HalftoneParams());
  const uint8_t black[3] = {0, 0, 0};
  const uint8_t white[3] = {255, 255, 255};
  maskRasterizer.Erase(black, 0);
  maskRasterizer.ReplaceFillPattern(new SolidColorPattern(white));
  ImageRowReader reader(stream, width, 1, 1);
  reader.Rewind();
  MaskRowSource source{&reader, static_cast<uint8_t>(invert ? 0 : 1), width, height, 0};
  if (reader.IsOk()) {
    maskRasterizer.FillStencilImage(ReadMaskRow, &source, width, height, matrix, false);
  }
  return source.rowsDelivered;
}

// Multiplies a soft mask already in force into a new one of the same size.
void MultiplySoftMask(RasterBitmap* mask, const RasterBitmap* outer) {
  if (outer == nullptr || outer->width != mask->width || outer->height != mask->height ||
      outer->mode != BitmapMode::Gray8) {
    return;
  }
  for (int y = 0; y < mask->height; ++y) {
    uint8_t* row = mask->rows + static_cast<ptrdiff_t>(y) * mask->stride;
    const uint8_t* outerRow = outer->rows + static_cast<ptrdiff_t>(y) * outer->stride;
    for (int x = 0; x < mask->width; ++x) row[x] = static_cast<uint8_t>(Div255(row[x] * outerRow[x]));
  }
}

}  // namespace

std::vector<uint8_t> RasterDevice::MakeImageLookupTable(const content::ImageColorMap& map,
                                                        BitmapMode sourceMode) {
  const int bits = map.BitsPerComponent();
  if (map.ComponentCount() != 1 || bits < 1 || bits > 8) return {};
  const int entries = 1 << bits;
  const bool colour = ColorComponentCount(sourceMode) == 3;
  std::vector<uint8_t> table(static_cast<size_t>(entries) * (colour ? 3 : 1));
  for (int v = 0; v < entries; ++v) {
    const uint8_t sample = static_cast<uint8_t>(v);
    if (colour) {
      content::ColorComponent rgb[3];
      map.PixelToRgb(&sample, rgb);
      for (int i = 0; i < 3; ++i) table[3 * static_cast<size_t>(v) + i] = ComponentToByte(rgb[i]);
    } else {
      content::ColorComponent gray;
      map.PixelToGray(&sample, &gray);
      table[static_cast<size_t>(v)] = ComponentToByte(gray);
    }
  }
  return table;
}

void RasterDevice::PaintStencilMask(content::GraphicsState* state, const document::PdfValue*,
                                    document::ByteStream* stream, int width, int height,
                                    bool invert, bool inlineImage) {
  // A space that paints nothing draws nothing, but an inline image's data is
  // still consumed: binary data that happened to hold "EI" would otherwise
  // end the image early and run the rest as operators.
  if (PaintsNothing(state->FillColorSpace()) || !ImageSizeOk(width, height, 1)) {
    if (!ImageSizeOk(width, height, 1)) ReportBadSize(stream, width, height);
    if (inlineImage) SkipInlineImageData(stream, width, height, 1, 1);
    return;
  }
  double matrix[6];
  const bool placeable = MakeImageMatrix(*state, matrix);
  ImageRowReader reader(stream, width, 1, 1);
  reader.Rewind();
  MaskRowSource source{&reader, static_cast<uint8_t>(invert ? 0 : 1), width, height, 0};
  if (placeable && reader.IsOk()) {
    rasterizer->FillStencilImage(ReadMaskRow, &source, width, height, matrix, InType3Glyph());
  }
  if (inlineImage) DropUnreadRows(stream, width, 1, 1, source.rowsDelivered, height);
  stream->StopReading();
}

bool RasterDevice::ClipToStencilMask(content::GraphicsState* state, document::ByteStream* stream,
                                     int width, int height, bool invert, bool inlineImage) {
  // A glyph being cached keeps only its shape; there the stencil is painted.
  double matrix[6];
  if (InType3Glyph() || !ImageSizeOk(width, height, 1) || !MakeImageMatrix(*state, matrix)) {
    return false;
  }
  // Every stencil costs a page of mask pixels, however small it is; past the
  // page's budget the stencil is painted in the plain fill colour instead.
  if (!ChargeGroupPixels(static_cast<int64_t>(bitmap->width) * bitmap->height)) return false;
  // The stencil becomes a soft mask on the device's pixels, in force until
  // the caller's state is restored; one already in force still applies.
  auto softMask = std::make_unique<RasterBitmap>(bitmap->width, bitmap->height, 1,
                                                 BitmapMode::Gray8, false, true);
  const int rows =
      FillStencilMask(softMask.get(), vectorAntialias, stream, width, height, invert, matrix);
  if (inlineImage) DropUnreadRows(stream, width, 1, 1, rows, height);
  stream->StopReading();
  MultiplySoftMask(softMask.get(), rasterizer->state->softMask);
  rasterizer->ReplaceSoftMask(softMask.release());
  return true;
}

void RasterDevice::DrawSampledImage(content::GraphicsState* state, document::ByteStream* stream,
                                    int width, int height, content::ImageColorMap* colorMap,
                                    const int* colorKeyRanges, const RasterBitmap* mask,
                                    bool inlineImage) {
  const int components = colorMap->ComponentCount();
  const int bits = colorMap->BitsPerComponent();
  double matrix[6];
  const bool placeable = MakeImageMatrix(*state, matrix);
  ImageRowReader reader(stream, width, components, bits);
  reader.Rewind();
  // A Bilevel page takes gray samples, which the rasterizer halftones.
  const BitmapMode sourceMode = mode == BitmapMode::Bilevel ? BitmapMode::Gray8 : mode;
  const std::vector<uint8_t> lookup = MakeImageLookupTable(*colorMap, sourceMode);
  const std::vector<uint8_t> componentLookup = MakeComponentLookupTable(*colorMap, sourceMode);
  ImageRowSource source{&reader,
                        colorMap,
                        colorKeyRanges,
                        mask,
                        width,
                        height,
                        0,
                        components,
                        ColorComponentCount(sourceMode) == 3,
                        lookup.empty() ? nullptr : lookup.data(),
                        componentLookup.empty() ? nullptr : componentLookup.data()};
  if (placeable && reader.IsOk()) {
    if (mask != nullptr) {
      rasterizer->PaintSampledImage(ReadMaskedImageRow, &source, sourceMode, true, width, height,
                                    matrix);
    } else if (colorKeyRanges != nullptr) {
      rasterizer->PaintSampledImage(ReadColorKeyedRow, &source, sourceMode, true, width, height,
                                    matrix);
    } else {
      rasterizer->PaintSampledImage(ReadImageRow, &source, sourceMode, false, width, height,
                                    matrix);
    }
  }
  if (inlineImage) DropUnreadRows(stream, width, components, bits, source.rowsDelivered, height);
  stream->StopReading();
}

void RasterDevice::PaintImage(content::GraphicsState* state, const document::PdfValue*,
                              document::ByteStream* stream, int width, int height,
                              content::ImageColorMap* colorMap, const int* colorKeyRanges,
                              bool inlineImage) {
  if (!CheckImage(stream, width, height, colorMap)) {
    if (inlineImage && colorMap != nullptr) {
      SkipInlineImageData(stream, width, height, colorMap->ComponentCount(),
                          colorMap->BitsPerComponent());
    }
    return;
  }
  DrawSampledImage(state, stream, width, height, colorMap, colorKeyRanges, nullptr, inlineImage);
}

void RasterDevice::PaintImageWithMask(content::GraphicsState* state,
                                      const document::PdfValue* reference,
                                      document::ByteStream* stream, int width, int height,
                                      content::ImageColorMap* colorMap,
                                      document::ByteStream* maskStream, int maskWidth,
                                      int maskHeight, bool maskInvert) {
  if (!CheckImage(stream, width, height, colorMap)) return;
  if (!ImageSizeOk(maskWidth, maskHeight, 1)) {
    ReportBadSize(maskStream, maskWidth, maskHeight);
    return;
  }
  // A mask finer than the image keeps its resolution as a soft mask at the
  // device's; so does an image larger than the page, whose own-size mask
  // bitmap could pass anything the page needs.
  const int64_t imagePixels = int64_t{width} * height;
  const int64_t pagePixels = int64_t{bitmap->width} * bitmap->height;
  if (maskWidth > width || maskHeight > height || imagePixels > pagePixels) {
    document::PdfValue decode;
    decode.SetNewArray(xref);
    document::PdfValue low;
    document::PdfValue high;
    low.SetInt(maskInvert ? 0 : 1);
    high.SetInt(maskInvert ? 1 : 0);
    decode.GetArray()->PushValue(&low);
    decode.GetArray()->PushValue(&high);
    content::ImageColorMap maskMap(1, decode, std::make_unique<content::DeviceGraySpace>());
    PaintImageWithSoftMask(state, reference, stream, width, height, colorMap, maskStream, maskWidth,
                           maskHeight, &maskMap);
    return;
  }

  // The mask on the image's own pixel grid; painted samples become set bits.
  auto maskBitmap =
      std::make_unique<RasterBitmap>(width, height, 1, BitmapMode::Bilevel, false, true);
  const double maskMatrix[6] = {static_cast<double>(width),  0, 0,
                                static_cast<double>(height), 0, 0};
  FillStencilMask(maskBitmap.get(), false, maskStream, maskWidth, maskHeight, maskInvert,
                  maskMatrix);
  maskStream->StopReading();
  DrawSampledImage(state, stream, width, height, colorMap, nullptr, maskBitmap.get(), false);
}

void RasterDevice::PaintImageWithSoftMask(content::GraphicsState* state, const document::PdfValue*,
                                          document::ByteStream* stream, int width, int height,
                                          content::ImageColorMap* colorMap,
                                          document::ByteStream* maskStream, int maskWidth,
                                          int maskHeight, content::ImageColorMap* maskColorMap) {
  if (!CheckImage(stream, width, height, colorMap) ||
      !CheckImage(maskStream, maskWidth, maskHeight, maskColorMap)) {
    return;
  }
  double matrix[6];
  if (!MakeImageMatrix(*state, matrix)) return;

  // The mask lands on the same device pixels as the image will.
  auto* softMask =
      new RasterBitmap(bitmap->width, bitmap->height, 1, BitmapMode::Gray8, false, true);
  {
    std::unique_ptr<RasterBitmap> guard(softMask);
    Rasterizer maskRasterizer(softMask, vectorAntialias, HalftoneParams());
    const uint8_t black[3] = {0, 0, 0};
    maskRasterizer.Erase(black, 0);
    const int components = maskColorMap->ComponentCount();
    ImageRowReader maskReader(maskStream, maskWidth, components, maskColorMap->BitsPerComponent());
    maskReader.Rewind();
    const std::vector<uint8_t> lookup = MakeImageLookupTable(*maskColorMap, BitmapMode::Gray8);
    ImageRowSource source{&maskReader, maskColorMap,
                          nullptr,     nullptr,
                          maskWidth,   maskHeight,
                          0,           components,
                          false,       lookup.empty() ? nullptr : lookup.data()};
    if (maskReader.IsOk()) {
      maskRasterizer.PaintSampledImage(ReadImageRow, &source, BitmapMode::Gray8, false, maskWidth,
                                       maskHeight, matrix);
    }
    maskStream->StopReading();
    guard.release();
  }

  // A soft mask already in force (from the graphics state) still applies to
  // the image, and stays in force after it: the image's mask is multiplied
  // into it inside a state of its own.
  rasterizer->PushState();
  MultiplySoftMask(softMask, rasterizer->state->softMask);
  rasterizer->ReplaceSoftMask(softMask);
  DrawSampledImage(state, stream, width, height, colorMap, nullptr, nullptr, false);
  rasterizer->PopState();
}

}  // namespace morvenda::raster
