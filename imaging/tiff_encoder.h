// TIFF output through libtiff over a file the caller opened: one page, or
// every page of a document appended to one file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/raster_encoders.h"
#include "imaging/raster_image.h"

struct tiff;

namespace morvenda::imaging {

// The TIFF stream sits on the caller's FILE* and never closes it, so the
// caller closes the stream (Close) first and the file second, and libtiff
// never writes to a closed or reused descriptor. Each page is finished with
// its directory at once, and the file is flushed, so the pages written so far
// form a complete file even if the run stops.
class TiffWriter {
 public:
  TiffWriter() = default;
  ~TiffWriter();

  TiffWriter(const TiffWriter&) = delete;
  TiffWriter& operator=(const TiffWriter&) = delete;

  // Starts a TIFF stream on file (opened for update, empty). False when
  // libtiff refuses.
  bool Open(std::FILE* file);
  bool IsOpen() const { return tiff_ != nullptr; }
  // Writes the picture as the next page with options.tiffCompression and
  // options.jpegQuality. multiPage marks it as a page of a multi-page file
  // (page n of n, counted from 0 as TIFF does). False when libtiff reports an
  // error or the picture cannot be stored with that compression.
  bool AppendPage(const RasterImage& image, const EncoderOptions& options, bool multiPage);
  int PagesWritten() const { return pages_; }
  // Ends the stream; the file stays open. False when the last flush failed.
  bool Close();

  // Bookkeeping the I/O callbacks share.
  struct Stream {
    std::FILE* file = nullptr;
    bool lastWasWrite = false;
  };
  // Set by the quiet error handler.
  bool failed_ = false;

 private:
  bool WritePage(const RasterImage& image, const EncoderOptions& options, bool multiPage);

  tiff* tiff_ = nullptr;
  Stream stream_;
  int pages_ = 0;
};

}  // namespace morvenda::imaging
