/*
 * Turns one settings object into a sequence of calls to the caller's setOption, leaving the
 * settings unchanged and keeping no state between calls. Compression and format travel as plain
 * integers, and the gray switch is sent before the depth it belongs to.
 */
#include "converter/apply_settings.h"

namespace morvenda::converter {

void ApplySettings(const ConversionSettings& settings, const OptionSetter& setOption) {
  // Width 800 with height 0 sends neither, so a half-given size has no effect.
  if (settings.outputWidth > 0 && settings.outputHeight > 0) {
    setOption(ConverterOption::OutputWidth, settings.outputWidth);
    setOption(ConverterOption::OutputHeight, settings.outputHeight);
  }
  if (settings.rotation > 0) setOption(ConverterOption::Rotation, settings.rotation);
  if (settings.zoomPercent != 100) setOption(ConverterOption::Zoom, settings.zoomPercent);
  setOption(ConverterOption::XResolution, settings.xResolution);
  setOption(ConverterOption::YResolution, settings.yResolution);
  setOption(ConverterOption::Compression, static_cast<int>(settings.compression));
  setOption(ConverterOption::Format, static_cast<int>(settings.format));
  setOption(ConverterOption::JpegQuality, settings.jpegQuality);
  // Depths 3 and 7 are gray pictures of 4 and 8 bits.
  int depth = 24;
  switch (settings.bitDepth) {
    case 1:
    case 4:
    case 8:
      depth = settings.bitDepth;
      break;
    case 3:
      setOption(ConverterOption::Grayscale, 1);
      depth = 4;
      break;
    case 7:
      setOption(ConverterOption::Grayscale, 1);
      depth = 8;
      break;
    // A depth outside the list, such as 16, is sent as 24.
    default:
      depth = 24;
      break;
  }
  setOption(ConverterOption::BitsPerPixel, depth);
}

}  // namespace morvenda::converter
