// The drawing calls that a page makes into a metafile (pens, brushes, a
// rectangle, one stretched bitmap), shared by the EMF and the WMF recorder,
// and the fixed screen that metafile frames are measured against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvenda::imaging {

// There is no display to ask, so every frame is measured on one fixed screen:
// a 1920 x 1080 pixel desktop of 508 x 286 mm (about 96 dpi).
struct ScreenMetrics {
  int widthMillimetres = 508;
  int heightMillimetres = 286;
  int widthPixels = 1920;
  int heightPixels = 1080;
};

inline constexpr ScreenMetrics kReferenceScreen{};

// Colour as the metafile formats store it: 0x00BBGGRR.
using ColorRef = uint32_t;
inline constexpr ColorRef kWhite = 0x00FFFFFF;

// Values of the metafile formats' drawing parameters.
inline constexpr uint32_t kPenSolid = 0;             // solid pen style
inline constexpr uint32_t kBrushSolid = 0;           // solid brush style
inline constexpr uint32_t kStretchColorOnColor = 3;  // stretch mode: drop eliminated rows
inline constexpr uint32_t kDibRgbColors = 0;         // the DIB carries RGB values
inline constexpr uint32_t kRasterOpSourceCopy = 0x00CC0020;

// An object handle as the recorder hands it out. Zero means "none"; in an EMF
// a set top bit names a stock object.
using ObjectHandle = uint32_t;
inline constexpr ObjectHandle kNoObject = 0;
inline constexpr ObjectHandle kStockWhiteBrush = 0x80000000;
inline constexpr ObjectHandle kStockBlackPen = 0x80000007;

// A device-independent bitmap handed to StretchDIBits: the 40-byte
// information header (with any colour table) and the rows.
struct DibView {
  const uint8_t* header = nullptr;
  size_t headerSize = 0;
  const uint8_t* bits = nullptr;
  size_t bitsSize = 0;
};

// The device-context operations the page writers call. Each recorder writes
// one record per call; a call it cannot record marks the recorder failed, and
// Close then reports the failure.
class MetafileDevice {
 public:
  virtual ~MetafileDevice() = default;

  virtual ObjectHandle CreatePen(uint32_t style, int width, ColorRef color) = 0;
  virtual ObjectHandle CreateSolidBrush(ColorRef color) = 0;
  // Gives the object that was selected before, or kNoObject when the format
  // has no way to name it again.
  virtual ObjectHandle SelectObject(ObjectHandle object) = 0;
  virtual void DeleteObject(ObjectHandle object) = 0;
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  virtual void SetStretchBltMode(uint32_t mode) = 0;
  virtual void StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                             int ySrc, int srcWidth, int srcHeight, const DibView& dib,
                             uint32_t usage, uint32_t rasterOp) = 0;
};

}  // namespace morvenda::imaging
