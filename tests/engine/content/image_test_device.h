// A recording device that also logs the image, mask, group and form calls
// with their arguments, and reads each image's data as a drawing device
// does, so that tests see the samples that reach the device.
#pragma once

#include <cstdint>
#include <string>

#include "engine/content/color_space.h"
#include "engine/content/image_color_map.h"
#include "engine/document/byte_stream.h"
#include "engine/document/value.h"
#include "tests/support/recording_device.h"

namespace morvenda::testing {

// Turns each overridden call into one line of text appended to the inherited log, so a test
// compares whole strings: the wording, order and spacing of the fields below are what expected
// values spell out. The paint calls pull their samples through ReadData while the call is still
// running, and readsImageData and readLimit decide how far that goes. Set both before the content
// runs. The GraphicsState argument is ignored throughout.
class ImageRecordingDevice : public RecordingDevice {
 public:
  // False: image calls read no data at all, as the raster device does for a
  // stencil whose fill colour paints nothing.
  bool readsImageData = true;
  // Reads at most this many bytes of each image (-1: all of them).
  int64_t readLimit = -1;
  // The answer CanDrawFormsByReference gives, off unless a test sets it. DrawFormByReference logs
  // its call whatever this holds.
  bool drawsFormsByReference = false;

  bool CanDrawFormsByReference() override { return drawsFormsByReference; }

