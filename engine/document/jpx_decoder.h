// The engine's own JPEG 2000 decoder for JPXDecode image data: JP2 box files
// and bare codestreams, decoded whole at Rewind and delivered as samples
// packed at each channel's precision, channels interleaved, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/jpx_image.h"

namespace morvenda::document {

class ByteString;

// Decode filter for JPXDecode streams. Damaged data is reported; what was
// decoded is delivered, and an image whose headers cannot be read has no data.
class JpxDecoder final : public DecodeFilter {
 public:
  explicit JpxDecoder(ByteStream* below);
  ~JpxDecoder() override;

  StreamKind ReportKind() override { return StreamKind::Jpx; }
  void Rewind() override;
  void StopReading() override;
  int ReadByte() override;
  int PeekByte() override;
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;
  void ProbeImageParams(int* bitsOut, ImageColorModel* colorModelOut) override;

  // Samples (all components, all tiles) beyond which an image is refused.
  static constexpr int64_t kMaxSamples = int64_t{1} << 28;
  // Lowers (or restores) that limit for every decoder: a fuzz target keeps
  // each input within its time and memory limits this way.
  static void SetSampleLimit(int64_t samples);
  // Code blocks and precincts of the whole image beyond which it is refused;
  // each costs bookkeeping far beyond its samples.
  static constexpr int64_t kMaxCodeBlocks = int64_t{1} << 21;
  // The whole codestream is held in memory while it is decoded.
  static constexpr int64_t kMaxCodestreamBytes = int64_t{1} << 30;

  // Told by the filter chain when the image dictionary gives a colour space:
  // that space then governs the samples, so the codestream's own components
  // are delivered as they are, without the palette and its component mapping
  // (an Indexed space looks the indices up itself). Opacity channels are
  // left out either way.
  void SetDictionaryColourSpace(bool given) { dictionaryColourSpace_ = given; }
  // A new stream over a copy of this one's data that delivers its opacity
  // channel as 8-bit samples, to serve as the image's soft mask; null when
  // the boxes define no opacity channel. The caller deletes it.
  ByteStream* MakeOpacityStream();

  // What the boxes and the codestream said; for tests.
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ChannelCount() const { return static_cast<int>(channels_.size()); }

 private:
  // One delivered channel: a codestream component, optionally through a
  // palette column.
  struct Channel {
    int component = 0;
    int paletteColumn = -1;
    int bits = 8;        // delivered width
    int sourceBits = 8;  // of the value before scaling (an opacity stream scales to 8)
  };
  struct ChannelDef {
    int index = 0;
    int type = 0;
    int association = 0;
  };
  struct ComponentMapping {
    int component = 0;
    int type = 0;
    int column = 0;
  };

  void Reset();
  // --- boxes (jpx_decoder.cpp)
  bool ReadContainer();
  // quiet: the probe reports nothing.
  bool ReadBoxHeader(uint32_t* type, int64_t* dataLength, bool* toEnd, bool quiet = false);
  bool ReadColourSpec(int64_t dataLength);
  bool ReadImageHeader();
  bool ReadPalette();
  bool ReadComponentMapping(int64_t dataLength);
  bool ReadChannelDefinition();
  bool SkipBytes(int64_t count);
  bool Read8(uint32_t* value);
  bool Read16(uint32_t* value);
  bool Read32(uint32_t* value);
  bool ReadN(int bytes, bool isSigned, int32_t* value);
  void ChooseChannels();
  void ProbeCodestream(int* bitsOut, ImageColorModel* colorModelOut);
  void FillOutputBits();
  int32_t SampleAt(int component);

  // --- codestream (jpx_codestream.cpp), over the bytes held in codestream_
  bool ReadCodestream(int64_t dataLength, bool toEnd);
  bool ParseCodestream();
  bool ReadSiz(size_t end);
  bool ReadCod(size_t end, JpxTile* tile);
  bool ReadCoc(size_t end, JpxTile* tile);
  bool ReadQcd(size_t end, JpxTile* tile);
  bool ReadQcc(size_t end, JpxTile* tile);
  bool ReadCodingFields(size_t end, bool withPrecincts, JpxCodingParams* params);
  bool ReadQuantFields(size_t end, JpxCodingParams* params);
  bool ReadComponentIndex(size_t end, int* component);
  bool ReadTilePart();
  bool LayOutTile(int tileIndex);
  bool BuildPacketOrder(JpxTile* tile);
  void ReadTilePartData(int tileIndex, size_t end);
  bool ReadPacket(JpxTile* tile, const JpxPacketId& id, size_t end);
  bool CsRead8(size_t end, uint32_t* value);
  bool CsRead16(size_t end, uint32_t* value);
  bool CsRead32(size_t end, uint32_t* value);

  // --- tile decoding (jpx_code_block.cpp, jpx_wavelet.cpp)
  bool DecodeTile(JpxTile* tile);
  void DecodeCodeBlock(JpxTileComponent& tc, const JpxSubband& band, const JpxCodeBlock& block);
  void InverseTransform(JpxTileComponent* tc);
  bool InverseComponentTransform(JpxTile* tile);
  void LevelShift(JpxTileComponent* tc);

  // --- from the boxes
  bool haveImageHeader_ = false;
  int width_ = 0;
  int height_ = 0;
  int headerComponents_ = 0;
  std::vector<int> headerBits_;
  bool haveColourSpec_ = false;
  int colourPrecedence_ = 0;
  uint32_t colourSpace_ = 0;
  bool havePalette_ = false;
  int paletteEntries_ = 0;
  int paletteColumns_ = 0;
  std::vector<int> paletteBits_;
  std::vector<int32_t> palette_;  // entry-major
  std::vector<ComponentMapping> mapping_;
  std::vector<ChannelDef> channelDefs_;

  // --- the codestream and the image
  std::vector<uint8_t> codestream_;
  size_t pos_ = 0;
  bool sawSiz_ = false;
  bool sawCod_ = false;
  bool sawQcd_ = false;
  JpxTile defaults_;  // main-header parameters, copied into every tile
  JpxImage image_;
  int64_t codeBlockBudget_ = 0;
  bool decoded_ = false;

  // --- tier-1 scratch, reused by every code block
  std::vector<uint32_t> magnitudes_;
  std::vector<uint16_t> flags_;
  std::vector<uint8_t> planes_;

  // --- output
  bool opacityOnly_ = false;
  bool dictionaryColourSpace_ = false;
  std::vector<uint8_t> ownedData_;  // what an opacity stream's source reads
  std::vector<Channel> channels_;
  // sYCC data without the codestream's colour transform is turned into RGB
  // here; the three values of the current pixel.
  // The tile under the cursor, found again only when the cursor leaves it.
  const JpxTile* cursorTile_ = nullptr;
  int cursorTileY_ = -1;
  int64_t cursorTileX0_ = 0;
  int64_t cursorTileX1_ = 0;
  bool convertYcc_ = false;
  int32_t yccRgb_[3] = {};
  int outX_ = 0;
  int outY_ = 0;
  int outChannel_ = 0;
  uint64_t outBits_ = 0;
  int outBitCount_ = 0;
};

}  // namespace morvenda::document
