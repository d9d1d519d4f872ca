#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

bool SaveImage(const RasterImage& image, const std::string& path, ImageType type,
               const EncoderOptions& options) {
  switch (type) {
    case ImageType::Bmp:
      return WriteBmpFile(image, path);
    case ImageType::Gif:
      return WriteGifFile(image, path);
    case ImageType::Jpeg:
      return WriteJpegFile(image, path, options);
    case ImageType::Png:
      return WritePngFile(image, path);
    case ImageType::Ico:
      return WriteIcoFile(image, path);
    case ImageType::Tiff:
      return WriteTiffFile(image, path, options);
    case ImageType::Tga:
      return WriteTgaFile(image, path);
    case ImageType::Pcx:
      return WritePcxFile(image, path);
    case ImageType::Dcx:
      return WriteDcxFile(image, path);
    case ImageType::Wbmp:
      return WriteWbmpFile(image, path);
    case ImageType::Jp2:
      return WriteJpeg2000File(image, path, true, options);
    case ImageType::Jpc:
      return WriteJpeg2000File(image, path, false, options);
    case ImageType::Pgx:
      return WritePgxFile(image, path);
    case ImageType::Pnm:
      return WritePnmFile(image, path);
    case ImageType::Ras:
      return WriteSunRasterFile(image, path);
    case ImageType::Jbg:
      return WriteJbigFile(image, path);
    case ImageType::Mng:
      return WriteMngFile(image, path);
    case ImageType::Ska:
      // No published description of the SKA layout exists; it is not written.
      return false;
  }
  return false;
}

}  // namespace morvenda::imaging
