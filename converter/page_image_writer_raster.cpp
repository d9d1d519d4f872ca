// The raster writers of PageImageWriter: every format saved through the
// imaging kit's raster picture and encoders.
#include <cstdio>
#include <vector>

#include "converter/page_image_writer.h"
#include "imaging/color_quantizer.h"
#include "imaging/dib_image.h"
#include "imaging/raster_encoders.h"
#include "imaging/raster_image.h"
#include "imaging/tiff_encoder.h"

namespace morvenda::converter {

namespace {

bool IsPaletteDepth(int depth) { return depth == 1 || depth == 4 || depth == 8; }

}  // namespace

uint32_t PageImageWriter::TiffCompressionFor(CompressionCode code, int depth) {
  using namespace imaging;
  if (code == CompressionCode::None) return kTiffNone;
  switch (depth) {
    case 1:
      switch (code) {
        case CompressionCode::Lzw:
          return kTiffLzw;
        case CompressionCode::CcittGroup3:
          return kTiffCcittGroup3;
        case CompressionCode::CcittRle:
          return kTiffCcittRle;
        default:
          // JPEG cannot hold one-bit pages: those get Group 4 like the rest.
          return kTiffCcittGroup4;
      }
    case 4:
      return code == CompressionCode::PackBits ? kTiffPackBits : kTiffLzw;
    case 8:
      switch (code) {
        case CompressionCode::Jpeg:
          return kTiffJpeg;
        case CompressionCode::PackBits:
          return kTiffPackBits;
        default:
          return kTiffLzw;
      }
    default:
      switch (code) {
        case CompressionCode::Lzw:
          return kTiffLzw;
        case CompressionCode::PackBits:
          return kTiffPackBits;
        default:
          return kTiffJpeg;
      }
  }
}

bool PageImageWriter::LoadRasterPicture(imaging::RasterImage& picture) const {
  imaging::DibImage dib;
  return LoadPicture(dib) && picture.CreateFromDib(dib);
}

bool PageImageWriter::ReducePalette(imaging::RasterImage& picture) const {
  if (paletteDepth_ == 1) return picture.DecreaseBpp(1, nullptr, 2);
  const int colors = paletteDepth_ == 4 ? 16 : 256;
  imaging::ColorQuantizer quantizer(colors, paletteDepth_ == 4 ? 8 : 7);
  quantizer.Process(picture);
  std::vector<uint8_t> buffer(static_cast<size_t>(colors) * 4);
  quantizer.GetPalette(buffer.data());
  std::vector<imaging::RgbColor> palette;
  // Only the colours found: unused black entries would attract dark pixels.
  const int found = quantizer.ColorCount();
  for (int i = 0; i < found; ++i) {
    const uint8_t* entry = buffer.data() + 4 * i;
    palette.push_back(imaging::RgbColor{entry[2], entry[1], entry[0]});
  }
  return picture.DecreaseBpp(paletteDepth_, palette.data(), found);
}

bool PageImageWriter::StandardColorStep(imaging::RasterImage& picture) const {
  if (!IsPaletteDepth(paletteDepth_)) return true;
  if (grayscale_ && paletteDepth_ != 1) picture.GrayScale();
  return ReducePalette(picture);
}

bool PageImageWriter::ApplyColorStep(imaging::RasterImage& picture) const {
  switch (format_) {
    case OutputFormat::Jpeg:
    case OutputFormat::Jp2:
    case OutputFormat::Jpc:
    case OutputFormat::Ras:
    case OutputFormat::Pnm:
      if (grayscale_) picture.GrayScale();
      return true;
    case OutputFormat::Pgx:
      picture.GrayScale();
      return true;
    case OutputFormat::Jbg:
      return ReducePalette(picture);
    case OutputFormat::Mng:
      return true;
    case OutputFormat::Tga:
      if (paletteDepth_ != 8) return true;
      if (grayscale_) {
        picture.GrayScale();
        return true;
      }
      return ReducePalette(picture);
    default:
      return StandardColorStep(picture);
  }
}

bool PageImageWriter::ApplyRotation(imaging::RasterImage& picture) const {
  switch (rotation_) {
    case 0:
      return true;
    case 90:
      picture.RotateRight();
      return true;
    case 180:
      picture.RotateRight();
      picture.RotateRight();
      return true;
    case 270:
      picture.RotateLeft();
      return true;
    default:
      return picture.Rotate(rotation_);
  }
}

bool PageImageWriter::ApplyGeometry(imaging::RasterImage& picture) const {
  picture.SetXDpi(xResolution_);
  picture.SetYDpi(yResolution_);
  if (!ApplyRotation(picture)) return false;
  if (outputWidth_ > 0 && outputHeight_ > 0) return picture.Resample(outputWidth_, outputHeight_);
  return true;
}

bool PageImageWriter::WriteRaster(const std::string& path, imaging::ImageType type) {
  imaging::RasterImage picture;
  if (!LoadRasterPicture(picture) || !ApplyColorStep(picture) || !ApplyGeometry(picture)) {
    return false;
  }
  imaging::EncoderOptions options;
  options.jpegQuality = jpegQuality_;
  // The kit's codec option 24 for JPEG: progressive, optimised coding.
  options.jpegProgressive = type == imaging::ImageType::Jpeg;
  return imaging::SaveImage(picture, path, type, options);
}

bool PageImageWriter::WriteTiff(const std::string& path) {
  if (multiPage_ && !multiPageFile_) {
    // Created or emptied at the first page; a file that cannot be opened
    // fails the page (the next page tries again).
    multiPageFile_ = path.empty() ? nullptr : std::fopen(path.c_str(), "w+b");
    if (!multiPageFile_) return false;
    tiffImage_ = std::make_unique<imaging::TiffWriter>();
    if (!tiffImage_->Open(multiPageFile_)) {
      tiffImage_.reset();
      std::fclose(multiPageFile_);
      multiPageFile_ = nullptr;
      return false;
    }
  }
  imaging::RasterImage picture;
  if (!LoadRasterPicture(picture)) return false;
  const bool jpeg = compression_ == CompressionCode::Jpeg;
  if (IsPaletteDepth(paletteDepth_)) {
    if (paletteDepth_ == 8 && jpeg) grayscale_ = 1;
    if (grayscale_ && paletteDepth_ != 1) picture.GrayScale();
    // JPEG leaves 4- and 8-bit pages unreduced; a one-bit page is reduced
    // anyway, since JPEG cannot hold it and it is stored as Group 4.
    if ((!jpeg || paletteDepth_ == 1) && !ReducePalette(picture)) return false;
  }
  if (!ApplyGeometry(picture)) return false;
  imaging::EncoderOptions options;
  options.jpegQuality = jpegQuality_;
  const int depth = IsPaletteDepth(paletteDepth_) ? paletteDepth_ : bitDepth_;
  options.tiffCompression = TiffCompressionFor(compression_, depth);
  if (!multiPage_) return imaging::WriteTiffFile(picture, path, options);
  if (!tiffImage_ || !tiffImage_->IsOpen()) return false;
  const bool appended = tiffImage_->AppendPage(picture, options, true);
  RemoveTempFile();
  return appended;
}

bool PageImageWriter::WriteSka(const std::string&) {
  // No public description of the SKA layout exists, so this system does not
  // write it: the page is reported as not written.
  return false;
}

}  // namespace morvenda::converter
