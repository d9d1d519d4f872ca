// PNG through libpng: palette pictures with PLTE at their own depth, colour
// as 8-bit RGB, resolution in pHYs (pixels per metre).
#include <png.h>

#include "imaging/dib_image.h"
#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

// libpng's own error handler prints and then ends the process unless a jump
// buffer is set; this one only jumps back.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

void AppendToVector(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void NoFlush(png_structp) {}

// Only C calls and trivially destructible locals between setjmp and any
// longjmp back to it; the rows were prepared by the caller.
bool RunPngWrite(const RasterImage& image, bool withResolution, png_bytep* rows,
                 const png_color* palette, int paletteSize, std::vector<uint8_t>* out) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToVector, NoFlush);
  // Rendered pages are mostly flat paper: the Up filter and a light zlib
  // level write a page several times faster than libpng's adaptive filters
  // at level 6, for files only a little larger.
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  const bool color = image.BitsPerPixel() == 24;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()),
               static_cast<png_uint_32>(image.Height()), color ? 8 : image.BitsPerPixel(),
               color ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!color) png_set_PLTE(png, info, palette, paletteSize);
  if (withResolution) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(PixelsPerMetre(image.XDpi())),
                 static_cast<png_uint_32>(PixelsPerMetre(image.YDpi())), PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const RasterImage& image, bool withResolution, std::vector<uint8_t>& out) {
  if (!image.IsValid()) return false;
  // PNG sizes are 31-bit; libpng checks its own limits and fails through the
  // handler above.
  const int bits = image.BitsPerPixel();
  const size_t rowBytes =
      bits == 24 ? image.RowBytes() : (static_cast<size_t>(image.Width()) * bits + 7) / 8;
  std::vector<uint8_t> packed;
  std::vector<png_bytep> rows(static_cast<size_t>(image.Height()));
  if (bits == 24) {
    for (int y = 0; y < image.Height(); ++y) rows[y] = const_cast<png_bytep>(image.Row(y));
  } else {
    packed.resize(rowBytes * image.Height());
    for (int y = 0; y < image.Height(); ++y) {
      rows[y] = packed.data() + rowBytes * y;
      PackIndexRow(image, y, bits, rows[y]);
    }
  }
  std::vector<png_color> palette;
  for (const RgbColor& c : image.Palette()) palette.push_back(png_color{c[0], c[1], c[2]});
  out.clear();
  return RunPngWrite(image, withResolution, rows.data(), palette.data(),
                     static_cast<int>(palette.size()), &out);
}

bool WritePngFile(const RasterImage& image, const std::string& path) {
  std::vector<uint8_t> bytes;
  return EncodePng(image, true, bytes) && WriteWholeFile(path, bytes);
}

}  // namespace morvenda::imaging
