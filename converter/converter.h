// The converter object behind one handle of the conversion interface: the
// document's page source, every option of the conversion, and the page loop
// step from rendering to the written file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "converter/output_format.h"
#include "converter/page_image_writer.h"
#include "converter/page_source.h"

namespace morvenda::converter {

// Results of the conversion interface. OpenConverter gives a handle instead
// of Ok.
enum class ConverterResult : int {
  Ok = 1,
  FileMissing = -2,      // no path, or no readable regular file there
  DocumentDamaged = -3,  // the engine could not open it, passwords aside
  PasswordRefused = -4,  // passwords refused, or a security handler we do not know
  PageFailed = -5,       // out of range, not rendered, or not written
  Cancelled = -6,        // the cancel hook asked to stop after a written page
  NoHandle = -10,
  UnknownOption = -11,
};

// Asked after each written page; 2 means stop.
using CancelQueryFunction = int (*)();
// Told about a stop, with 0.
using CancelNotifyFunction = void (*)(int);

// One document being converted, with the options that shape its pages.
class Converter {
 public:
  Converter();
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Ok, FileMissing, DocumentDamaged or PasswordRefused.
  ConverterResult Open(const char* path, const char* ownerPassword, const char* userPassword);
  // Ok, PageFailed or Cancelled. name: a text or null (then the page number
  // names the file).
  ConverterResult ConvertPage(int pageNumber, const char* name);
  void CloseDocument();
  int GetPageCount() const;

  // The file a page goes to; the writer used is not decided here.
  std::string OutputPathFor(int pageNumber, const char* name) const;

  void SetOutputFolder(const char* text);
  void SetBaseName(const char* text);
  void SetZoom(int value);
  void SetFillColor(int) {}  // pages are always painted on white
  void SetFormat(int value);
  void SetBitsPerPixel(int value) { bitsPerPixel_ = value; }
  void SetXResolution(int value);
  void SetYResolution(int value);
  void SetJpegQuality(int value) { jpegQuality_ = value; }
  void SetCompression(int value) { compression_ = static_cast<CompressionCode>(value); }
  void SetMultiPageTiff(int value) { multiPageTiff_ = value != 0 ? 1 : 0; }
  void SetGrayscale(int value) { grayscale_ = value != 0 ? 1 : 0; }
  void SetOutputWidth(int value);
  void SetOutputHeight(int value);
  void SetRotation(int value) { rotation_ = value; }
  void SetDrawText(int value) { drawText_ = value; }
  void SetCancelNotify(CancelNotifyFunction function);
  void SetCancelQuery(CancelQueryFunction function);

  const std::string& BaseName() const { return baseName_; }
  const std::string& OutputFolder() const { return outputFolder_; }
  int ZoomPercent() const { return zoomPercent_; }
  OutputFormat Format() const { return format_; }
  int JpegQuality() const { return jpegQuality_; }
  int XResolution() const { return xResolution_; }
  int YResolution() const { return yResolution_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int Grayscale() const { return grayscale_; }
  CompressionCode Compression() const { return compression_; }
  int MultiPageTiff() const { return multiPageTiff_; }
  int Rotation() const { return rotation_; }
  int OutputWidth() const { return outputWidth_; }
  int OutputHeight() const { return outputHeight_; }
  int DrawText() const { return drawText_; }
  PageSource* Source() const { return pageSource_.get(); }

 private:
  bool WritesMultiPageTiff() const { return format_ == OutputFormat::Tiff && multiPageTiff_ != 0; }
  bool DriveWriter(PageImageWriter& writer, const std::string& path, uint8_t* image, int64_t size);

  std::string baseName_;
  std::string outputFolder_;  // with a trailing '/' once set
  int zoomPercent_ = 100;
  OutputFormat format_ = OutputFormat::Jpeg;
  int jpegQuality_ = 75;
  int xResolution_ = 120;
  int yResolution_ = 120;
  int bitsPerPixel_ = 24;
  int grayscale_ = 0;
  CompressionCode compression_ = CompressionCode::Automatic;
  int multiPageTiff_ = 0;
  int rotation_ = 0;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  std::unique_ptr<PageSource> pageSource_;
  std::unique_ptr<PageImageWriter> multiPageWriter_;
  CancelQueryFunction cancelQuery_ = nullptr;
  CancelNotifyFunction cancelNotify_ = nullptr;
  int drawText_ = 1;
};

// The extension (no dot) of a format's files; "bmp" for an unknown code.
std::string GetFormatExtension(OutputFormat format);

// True when text, compared without regard to ASCII case, is the extension
// of one of the output formats.
bool IsFormatExtension(const std::string& text);

// Creates, for every '/' of path, the folder named by the text in front of
// it; failures are passed over. The text after the last '/' is not created.
void CreateFolderPath(const std::string& path);

// True when the full path of path names a regular file that can be opened
// for reading. A folder never counts.
bool FileExists(const char* path);

}  // namespace morvenda::converter
