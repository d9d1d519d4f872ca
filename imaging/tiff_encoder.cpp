#include "imaging/tiff_encoder.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <vector>

#include "imaging/encoder_support.h"
#include "imaging/output_file.h"

namespace morvenda::imaging {

namespace {

using Stream = TiffWriter::Stream;

// C's update streams need a seek between writing and reading; libtiff reads
// back the previous directory when it links a new one.
void TurnTo(Stream* stream, bool writing) {
  if (stream->lastWasWrite != writing) fseeko(stream->file, 0, SEEK_CUR);
  stream->lastWasWrite = writing;
}

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
  auto* stream = static_cast<Stream*>(handle);
  TurnTo(stream, false);
  return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(size), stream->file));
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  auto* stream = static_cast<Stream*>(handle);
  TurnTo(stream, true);
  const size_t written = std::fwrite(data, 1, static_cast<size_t>(size), stream->file);
  return written == static_cast<size_t>(size) ? size : -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<Stream*>(handle);
  if (fseeko(stream->file, static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  const off_t at = ftello(stream->file);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

// The stream never closes the caller's file.
int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) {
  auto* stream = static_cast<Stream*>(handle);
  std::fflush(stream->file);
  struct stat info {};
  if (fstat(fileno(stream->file), &info) != 0) return 0;
  return static_cast<toff_t>(info.st_size);
}

int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// libtiff's default handlers print to stderr; a page's failure is reported
// by the writer instead.
int RecordError(TIFF*, void* user, const char*, const char*, va_list) {
  static_cast<TiffWriter*>(user)->failed_ = true;
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

uint16_t LibraryCompression(uint32_t value) {
  switch (value) {
    case kTiffCcittRle:
      return COMPRESSION_CCITTRLE;
    case kTiffCcittGroup3:
      return COMPRESSION_CCITTFAX3;
    case kTiffCcittGroup4:
      return COMPRESSION_CCITTFAX4;
    case kTiffLzw:
      return COMPRESSION_LZW;
    case kTiffPackBits:
      return COMPRESSION_PACKBITS;
    case kTiffJpeg:
      return COMPRESSION_JPEG;
    default:
      return COMPRESSION_NONE;
  }
}

// How a picture's pixels are laid out in the file.
enum class Layout { Bilevel, Gray, Palette, Rgb };

}  // namespace

TiffWriter::~TiffWriter() { Close(); }

bool TiffWriter::Open(std::FILE* file) {
  Close();
  if (!file) return false;
  stream_ = Stream{file, true};
  failed_ = false;
  pages_ = 0;
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                       TIFFOpenOptionsFree);
  if (!options) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, this);
  tiff_ = TIFFClientOpenExt("page", "wm", &stream_, ReadProc, WriteProc, SeekProc, CloseProc,
                            SizeProc, NoMap, NoUnmap, options.get());
  return tiff_ != nullptr && !failed_;
}

bool TiffWriter::Close() {
  if (!tiff_) return false;
  TIFFClose(tiff_);
  tiff_ = nullptr;
  const bool flushed = std::fflush(stream_.file) == 0 && !std::ferror(stream_.file);
  return flushed && !failed_;
}

bool TiffWriter::AppendPage(const RasterImage& image, const EncoderOptions& options,
                            bool multiPage) {
  if (!tiff_ || !image.IsValid()) return false;
  failed_ = false;
  const bool written = WritePage(image, options, multiPage) && !failed_;
  // The data and directory reach the file now, so the pages so far are
  // readable even if the run stops.
  const bool flushed = std::fflush(stream_.file) == 0;
  if (written) ++pages_;
  return written && flushed;
}

bool TiffWriter::WritePage(const RasterImage& image, const EncoderOptions& options,
                           bool multiPage) {
  const uint16_t compression = LibraryCompression(options.tiffCompression);
  const bool ccitt = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                     compression == COMPRESSION_CCITTFAX4;
  const bool jpeg = compression == COMPRESSION_JPEG;
  Layout layout = Layout::Rgb;
  if (image.BitsPerPixel() == 1) {
    layout = Layout::Bilevel;
  } else if (image.IsGrayRamp()) {
    layout = Layout::Gray;
  } else if (image.BitsPerPixel() != 24 && !jpeg) {
    layout = Layout::Palette;  // JPEG cannot hold indices: those become colour
  }
  // Fax coding holds one bit per pixel only.
  if (ccitt && layout != Layout::Bilevel) return false;
  if (jpeg && layout == Layout::Bilevel) return false;

  const uint16_t bits = layout == Layout::Bilevel   ? 1
                        : layout == Layout::Palette ? static_cast<uint16_t>(image.BitsPerPixel())
                                                    : 8;
  const uint16_t samples = layout == Layout::Rgb ? 3 : 1;
  TIFF* tif = tiff_;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.Width()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.Height()));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  uint16_t photometric = PHOTOMETRIC_RGB;
  switch (layout) {
    case Layout::Bilevel:
      photometric = PHOTOMETRIC_MINISWHITE;  // fax convention: 1 is ink
      break;
    case Layout::Gray:
      photometric = PHOTOMETRIC_MINISBLACK;
      break;
    case Layout::Palette:
      photometric = PHOTOMETRIC_PALETTE;
      break;
    case Layout::Rgb:
      photometric = jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
      break;
  }
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (jpeg) {
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(options.jpegQuality, 1, 100));
    // libtiff turns our RGB rows into YCbCr itself.
    if (layout == Layout::Rgb) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  std::vector<uint16_t> red, green, blue;
  if (layout == Layout::Palette) {
    const size_t entries = size_t{1} << bits;
    red.assign(entries, 0);
    green.assign(entries, 0);
    blue.assign(entries, 0);
    for (size_t i = 0; i < entries && i < image.Palette().size(); ++i) {
      red[i] = static_cast<uint16_t>(image.Palette()[i][0] * 257);
      green[i] = static_cast<uint16_t>(image.Palette()[i][1] * 257);
      blue[i] = static_cast<uint16_t>(image.Palette()[i][2] * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image.XDpi()));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image.YDpi()));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (multiPage) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(std::min(pages_, 0xFFFF)),
                 static_cast<uint16_t>(std::min(pages_ + 1, 0xFFFF)));
  }
  // YCbCr JPEG strips hold whole 16-row blocks.
  uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0);
  if (jpeg) rowsPerStrip = std::max<uint32_t>(16, (rowsPerStrip + 15) / 16 * 16);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (failed_) return false;

  const size_t width = static_cast<size_t>(image.Width());
  std::vector<uint8_t> row(width * 3);
  std::vector<uint8_t> dark(width);
  for (int y = 0; y < image.Height(); ++y) {
    switch (layout) {
      case Layout::Bilevel:
        DarkRow(image, y, dark.data());
        std::fill(row.begin(), row.end(), 0);
        for (size_t x = 0; x < width; ++x) {
          if (dark[x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        break;
      case Layout::Gray:
        GrayRow(image, y, row.data());
        break;
      case Layout::Palette:
        PackIndexRow(image, y, bits, row.data());
        break;
      case Layout::Rgb:
        ColorRow(image, y, row.data());
        break;
    }
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
  }
  return TIFFWriteDirectory(tif) == 1;
}

bool WriteTiffFile(const RasterImage& image, const std::string& path,
                   const EncoderOptions& options) {
  OutputFile file;
  if (!file.Open(path)) return false;
  TiffWriter writer;
  bool written = writer.Open(file.Handle()) && writer.AppendPage(image, options, false);
  // The stream ends before its file does.
  if (!writer.Close()) written = false;
  if (!written) {
    file.Abandon();
    return false;
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
