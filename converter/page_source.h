// The front end's one door into the PDF engine: one opened document and the
// raster device that draws its pages, one page at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace morvenda::document {
class PdfDocument;
}

namespace morvenda::raster {
class RasterDevice;
}

namespace morvenda::converter {

// Setting ids of PageSource::SetRenderSetting.
enum class PageSourceSetting : int {
  Zoom = 1,        // one value, percent
  Resolution = 2,  // a pair: horizontal, vertical dots per inch
  DrawText = 4,    // one value; 0 leaves text out of the page image
};

// The number of page sources alive. The first one creates the engine's
// settings and the last one destroys them, so the engine has its settings
// exactly while a document can be open.
extern int PageSourceCount;

// Renders pages of one document and hands each out as the device bitmap's
// own in-memory BMP image, without a copy.
class PageSource {
 public:
  // A page whose 24-bit BMP image would pass this many bytes is refused
  // before it is drawn: the bitmap's header cannot state a larger size.
  static constexpr int64_t kMaxPageImageBytes = INT32_MAX;

  PageSource();
  ~PageSource();
  PageSource(const PageSource&) = delete;
  PageSource& operator=(const PageSource&) = delete;

  // path: full path of the PDF file; a null password is none. 1 when the
  // document opened, -2 when it refused the passwords (or has a security
  // handler we do not know), -1 for every other failure.
  int Open(const char* path, const char* ownerPassword, const char* userPassword);
  // Deletes the document and the device. Always 1.
  int Close();
  // 0 while closed.
  int GetPageCount() const;
  // 1 when the setting was taken; 0 while closed, for a value out of range
  // or an unknown id (the previous values stay).
  int SetRenderSetting(PageSourceSetting setting, int value, int value2);
  // 1 when the page was drawn. 0 for a page out of range, a crop box
  // without width or height, a page too large for a BMP image, or a page
  // the memory could not hold; bitmapWidth and bitmapHeight then stay.
  int RenderPage(int pageNumber);
  // The whole BMP image of the last page and its size in bytes; valid until
  // the next RenderPage or Close. Null while closed (size not written).
  uint8_t* GetPageImage(int64_t* size);

  // The pages drawn since Open on which text was left undrawn because no
  // font could be set up for it, ascending, each once.
  const std::vector<int>& UndrawnTextPages() const { return undrawnTextPages_; }

  // The drawing resolutions that RenderPage uses for the present settings.
  double HorizontalDrawingResolution() const;
  double VerticalDrawingResolution() const;

  // Bytes of the 24-bit BMP image of a page of the given size in points at
  // the given resolutions, in double so that no size can overflow.
  static double PageImageBytes(double widthPoints, double heightPoints, double hResolution,
                               double vResolution, int rotation);

  int zoomPercent = 100;
  int xResolution = 72;
  int yResolution = 72;
  double xScale = 1.0;
  double yScale = 1.0;
  int bitmapWidth = 0;  // of the page last rendered
  int bitmapHeight = 0;

 private:
  void RecomputeScales();
  // A fresh device bound to the document: after an exhausted allocation the
  // old one may be left mid-page.
  void MakeDevice();
  void ApplyDrawText();

  std::unique_ptr<document::PdfDocument> document_;
  std::unique_ptr<raster::RasterDevice> device_;
  int drawText_ = 1;
  std::vector<int> undrawnTextPages_;
};

}  // namespace morvenda::converter
