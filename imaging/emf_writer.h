// Records the drawing calls of a page as an enhanced metafile (EMF) file:
// the header with frame and counts, objects, a rectangle, one stretched
// bitmap and the end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/metafile_device.h"
#include "imaging/output_file.h"

namespace morvenda::imaging {

// EMF record types written here.
enum class EmfRecordType : uint32_t {
  Header = 1,
  SetStretchBltMode = 21,
  SelectObject = 37,
  CreatePen = 38,
  CreateBrushIndirect = 39,
  DeleteObject = 40,
  Rectangle = 43,
  Eof = 14,
  StretchDIBits = 81,
};

// A rectangle of the header (inclusive edges).
struct EmfRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Streams the records to the file as they are made and rewrites the header
// at Close, when the byte, record and handle counts are known. Logical units
// are the reference screen's pixels (the default mapping mode).
class EmfWriter final : public MetafileDevice {
 public:
  // Size of the header record without its description: the layout that also
  // states the reference size in micrometres.
  static constexpr uint32_t kHeaderFixedSize = 108;

  EmfWriter() = default;
  // A file that was created but not closed is removed.
  ~EmfWriter() override = default;

  // frame: the picture's extent in 0.01 mm. The description holds the
  // application and the picture name. False when the file cannot be created.
  bool Create(const std::string& path, const EmfRect& frame, const std::string& application,
              const std::string& title, const ScreenMetrics& screen = kReferenceScreen);

  ObjectHandle CreatePen(uint32_t style, int width, ColorRef color) override;
  ObjectHandle CreateSolidBrush(ColorRef color) override;
  ObjectHandle SelectObject(ObjectHandle object) override;
  void DeleteObject(ObjectHandle object) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void SetStretchBltMode(uint32_t mode) override;
  void StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                     int srcWidth, int srcHeight, const DibView& dib, uint32_t usage,
                     uint32_t rasterOp) override;

  // Ends the metafile. True only when every record reached the file; on
  // failure the file is removed.
  bool Close();

 private:
  enum class SlotKind : uint8_t { Free, Pen, Brush };

  void BuildHeader(uint32_t totalBytes, uint32_t totalRecords, std::vector<uint8_t>& out) const;
  void Emit(const uint8_t* data, size_t size);
  ObjectHandle AllocateSlot(SlotKind kind);
  SlotKind KindOf(ObjectHandle object) const;
  void AddBounds(int64_t left, int64_t top, int64_t right, int64_t bottom);

  OutputFile file_;
  EmfRect frame_;
  ScreenMetrics screen_;
  std::u16string description_;
  uint32_t records_ = 0;
  // Index 0 of the handle table is the metafile itself.
  std::vector<SlotKind> slots_{SlotKind::Free};
  ObjectHandle currentPen_ = kStockBlackPen;
  ObjectHandle currentBrush_ = kStockWhiteBrush;
  bool hasBounds_ = false;
  EmfRect bounds_{0, 0, -1, -1};
};

}  // namespace morvenda::imaging
