#include "converter/page_source.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/memory.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_device.h"

namespace morvenda::converter {

int PageSourceCount = 0;

namespace {

// The double nearest to 1/72: the scales are defined through it.
constexpr double kOneSeventySecond = 0.013888888888888888;

}  // namespace

PageSource::PageSource() {
  if (PageSourceCount == 0) {
    // Published before the font search, which reads the settings itself.
    document::ActiveEngineSettings = new document::EngineSettings("");
    document::ActiveEngineSettings->FindStandardFontFiles(nullptr);
  }
  ++PageSourceCount;
}

PageSource::~PageSource() {
  Close();
  if (PageSourceCount > 0) --PageSourceCount;
  if (PageSourceCount == 0 && document::ActiveEngineSettings != nullptr) {
    delete document::ActiveEngineSettings;
    document::ActiveEngineSettings = nullptr;
  }
}

int PageSource::Open(const char* path, const char* ownerPassword, const char* userPassword) {
  Close();
  undrawnTextPages_.clear();
  if (path == nullptr) return -1;
  auto fileName = std::make_unique<document::ByteString>(path);
  std::unique_ptr<document::ByteString> owner;
  std::unique_ptr<document::ByteString> user;
  if (ownerPassword != nullptr) owner = std::make_unique<document::ByteString>(ownerPassword);
  if (userPassword != nullptr) user = std::make_unique<document::ByteString>(userPassword);
  // The document takes the name over; the allocation comes before the
  // release, so a failed allocation cannot leak it.
  std::unique_ptr<document::PdfDocument> opened(
      new document::PdfDocument(fileName.release(), owner.get(), user.get(), nullptr));
  // The password texts are not kept past the open.
  owner.reset();
  user.reset();
  if (!opened->IsOk()) {
    return opened->Error() == document::DocumentError::BadPassword ? -2 : -1;
  }
  document_ = std::move(opened);
  MakeDevice();
  return 1;
}

void PageSource::MakeDevice() {
  device_.reset();
  const uint8_t paper[3] = {255, 255, 255};
  device_ = std::make_unique<raster::RasterDevice>(raster::BitmapMode::Bgr24, 1, false, paper,
                                                   false, true);
  device_->StartDocument(document_->Xref());
  ApplyDrawText();
}

void PageSource::ApplyDrawText() {
  if (device_ != nullptr) device_->drawText = drawText_;
}

int PageSource::Close() {
  document_.reset();
  device_.reset();
  return 1;
}

int PageSource::GetPageCount() const { return document_ != nullptr ? document_->PageCount() : 0; }

void PageSource::RecomputeScales() {
  xScale = (zoomPercent * 0.01) * (xResolution * kOneSeventySecond);
  yScale = (zoomPercent * 0.01) * (yResolution * kOneSeventySecond);
}

int PageSource::SetRenderSetting(PageSourceSetting setting, int value, int value2) {
  if (document_ == nullptr || device_ == nullptr) return 0;
  switch (setting) {
    case PageSourceSetting::Zoom:
      if (value <= 0) return 0;
      zoomPercent = value;
      RecomputeScales();
      return 1;
    case PageSourceSetting::Resolution:
      if (value <= 0 || value2 <= 0) return 0;
      xResolution = value;
      yResolution = value2;
      RecomputeScales();
      return 1;
    case PageSourceSetting::DrawText:
      drawText_ = value;
      ApplyDrawText();
      return 1;
  }
  return 0;
}

double PageSource::HorizontalDrawingResolution() const {
  return zoomPercent == 100 ? static_cast<double>(xResolution) : xScale * 72.0;
}

double PageSource::VerticalDrawingResolution() const {
  return zoomPercent == 100 ? static_cast<double>(yResolution) : yScale * 72.0;
}

double PageSource::PageImageBytes(double widthPoints, double heightPoints, double hResolution,
                                  double vResolution, int rotation) {
  double width = std::fabs(widthPoints) * hResolution / 72.0;
  double height = std::fabs(heightPoints) * vResolution / 72.0;
  int quarter = ((rotation % 360) + 360) % 360;
  if (quarter == 90 || quarter == 270) {
    width = std::fabs(heightPoints) * hResolution / 72.0;
    height = std::fabs(widthPoints) * vResolution / 72.0;
  }
  // Rounded the way the device sizes its bitmap, and at least one pixel.
  width = std::fmax(1.0, std::floor(width + 0.5));
  height = std::fmax(1.0, std::floor(height + 0.5));
  const double stride = std::ceil(width * 3.0 / 4.0) * 4.0;
  return raster::RasterBitmap::kHeaderSize + height * stride;
}

int PageSource::RenderPage(int pageNumber) {
  if (document_ == nullptr || device_ == nullptr) return 0;
  if (pageNumber < 1 || pageNumber > GetPageCount()) return 0;
  document::PdfPage* page = document_->GetPage(pageNumber);
  if (page == nullptr) return 0;
  const double hResolution = HorizontalDrawingResolution();
  const double vResolution = VerticalDrawingResolution();
  const document::PageBox& crop = page->CropBox();
  const double cropWidth = crop.x2 - crop.x1;
  const double cropHeight = crop.y2 - crop.y1;
  if (cropWidth == 0.0 || cropHeight == 0.0) return 0;
  // A huge box at a high resolution and zoom would otherwise reach the
  // bitmap's int sizes; NaN fails the comparison and is refused too.
  const double bytes =
      PageImageBytes(cropWidth, cropHeight, hResolution, vResolution, page->Rotation());
  if (!(bytes <= static_cast<double>(kMaxPageImageBytes))) return 0;
  try {
    document_->DrawPage(device_.get(), pageNumber, hResolution, vResolution, 0, false, true, true,
                        nullptr, nullptr);
  } catch (const document::GMemException&) {
    MakeDevice();
    return 0;
  } catch (const std::bad_alloc&) {
    MakeDevice();
    return 0;
  }
  bitmapWidth = device_->bitmap->width;
  bitmapHeight = device_->bitmap->height;
  if (device_->UndrawnGlyphCount() > 0) {
    // A page drawn again is listed once.
    const auto at =
        std::lower_bound(undrawnTextPages_.begin(), undrawnTextPages_.end(), pageNumber);
    if (at == undrawnTextPages_.end() || *at != pageNumber) {
      undrawnTextPages_.insert(at, pageNumber);
    }
  }
  return 1;
}

uint8_t* PageSource::GetPageImage(int64_t* size) {
  if (document_ == nullptr || device_ == nullptr || device_->bitmap == nullptr) return nullptr;
  if (size != nullptr) *size = device_->bitmap->GetDibBlockSize();
  return device_->bitmap->GetDibBlock();
}

}  // namespace morvenda::converter
