#include "converter/converter.h"

#include <algorithm>
#include <cstdio>

#include "converter/output_folder.h"
#include "platform/file_system.h"
#include "platform/folders.h"

namespace morvenda::converter {

namespace {

// Extensions by format code 1 to 22.
constexpr const char* kFormatExtensions[] = {
    "bmp", "gif", "jpg", "png", "ico", "tif", "tga", "pcx", "wbmp", "wmf", "jp2",
    "jpc", "pgx", "pnm", "ras", "jbg", "mng", "ska", "dcx", "emf",  "raw", "psd"};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text after the last '/' of path.
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FourOrMoreDigits(int number, int width) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%0*d", width, number);
  return digits;
}

}  // namespace

std::string GetFormatExtension(OutputFormat format) {
  const int code = static_cast<int>(format);
  if (code < 1 || code > 22) return "bmp";
  return kFormatExtensions[code - 1];
}

bool IsFormatExtension(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  for (const char* extension : kFormatExtensions) {
    if (lower == extension) return true;
  }
  return false;
}

void CreateFolderPath(const std::string& path) {
  if (path.empty()) return;
  platform::CreateFolderLevels(path);
}

bool FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  const std::string full = platform::FullPath(path);
  // glibc opens a folder for reading too, and a pipe would block the reader.
  if (full.empty() || !platform::IsRegularFile(full)) return false;
  std::FILE* file = std::fopen(full.c_str(), "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

Converter::Converter()
    : pageSource_(std::make_unique<PageSource>()),
      multiPageWriter_(std::make_unique<PageImageWriter>()) {}

Converter::~Converter() {
  // The page source first: the last one alive takes the engine settings with it.
  pageSource_.reset();
  multiPageWriter_.reset();
}

ConverterResult Converter::Open(const char* path, const char* ownerPassword,
                                const char* userPassword) {
  if (path == nullptr || *path == '\0') return ConverterResult::FileMissing;
  const std::string full = platform::FullPath(path);
  if (full.empty() || !FileExists(full.c_str())) return ConverterResult::FileMissing;
  const size_t slash = full.find_last_of('/');
  const std::string folder = full.substr(0, slash + 1);
  std::string name = full.substr(slash + 1);
  // Only the last extension goes: a.b.pdf keeps a.b.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  if (outputFolder_.empty()) outputFolder_ = folder;
  if (baseName_.empty()) baseName_ = name;
  switch (pageSource_->Open(full.c_str(), ownerPassword, userPassword)) {
    case 1:
      return ConverterResult::Ok;
    case -2:
      return ConverterResult::PasswordRefused;
    default:
      return ConverterResult::DocumentDamaged;
  }
}

void Converter::CloseDocument() {
  if (pageSource_ != nullptr) pageSource_->Close();
}

int Converter::GetPageCount() const {
  return pageSource_ != nullptr ? pageSource_->GetPageCount() : 0;
}

std::string Converter::OutputPathFor(int pageNumber, const char* name) const {
  const std::string extension = GetFormatExtension(format_);
  if (WritesMultiPageTiff()) return outputFolder_ + baseName_ + "." + extension;
  if (name == nullptr)
    return outputFolder_ + baseName_ + FourOrMoreDigits(pageNumber, 5) + "." + extension;
  std::string fileName = FileNamePart(name);
  // Only an extension of an output format goes: the names the loop makes
  // from a.b.pdf (a.b0001, a.b0002, ...) must stay apart.
  const size_t dot = fileName.find_last_of('.');
  if (dot != std::string::npos && IsFormatExtension(fileName.substr(dot + 1))) {
    fileName.resize(dot);
  }
  return outputFolder_ + fileName + "." + extension;
}

bool Converter::DriveWriter(PageImageWriter& writer, const std::string& path, uint8_t* image,
                            int64_t size) {
  writer.Setup(pageSource_->bitmapWidth, pageSource_->bitmapHeight, bitsPerPixel_, grayscale_,
               format_, path, image, size, multiPageTiff_);
  writer.SetCompression(compression_);
  writer.SetJpegQuality(jpegQuality_);
  writer.SetXResolution(xResolution_);
  writer.SetYResolution(yResolution_);
  writer.SetRotation(rotation_);
  if (outputWidth_ > 0 && outputHeight_ > 0) writer.SetOutputSize(outputWidth_, outputHeight_);
  return writer.Save(path);
}

ConverterResult Converter::ConvertPage(int pageNumber, const char* name) {
  if (pageNumber < 1 || pageNumber > GetPageCount()) return ConverterResult::PageFailed;
  pageSource_->SetRenderSetting(PageSourceSetting::Zoom, zoomPercent_, 0);
  pageSource_->SetRenderSetting(PageSourceSetting::Resolution, xResolution_, yResolution_);
  pageSource_->SetRenderSetting(PageSourceSetting::DrawText, drawText_, 0);
  if (pageSource_->RenderPage(pageNumber) == 0) return ConverterResult::PageFailed;
  int64_t size = 0;
  uint8_t* image = pageSource_->GetPageImage(&size);
  if (image == nullptr) return ConverterResult::PageFailed;
  if (!IsFolder(outputFolder_)) CreateFolderPath(outputFolder_);
  const std::string path = OutputPathFor(pageNumber, name);
  bool written = false;
  if (WritesMultiPageTiff()) {
    written = DriveWriter(*multiPageWriter_, path, image, size);
  } else {
    PageImageWriter writer;
    written = DriveWriter(writer, path, image, size);
  }
  // A page that did not reach its file is not converted, whatever was drawn.
  if (!written) return ConverterResult::PageFailed;
  if (cancelQuery_ != nullptr && cancelNotify_ != nullptr && cancelQuery_() == 2) {
    cancelNotify_(0);
    return ConverterResult::Cancelled;
  }
  return ConverterResult::Ok;
}

void Converter::SetOutputFolder(const char* text) {
  if (text == nullptr || *text == '\0') return;
  std::string full = platform::FullPath(text);
  if (full.empty()) return;
  if (full.back() != '/') full += '/';
  outputFolder_ = full;
}

void Converter::SetBaseName(const char* text) {
  if (text == nullptr || *text == '\0') return;
  baseName_ = text;
}

void Converter::SetZoom(int value) { zoomPercent_ = std::clamp(value, 10, 200); }

void Converter::SetFormat(int value) {
  format_ = (value >= 1 && value <= 22) ? static_cast<OutputFormat>(value) : OutputFormat::Bmp;
}

void Converter::SetXResolution(int value) { xResolution_ = std::clamp(value, 72, 1200); }
void Converter::SetYResolution(int value) { yResolution_ = std::clamp(value, 72, 1200); }

void Converter::SetOutputWidth(int value) {
  if (value > 0) outputWidth_ = value;
}

void Converter::SetOutputHeight(int value) {
  if (value > 0) outputHeight_ = value;
}

void Converter::SetCancelNotify(CancelNotifyFunction function) {
  if (function != nullptr) cancelNotify_ = function;
}

void Converter::SetCancelQuery(CancelQueryFunction function) {
  if (function != nullptr) cancelQuery_ = function;
}

}  // namespace morvenda::converter
