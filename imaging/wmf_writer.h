// Records the drawing calls of a page as a classic Windows metafile (WMF)
// file: a plain metafile header, objects, a rectangle, one stretched bitmap
// and the end record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/metafile_device.h"
#include "imaging/output_file.h"

namespace morvenda::imaging {

// WMF record functions written here.
enum class WmfRecordFunction : uint16_t {
  Eof = 0x0000,
  SetStretchBltMode = 0x0107,
  SelectObject = 0x012D,
  DeleteObject = 0x01F0,
  CreatePenIndirect = 0x02FA,
  CreateBrushIndirect = 0x02FC,
  Rectangle = 0x041B,
  StretchDib = 0x0F43,
};

// Classic metafiles hold 16-bit coordinates and cannot name stock objects, so
// SelectObject gives kNoObject and a coordinate outside -32768..32767 makes
// the recorder fail instead of wrapping.
class WmfWriter final : public MetafileDevice {
 public:
  static constexpr int kHeaderWords = 9;

  WmfWriter() = default;
  // A file that was created but not closed is removed.
  ~WmfWriter() override = default;

  // False when the file cannot be created.
  bool Create(const std::string& path);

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
  void BuildHeader(uint32_t totalWords, std::vector<uint8_t>& out) const;
  // Writes a record whose fixed part is in record (size field included) and
  // whose payload follows it.
  void Emit(const uint8_t* data, size_t size, const uint8_t* payload = nullptr,
            size_t payloadSize = 0);
  ObjectHandle AllocateSlot();
  bool Fits16(std::initializer_list<int64_t> values);

  OutputFile file_;
  // The object table; a handle is its index plus one, so 0 stays "none".
  std::vector<bool> usedSlots_;
  uint32_t largestRecordWords_ = 0;
};

}  // namespace morvenda::imaging
