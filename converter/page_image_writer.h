// Turns one rendered page (an in-memory BMP image) into one output file of
// the chosen format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "converter/output_format.h"

namespace morvenda::imaging {
class DibImage;
class RasterImage;
class TiffWriter;
struct EncoderOptions;
enum class ImageType : int;
}  // namespace morvenda::imaging

namespace morvenda::converter {

// Decides the output's pixel format, attaches the page, moves very large
// pages to a temporary BMP file, and writes the file through the writer of
// the format. The converter makes one per page (one per document for
// multi-page TIFF).
class PageImageWriter {
 public:
  // Pages with more 24-bit pixel bytes than this go through a temporary file.
  static constexpr int64_t kSpillThreshold = 268435456;
  static constexpr int kDefaultResolution = 120;
  static constexpr int kMinimumResolution = 72;

  PageImageWriter();
  ~PageImageWriter();

  PageImageWriter(const PageImageWriter&) = delete;
  PageImageWriter& operator=(const PageImageWriter&) = delete;

  // Attaches the page. image is the whole BMP image (file header, information
  // header, rows) of imageSize bytes; it stays owned by the caller, must live
  // until Save has returned, and gets the stored resolution written into its
  // header. Returns 1.
  int Setup(int width, int height, int bitsPerPixel, int grayscale, OutputFormat format,
            const std::string& outputPath, uint8_t* image, int64_t imageSize, int multiPage);

  void SetCompression(CompressionCode code) { compression_ = code; }
  // Clamps to 1..100 and gives the stored quality.
  int SetJpegQuality(int quality);
  // Ignored while no page is attached; otherwise at least 72 dpi, stored and
  // written into the page's header.
  void SetXResolution(int dpi);
  void SetYResolution(int dpi);
  // Stores the angle as 0..359 (360 for negative multiples of 360).
  void SetRotation(int degrees);
  // Keeps the previous value of a size that is 0 or less.
  void SetOutputSize(int width, int height);

  // Writes the output file. False when no file was written: it could not be
  // created or completed, the page is unusable, or the format has no writer
  // yet. Raw and Psd accept the page without writing a file.
  bool Save(const std::string& path);

  // Forgets the page and deletes its temporary file.
  void ReleaseResources();

  // Colour-table entries of a palette depth: 2, 16, 256, else 0.
  static int GetPaletteSize(int depth);
  // The TIFF compression value (imaging/raster_encoders.h) for a code at a
  // depth of 1, 4, 8 or 24 bits.
  static uint32_t TiffCompressionFor(CompressionCode code, int depth);

  // For tests: spill pages above this many bytes instead of the real 256 MiB.
  void SetSpillThreshold(int64_t bytes) { spillThreshold_ = bytes; }

  // What Setup and the setters decided.
  OutputFormat Format() const { return format_; }
  int BitDepth() const { return bitDepth_; }
  int PaletteDepth() const { return paletteDepth_; }
  int Grayscale() const { return grayscale_; }
  int MultiPage() const { return multiPage_; }
  int XResolution() const { return xResolution_; }
  int YResolution() const { return yResolution_; }
  int JpegQuality() const { return jpegQuality_; }
  CompressionCode Compression() const { return compression_; }
  int Rotation() const { return rotation_; }
  int OutputWidth() const { return outputWidth_; }
  int OutputHeight() const { return outputHeight_; }
  const std::string& TempFileName() const { return tempFileName_; }
  const std::string& OutputPath() const { return outputPath_; }

 private:
  void AttachBmpImage(uint8_t* image, int64_t imageSize);
  bool IsVeryLarge() const;
  void SpillToTempFile();
  void RemoveTempFile();
  // The page as a kit picture: from the temporary file of a spilled page,
  // else from memory. False when the page is missing or damaged.
  bool LoadPicture(imaging::DibImage& picture) const;
  bool WriteEmf(const std::string& path);
  bool WriteWmf(const std::string& path);
  bool WriteNothing(const std::string& path);

  // Raster formats. Each gets the page into a kit picture, applies the
  // format's colour step, resolution, turn and resampling, and saves; false
  // when any step fails (then no file, or no further multi-page page).
  bool WriteRaster(const std::string& path, imaging::ImageType type);
  bool WriteTiff(const std::string& path);
  bool WriteSka(const std::string& path);
  // The page as a kit raster picture.
  bool LoadRasterPicture(imaging::RasterImage& picture) const;
  // Gray and palette decisions of each format.
  bool ApplyColorStep(imaging::RasterImage& picture) const;
  bool StandardColorStep(imaging::RasterImage& picture) const;
  // Reduces to paletteDepth bits (1: black and white; 4 and 8: the
  // quantizer's colours).
  bool ReducePalette(imaging::RasterImage& picture) const;
  bool ApplyRotation(imaging::RasterImage& picture) const;
  // Resolution, turn and resampling, shared by every raster writer.
  bool ApplyGeometry(imaging::RasterImage& picture) const;

  uint8_t* image_ = nullptr;  // not owned
  int64_t imageSize_ = 0;
  uint8_t* infoHeader_ = nullptr;  // image_ + 14
  std::string tempFileName_;
  std::string outputPath_;
  OutputFormat format_ = OutputFormat::Bmp;
  int width_ = 0;
  int height_ = 0;
  int bitDepth_ = 0;
  int xResolution_ = kDefaultResolution;
  int yResolution_ = kDefaultResolution;
  int jpegQuality_ = 75;
  CompressionCode compression_ = CompressionCode::Automatic;
  int grayscale_ = 0;
  int multiPage_ = 0;
  int rotation_ = 0;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  int64_t headerSize_ = 0;
  int64_t pixelBytes_ = 0;
  int64_t rowStride_ = 0;
  int paletteDepth_ = 0;
  std::FILE* multiPageFile_ = nullptr;  // owned; opened by the TIFF writer
  // The multi-page TIFF stream on multiPageFile_; always closed before it.
  std::unique_ptr<imaging::TiffWriter> tiffImage_;
  int64_t spillThreshold_ = kSpillThreshold;
};

}  // namespace morvenda::converter
