// JPEG through libjpeg: gray pictures as one component, everything else as
// YCbCr with the colour differences at half resolution; JFIF density in dpi.
#include <algorithm>
#include <csetjmp>
#include <cstdio>

// libjpeg's header needs FILE declared before it.
#include <jpeglib.h>

#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

// libjpeg's largest side.
constexpr int kMaxJpegSide = 65500;

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// The default error_exit ends the process; this one jumps back so the page
// fails alone. Messages stay quiet.
[[noreturn]] void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

// Only C calls and trivially destructible locals between setjmp and any
// longjmp back to it; the row buffer belongs to the caller.
bool RunJpegWrite(const RasterImage& image, const EncoderOptions& options, bool gray,
                  std::FILE* file, uint8_t* row) {
  jpeg_compress_struct info{};
  ErrorJump errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpOnError;
  errors.manager.emit_message = IgnoreMessage;
  errors.manager.output_message = IgnoreOutput;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.Width());
  info.image_height = static_cast<JDIMENSION>(image.Height());
  info.input_components = gray ? 1 : 3;
  info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(options.jpegQuality, 1, 100), TRUE);
  if (options.jpegProgressive) {
    info.optimize_coding = TRUE;
    jpeg_simple_progression(&info);
  }
  info.write_JFIF_header = TRUE;
  info.density_unit = 1;  // dots per inch
  info.X_density = static_cast<UINT16>(std::clamp(image.XDpi(), 1, 0xFFFF));
  info.Y_density = static_cast<UINT16>(std::clamp(image.YDpi(), 1, 0xFFFF));
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    if (gray) {
      GrayRow(image, y, row);
    } else {
      ColorRow(image, y, row);
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool WriteJpegFile(const RasterImage& image, const std::string& path,
                   const EncoderOptions& options) {
  if (!image.IsValid() || image.Width() > kMaxJpegSide || image.Height() > kMaxJpegSide) {
    return false;
  }
  const bool gray = image.IsGrayRamp();
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 3);
  OutputFile file;
  if (!file.Open(path)) return false;
  if (!RunJpegWrite(image, options, gray, file.Handle(), row.data())) {
    file.Abandon();
    return false;
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
