#include "converter/page_image_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "imaging/dib_image.h"
#include "imaging/emf_writer.h"
#include "imaging/metafile_device.h"
#include "imaging/raster_encoders.h"
#include "imaging/tiff_encoder.h"
#include "imaging/wmf_writer.h"
#include "platform/file_system.h"

namespace morvenda::converter {

namespace {

constexpr int64_t kFileHeaderSize = 14;
constexpr int64_t kInfoHeaderSize = 40;
constexpr int64_t kXPixelsPerMetreAt = kFileHeaderSize + 24;
constexpr int64_t kYPixelsPerMetreAt = kFileHeaderSize + 28;
constexpr int kLargestWmfCoordinate = 32767;
constexpr char kProgramName[] = "Morvenda";
constexpr char kPictureName[] = "page";

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool IsPaletteDepth(int depth) { return depth == 1 || depth == 4 || depth == 8; }

// The depth a format can hold, from the starting depth (step 4 of the set-up).
int DepthForFormat(OutputFormat format, int depth, int& grayscale) {
  switch (format) {
    case OutputFormat::Jpeg:
    case OutputFormat::Jp2:
    case OutputFormat::Jpc:
    case OutputFormat::Ras:
    case OutputFormat::Pnm:
      return grayscale ? 8 : 24;
    case OutputFormat::Wbmp:
    case OutputFormat::Jbg:
      return 1;
    case OutputFormat::Mng:
      return 24;
    case OutputFormat::Tga:
      return depth == 8 ? 8 : 24;
    case OutputFormat::Ska:
      return std::clamp(depth, 4, 8);
    case OutputFormat::Pgx:
      grayscale = 1;
      return 8;
    default:
      return depth;
  }
}

// The frame of a metafile in 0.01 mm: the picture measured in the reference
// screen's pixels.
int32_t FrameExtent(int millimetres, int pixels, int screenPixels) {
  const int64_t product = int64_t{millimetres} * pixels;
  return static_cast<int32_t>(static_cast<double>(product) * 100.0 / screenPixels);
}

// Pages are painted on white whatever the converter's fill colour.
void PaintWhiteBackground(imaging::MetafileDevice& device, int width, int height) {
  using imaging::kNoObject;
  const imaging::ObjectHandle pen = device.CreatePen(imaging::kPenSolid, 1, imaging::kWhite);
  const imaging::ObjectHandle previousPen = device.SelectObject(pen);
  const imaging::ObjectHandle brush = device.CreateSolidBrush(imaging::kWhite);
  const imaging::ObjectHandle previousBrush = device.SelectObject(brush);
  device.Rectangle(0, 0, width, height);
  // A classic metafile cannot name the previous objects; then they stay.
  if (previousPen != kNoObject) device.SelectObject(previousPen);
  if (previousBrush != kNoObject) device.SelectObject(previousBrush);
  device.DeleteObject(pen);
  device.DeleteObject(brush);
}

bool WriteAll(int fd, const uint8_t* data, int64_t size) {
  while (size > 0) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(size, int64_t{1} << 30));
    const ssize_t written = write(fd, data, chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

PageImageWriter::PageImageWriter() = default;

PageImageWriter::~PageImageWriter() {
  // The TIFF stream sits on the file: it ends first, so libtiff never
  // flushes into a closed descriptor.
  if (tiffImage_) tiffImage_->Close();
  if (multiPageFile_) std::fclose(multiPageFile_);
  ReleaseResources();
}

int PageImageWriter::GetPaletteSize(int depth) {
  switch (depth) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

int PageImageWriter::Setup(int width, int height, int bitsPerPixel, int grayscale,
                           OutputFormat format, const std::string& outputPath, uint8_t* image,
                           int64_t imageSize, int multiPage) {
  // A writer reused for the next page must not leave the last page's file.
  RemoveTempFile();
  width_ = width;
  height_ = height;
  grayscale_ = grayscale ? 1 : 0;
  multiPage_ = multiPage ? 1 : 0;
  const int code = static_cast<int>(format);
  format_ = code >= 1 && code <= 22 ? format : OutputFormat::Bmp;

  int depth = 24;
  if (IsPaletteDepth(bitsPerPixel)) {
    depth = DepthForFormat(format_, bitsPerPixel, grayscale_);
  } else if (format_ == OutputFormat::Gif) {
    depth = 8;
  } else {
    depth = DepthForFormat(format_, 24, grayscale_);
  }
  if (IsPaletteDepth(depth)) {
    paletteDepth_ = depth;
    bitDepth_ = 24;
  } else {
    paletteDepth_ = 0;
    bitDepth_ = depth;
  }

  if (!outputPath.empty()) outputPath_ = outputPath;
  AttachBmpImage(image, imageSize);
  SetXResolution(xResolution_);
  SetYResolution(yResolution_);
  if (IsVeryLarge()) SpillToTempFile();
  return 1;
}

void PageImageWriter::AttachBmpImage(uint8_t* image, int64_t imageSize) {
  rowStride_ = (std::max<int64_t>(0, width_) * bitDepth_ + 31) / 32 * 4;
  headerSize_ = kInfoHeaderSize + 4 * GetPaletteSize(bitDepth_);
  pixelBytes_ = std::max<int64_t>(0, height_) * rowStride_;
  // Without both headers there is nothing to write resolutions into.
  if (!image || imageSize < kFileHeaderSize + kInfoHeaderSize) {
    image_ = nullptr;
    imageSize_ = 0;
    infoHeader_ = nullptr;
    return;
  }
  image_ = image;
  imageSize_ = imageSize;
  infoHeader_ = image + kFileHeaderSize;
}

int PageImageWriter::SetJpegQuality(int quality) {
  jpegQuality_ = std::clamp(quality, 1, 100);
  return jpegQuality_;
}

void PageImageWriter::SetXResolution(int dpi) {
  if (!image_) return;
  xResolution_ = std::max(dpi, kMinimumResolution);
  PutU32(image_ + kXPixelsPerMetreAt, imaging::PixelsPerMetre(xResolution_));
}

void PageImageWriter::SetYResolution(int dpi) {
  if (!image_) return;
  yResolution_ = std::max(dpi, kMinimumResolution);
  PutU32(image_ + kYPixelsPerMetreAt, imaging::PixelsPerMetre(yResolution_));
}

void PageImageWriter::SetRotation(int degrees) {
  // In 64 bits: the magnitude of the smallest int does not fit an int.
  int64_t magnitude = std::llabs(int64_t{degrees});
  if (magnitude >= 360) magnitude %= 360;
  rotation_ = static_cast<int>(degrees < 0 ? 360 - magnitude : magnitude);
}

void PageImageWriter::SetOutputSize(int width, int height) {
  if (width > 0) outputWidth_ = width;
  if (height > 0) outputHeight_ = height;
}

bool PageImageWriter::IsVeryLarge() const {
  if (width_ <= 0 || height_ <= 0) return false;
  return int64_t{width_} * height_ * 3 > spillThreshold_;
}

void PageImageWriter::SpillToTempFile() {
  if (!image_) return;
  // An exclusive, private file with an unpredictable name: nothing planted in
  // the shared folder can take the write.
  std::string pattern = platform::TemporaryFolder() + "/ZQ_XXXXXX.bmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return;
  tempFileName_ = name.data();
  bool written = WriteAll(fd, image_, imageSize_);
  if (close(fd) != 0) written = false;
  // An incomplete file would lose the page; the image in memory is still
  // there, and with no file name the writers take it instead.
  if (!written) RemoveTempFile();
}

void PageImageWriter::RemoveTempFile() {
  if (tempFileName_.empty()) return;
  unlink(tempFileName_.c_str());
  tempFileName_.clear();
}

void PageImageWriter::ReleaseResources() {
  image_ = nullptr;
  imageSize_ = 0;
  infoHeader_ = nullptr;
  RemoveTempFile();
}

bool PageImageWriter::LoadPicture(imaging::DibImage& picture) const {
  if (!image_) return false;
  bool loaded = false;
  if (!tempFileName_.empty() && IsVeryLarge()) {
    loaded = picture.LoadBmpFile(tempFileName_);
  } else {
    // The information header and the rows, as many as the page size needs.
    const int64_t bytes = headerSize_ + pixelBytes_;
    loaded = bytes <= imageSize_ - kFileHeaderSize &&
             picture.CreateFromDib(infoHeader_, static_cast<size_t>(bytes));
  }
  // A header that disagrees with the page size is a damaged page.
  return loaded && picture.Width() == width_ && picture.Height() == height_;
}

bool PageImageWriter::Save(const std::string& path) {
  using imaging::ImageType;
  switch (format_) {
    case OutputFormat::Emf:
      return WriteEmf(path);
    case OutputFormat::Wmf:
      return WriteWmf(path);
    case OutputFormat::Raw:
    case OutputFormat::Psd:
      return WriteNothing(path);
    case OutputFormat::Gif:
      return WriteRaster(path, ImageType::Gif);
    case OutputFormat::Jpeg:
      return WriteRaster(path, ImageType::Jpeg);
    case OutputFormat::Png:
      return WriteRaster(path, ImageType::Png);
    case OutputFormat::Ico:
      return WriteRaster(path, ImageType::Ico);
    case OutputFormat::Tiff:
      return WriteTiff(path);
    case OutputFormat::Tga:
      return WriteRaster(path, ImageType::Tga);
    case OutputFormat::Pcx:
      return WriteRaster(path, ImageType::Pcx);
    case OutputFormat::Wbmp:
      return WriteRaster(path, ImageType::Wbmp);
    case OutputFormat::Jp2:
      return WriteRaster(path, ImageType::Jp2);
    case OutputFormat::Jpc:
      return WriteRaster(path, ImageType::Jpc);
    case OutputFormat::Pgx:
      return WriteRaster(path, ImageType::Pgx);
    case OutputFormat::Pnm:
      return WriteRaster(path, ImageType::Pnm);
    case OutputFormat::Ras:
      return WriteRaster(path, ImageType::Ras);
    case OutputFormat::Jbg:
      return WriteRaster(path, ImageType::Jbg);
    case OutputFormat::Mng:
      return WriteRaster(path, ImageType::Mng);
    case OutputFormat::Ska:
      return WriteSka(path);
    case OutputFormat::Dcx:
      // The PCX coder behind a DCX page table.
      return WriteRaster(path, ImageType::Dcx);
    case OutputFormat::Bmp:
    default:
      return WriteRaster(path, ImageType::Bmp);
  }
}

bool PageImageWriter::WriteEmf(const std::string&) {
  // Like the other metafile writer, this one creates the file named at Setup.
  imaging::DibImage picture;
  if (!LoadPicture(picture)) return false;
  // The free rotation also serves quarter turns here.
  if (rotation_ != 0 && !picture.RotateFree(rotation_)) return false;
  // A turned page keeps its proportions: frame and drawing follow the turned
  // picture, not the page as rendered.
  const int width = picture.Width();
  const int height = picture.Height();
  const imaging::ScreenMetrics& screen = imaging::kReferenceScreen;
  const imaging::EmfRect frame{0, 0,
                               FrameExtent(screen.widthMillimetres, width, screen.widthPixels),
                               FrameExtent(screen.heightMillimetres, height, screen.heightPixels)};
  imaging::EmfWriter metafile;
  if (!metafile.Create(outputPath_, frame, kProgramName, kPictureName, screen)) return false;
  PaintWhiteBackground(metafile, width, height);
  picture.Draw(metafile, 0, 0, width, height);
  return metafile.Close();
}

bool PageImageWriter::WriteWmf(const std::string&) {
  imaging::DibImage picture;
  if (!LoadPicture(picture)) return false;
  if (rotation_ != 0 && !picture.RotateFree(rotation_)) return false;
  const int width = picture.Width();
  const int height = picture.Height();
  // Classic metafile coordinates are 16-bit; a larger page would wrap into a
  // corrupt picture, so it is refused before any file is made.
  if (width > kLargestWmfCoordinate || height > kLargestWmfCoordinate) return false;
  imaging::WmfWriter metafile;
  if (!metafile.Create(outputPath_)) return false;
  PaintWhiteBackground(metafile, width, height);
  picture.SetXResolution(xResolution_);
  picture.SetYResolution(yResolution_);
  picture.Draw(metafile, 0, 0, width, height);
  return metafile.Close();
}

bool PageImageWriter::WriteNothing(const std::string&) { return true; }

}  // namespace morvenda::converter
