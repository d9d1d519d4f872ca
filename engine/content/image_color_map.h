// Turns image samples into colours: per-component tables from each sample
// value to a component, built once per image from its colour space and
// Decode array.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/color.h"
#include "engine/content/color_space.h"
#include "engine/document/value.h"

namespace morvenda::content {

class IndexedSpace;
class SeparationSpace;

// The colour map of one image. Indexed lookups and separation tint
// transforms are folded into the tables, so a pixel costs one table read per
// component and one conversion by the space (or by the base space).
class ImageColorMap {
 public:
  // bits is the depth of the samples as they reach the map, unpacked one per
  // byte: 1 to 8. The image row reader hands 16-bit images over as their high
  // bytes, so such images come here with 8 (ImageRowReader::SampleBits) and
  // their Decode array is read on the 8-bit scale. decode is the image's
  // Decode value (Null when absent). space is taken over even when the map is
  // not ok.
  ImageColorMap(int bits, const document::PdfValue& decode, std::unique_ptr<ColorSpace> space);
  ~ImageColorMap();
  ImageColorMap(const ImageColorMap&) = delete;
  ImageColorMap& operator=(const ImageColorMap&) = delete;

  // False when the bits, the space or the Decode value do not fit together;
  // such a map has no tables and gives black.
  bool IsOk() const { return ok_; }
  const ColorSpace* GetColorSpace() const { return space_.get(); }
  int BitsPerComponent() const { return bits_; }
  int ComponentCount() const { return componentCount_; }
  double DecodeLow(int i) const { return decodeLow_[i]; }
  double DecodeRange(int i) const { return decodeRange_[i]; }

  // samples points at the ComponentCount() unpacked samples of one pixel.
  // Inner loop of every image row: table reads and one conversion, nothing
  // else (no allocation, no arithmetic of its own).
  void PixelToGray(const uint8_t* samples, ColorComponent* gray) const;
  void PixelToRgb(const uint8_t* samples, ColorComponent* rgb) const;

 private:
  bool ReadDecode(const document::PdfValue& decode, int maxSample);
  void BuildIndexedTables(const IndexedSpace& indexed, int maxSample);
  void BuildSeparationTables(const SeparationSpace& separation, int maxSample);
  void BuildDirectTables(int maxSample);
  // Gathers the colour to convert and the space that converts it.
  const ColorSpace* PixelColor(const uint8_t* samples, ColorComponent* color) const;

  // Every table has 256 entries whatever the depth, so any byte indexes it;
  // entries past maxSample repeat the last real one.
  static constexpr int kTableSize = 256;

  std::unique_ptr<ColorSpace> space_;
  int bits_;
  int componentCount_ = 0;
  // The indexed space's base or the separation's alternate, whose colours
  // the tables hold; not owned (it lives inside space_). Null otherwise.
  const ColorSpace* baseSpace_ = nullptr;
  int baseCount_ = 0;
  // tableCount_ tables of kTableSize entries, one after the other.
  std::vector<ColorComponent> tables_;
  int tableCount_ = 0;
  bool ok_ = true;
  double decodeLow_[kMaxColorComponents] = {};
  double decodeRange_[kMaxColorComponents] = {};

  // A DeviceN conversion runs the tint transform for every pixel, and
  // neighbouring pixels often repeat, so the last result of each kind is
  // kept. A map serves one image drawn on one thread.
  struct LastConversion {
    bool valid = false;
    uint8_t samples[kMaxColorComponents] = {};
    ColorComponent result[3] = {};
  };
  bool keepLast_ = false;
  mutable LastConversion lastGray_;
  mutable LastConversion lastRgb_;
};

}  // namespace morvenda::content
