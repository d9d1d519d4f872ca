// Option ids of the conversion interface's SetConverterOption.
#pragma once

namespace morvenda::converter {

// The values are part of the conversion interface. Ids 40 and 93 are accepted
// by the interface without effect and have no name.
enum class ConverterOption : int {
  OutputFolder = 1,
  BaseName = 2,
  Zoom = 3,
  FillColor = 4,
  Format = 5,
  BitsPerPixel = 6,
  XResolution = 7,
  YResolution = 8,
  JpegQuality = 9,
  Compression = 10,
  MultiPageTiff = 11,
  Grayscale = 12,
  OutputWidth = 13,
  OutputHeight = 14,
  Rotation = 15,
  DrawText = 16,
  CancelNotify = 91,
  CancelQuery = 92,
};

}  // namespace morvenda::converter
