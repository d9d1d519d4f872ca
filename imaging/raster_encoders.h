// The imaging kit's encoders: one picture into one file of a raster format.
// Each refuses sizes its format cannot hold, catches its library's errors,
// and leaves no file behind when it fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/raster_image.h"

namespace morvenda::imaging {

// The kit's type codes (Dcx is the PCX coder behind a DCX page table).
enum class ImageType : int {
  Bmp = 1,
  Gif = 2,
  Jpeg = 3,
  Png = 4,
  Ico = 5,
  Tiff = 6,
  Tga = 7,
  Pcx = 8,
  Wbmp = 9,
  Jp2 = 11,
  Jpc = 12,
  Pgx = 13,
  Pnm = 14,
  Ras = 15,
  Jbg = 16,
  Mng = 17,
  Ska = 18,
  Dcx = 21,
};

// TIFF compression values the kit takes: the TIFF numbers, and its own value
// for JPEG (written as TIFF compression 7, colour as YCbCr).
constexpr uint32_t kTiffNone = 1;
constexpr uint32_t kTiffCcittRle = 2;
constexpr uint32_t kTiffCcittGroup3 = 3;
constexpr uint32_t kTiffCcittGroup4 = 4;
constexpr uint32_t kTiffLzw = 5;
constexpr uint32_t kTiffPackBits = 32773;
constexpr uint32_t kTiffJpeg = 19999;

struct EncoderOptions {
  int jpegQuality = 75;  // 1..100; JPEG, TIFF JPEG, JPEG 2000
  bool jpegProgressive = false;
  uint32_t tiffCompression = kTiffNone;
};

// Saves with the encoder of type. False for a type without an encoder (SKA
// among them) and for any failure of the encoder.
bool SaveImage(const RasterImage& image, const std::string& path, ImageType type,
               const EncoderOptions& options);

bool WriteBmpFile(const RasterImage& image, const std::string& path);
bool WriteGifFile(const RasterImage& image, const std::string& path);
bool WriteJpegFile(const RasterImage& image, const std::string& path,
                   const EncoderOptions& options);
bool WritePngFile(const RasterImage& image, const std::string& path);
bool WriteIcoFile(const RasterImage& image, const std::string& path);
bool WriteTgaFile(const RasterImage& image, const std::string& path);
bool WritePcxFile(const RasterImage& image, const std::string& path);
bool WriteDcxFile(const RasterImage& image, const std::string& path);
bool WriteWbmpFile(const RasterImage& image, const std::string& path);
// JP2 file (withFileFormat) or bare JPC code stream.
bool WriteJpeg2000File(const RasterImage& image, const std::string& path, bool withFileFormat,
                       const EncoderOptions& options);
bool WritePgxFile(const RasterImage& image, const std::string& path);
bool WritePnmFile(const RasterImage& image, const std::string& path);
bool WriteSunRasterFile(const RasterImage& image, const std::string& path);
bool WriteJbigFile(const RasterImage& image, const std::string& path);
bool WriteMngFile(const RasterImage& image, const std::string& path);
// One-page TIFF; the multi-page stream is TiffWriter (tiff_encoder.h).
bool WriteTiffFile(const RasterImage& image, const std::string& path,
                   const EncoderOptions& options);

// A PNG data stream in memory (signature and chunks); MNG reuses its chunks.
bool EncodePng(const RasterImage& image, bool withResolution, std::vector<uint8_t>& out);

}  // namespace morvenda::imaging