  // The bytes a device reads: height rows of (width x components x bits + 7) / 8.
  std::string ReadData(document::ByteStream* stream, int width, int height, int components,
                       int bits) {
    // Returns before Rewind, so the stream is not touched at all. The dash keeps "not read" apart
    // from the empty string that a stream without bytes gives.
    if (!readsImageData) return "-";
    // Rows are rounded up to whole bytes: 9 one-bit samples take (9 + 7) / 8 = 2 bytes, so a 9x2
    // stencil reads 4. The first factors are widened to 64 bits so that large sizes do not
    // overflow int.
    int64_t count = static_cast<int64_t>(height) * ((int64_t{width} * components * bits + 7) / 8);
    // The limit counts bytes over the whole image, not per row, and a negative one leaves the
    // count alone.
    if (readLimit >= 0 && count > readLimit) count = readLimit;
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    stream->Rewind();
    for (int64_t i = 0; i < count; ++i) {
      int c = stream->ReadByte();
      // A negative value is the end of the data. The text then simply stops short, without
      // padding, so a test can see how many bytes there were.
      if (c < 0) break;
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    // Reached after a full read, a limited one and an early end alike, so each Rewind above is
    // paired with a stop.
    stream->StopReading();
    return hex;
  }

  // Only the first component's decode is logged, as low value and range: Decode [1 0 ...] shows as
  // "1 -1". The colour space is the number of its enumerator, so reordering that enum changes the
  // expected strings. The bits are those of the map, not of the dictionary: a 16-bit gray image is
  // expected as "b 8" with one byte per sample.
  static std::string MapText(const content::ImageColorMap* map) {
    return "c " + std::to_string(map->ComponentCount()) + " b " +
           std::to_string(map->BitsPerComponent()) + " space " +
           std::to_string(static_cast<int>(map->GetColorSpace()->GetKind())) + " decode " +
           Number(map->DecodeLow(0)) + " " + Number(map->DecodeRange(0));
  }

  // The invert flag is logged but not applied, so the same data gives the same hex under Decode [0
  // 1] and [1 0].
  void PaintStencilMask(GraphicsState*, const document::PdfValue* reference,
                        document::ByteStream* stream, int width, int height, bool invert,
                        bool inlineImage) override {
    Log("Stencil " + std::to_string(width) + "x" + std::to_string(height) + " invert " +
        std::to_string(invert) + " inline " + std::to_string(inlineImage) + Reference(reference) +
        " data " + ReadData(stream, width, height, 1, 1));
  }
  void PaintImage(GraphicsState*, const document::PdfValue* reference, document::ByteStream* stream,
                  int width, int height, content::ImageColorMap* map, const int* ranges,
                  bool inlineImage) override {
    std::string key = "none";
    // Colour key ranges hold a low and a high value per component, hence twice the component
    // count: /Mask [0 16] on a gray image gives "0 16". A null pointer means no key.
    if (ranges != nullptr) {
      key.clear();
      for (int i = 0; i < 2 * map->ComponentCount(); ++i) {
        key += (i ? " " : "") + std::to_string(ranges[i]);
      }
    }
    Log("Image " + std::to_string(width) + "x" + std::to_string(height) + " " + MapText(map) +
        " kind " + std::to_string(static_cast<int>(stream->ReportKind())) + " key " + key +
        " inline " + std::to_string(inlineImage) + Reference(reference) + " data " +
        ReadData(stream, width, height, map->ComponentCount(), map->BitsPerComponent()));
  }
  // The mask has its own size and is read as one bit per sample. Neither the object reference nor
  // an inline flag appears in this entry.
  void PaintImageWithMask(GraphicsState*, const document::PdfValue*, document::ByteStream* stream,
                          int width, int height, content::ImageColorMap* map,
                          document::ByteStream* maskStream, int maskWidth, int maskHeight,
                          bool maskInvert) override {
    Log("MaskedImage " + std::to_string(width) + "x" + std::to_string(height) + " " + MapText(map) +
        " data " + ReadData(stream, width, height, map->ComponentCount(), map->BitsPerComponent()) +
        " mask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight) + " invert " +
        std::to_string(maskInvert) + " data " + ReadData(maskStream, maskWidth, maskHeight, 1, 1));
  }
  // Differs from the stencil-masked form in that the mask brings its own map, which supplies its
  // bits per sample; its component count is taken as 1 for the read.
  void PaintImageWithSoftMask(GraphicsState*, const document::PdfValue*,
                              document::ByteStream* stream, int width, int height,
                              content::ImageColorMap* map, document::ByteStream* maskStream,
                              int maskWidth, int maskHeight,
                              content::ImageColorMap* maskMap) override {
    Log("SoftMaskedImage " + std::to_string(width) + "x" + std::to_string(height) + " " +
        MapText(map) + " data " +
        ReadData(stream, width, height, map->ComponentCount(), map->BitsPerComponent()) +
        " smask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight) + " " +
        MapText(maskMap) + " data " +
        ReadData(maskStream, maskWidth, maskHeight, 1, maskMap->BitsPerComponent()));
  }
  void DrawFormByReference(int number, int generation) override {
    Log("FormByReference " + std::to_string(number) + " " + std::to_string(generation));
  }
  // Records just whether a level 1 value came with the call, as 0 or 1.
  void HandlePostScriptXObject(const document::PdfValue*,
                               const document::PdfValue* level1) override {
    Log("PostScript level1 " + std::to_string(level1 != nullptr));
  }
  void BeginGroup(GraphicsState*, const double* box, content::ColorSpace* space, bool isolated,
                  bool knockout, bool forSoftMask) override {
    // A group may come without a colour space; the null pointer is logged as "none" instead of
    // being followed.
    Log("BeginGroup " + Box(box) + " space " +
        (space ? std::to_string(static_cast<int>(space->GetKind())) : std::string("none")) +
        " isolated " + std::to_string(isolated) + " knockout " + std::to_string(knockout) +
        " softmask " + std::to_string(forSoftMask));
  }
  void CompositeGroup(GraphicsState*, const double* box) override {
    Log("CompositeGroup " + Box(box));
  }
  // The transfer function is logged as present or not, and the backdrop by its first component
  // alone, so a test on a multi-component backdrop sees no more than that.
  void InstallSoftMask(GraphicsState*, const double* box, bool alpha, content::PdfFunc* transfer,
                       const content::ComponentColor& backdrop) override {
    Log("InstallSoftMask " + Box(box) + " alpha " + std::to_string(alpha) + " transfer " +
        std::to_string(transfer != nullptr) + " backdrop " + std::to_string(backdrop.c[0]));
  }

 private:
  // The pointer must lead to four doubles; they are logged in the order given, without sorting the
  // corners.
  static std::string Box(const double* box) {
    return Number(box[0]) + " " + Number(box[1]) + " " + Number(box[2]) + " " + Number(box[3]);
  }
  // Brings its own leading space, so a null reference adds nothing and an inline image reads
  // "inline 1 data ...". An indirect reference logs the object number without its generation.
  static std::string Reference(const document::PdfValue* reference) {
    if (reference == nullptr) return "";
    if (reference->IsRef()) return " ref " + std::to_string(reference->GetRefNumber());
    return " direct";
  }
  void Log(std::string entry) { log.push_back(std::move(entry)); }
};

}  // namespace morvenda::testing
