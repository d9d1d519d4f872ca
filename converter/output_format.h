// The code sets that the option parser, the conversion interface and the page
// image writer share: output formats and the compression asked for TIFF.
#pragma once

namespace morvenda::converter {

// Output format codes. The values are part of the conversion interface.
enum class OutputFormat : int {
  Bmp = 1,
  Gif = 2,
  Jpeg = 3,
  Png = 4,
  Ico = 5,
  Tiff = 6,
  Tga = 7,
  Pcx = 8,
  Wbmp = 9,
  Wmf = 10,
  Jp2 = 11,
  Jpc = 12,
  Pgx = 13,
  Pnm = 14,
  Ras = 15,
  Jbg = 16,
  Mng = 17,
  Ska = 18,
  Dcx = 19,
  Emf = 20,
  Raw = 21,
  Psd = 22,
};

// Compression asked for TIFF output; the TIFF writer picks what it can use at
// the page's bit depth.
enum class CompressionCode : int {
  None = 0,
  Lzw = 1,
  Jpeg = 2,
  PackBits = 3,
  CcittGroup4 = 4,
  CcittGroup3 = 5,
  CcittRle = 6,
  Automatic = 19999,
};

}  // namespace morvenda::converter
