// JPX decode filter: the JP2 box structure, the parameter probe and the
// sample output. The codestream itself is decoded in jpx_codestream.cpp.
#include "engine/document/jpx_decoder.h"

#include <algorithm>
#include <cmath>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"

namespace morvenda::document {

namespace {

// Packs four characters big-endian, first character in the top byte, so the result compares
// directly with a box type read by Read32. "jp2h" gives 0x6A703268. The array reference of size 5
// accepts only four-character literals plus their terminator.
constexpr uint32_t BoxType(const char (&name)[5]) {
  return (uint32_t{static_cast<uint8_t>(name[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(name[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(name[2])} << 8) | uint32_t{static_cast<uint8_t>(name[3])};
}

constexpr uint32_t kHeaderBox = BoxType("jp2h");
constexpr uint32_t kImageHeaderBox = BoxType("ihdr");
constexpr uint32_t kBitsBox = BoxType("bpcc");
constexpr uint32_t kPaletteBox = BoxType("pclr");
constexpr uint32_t kMappingBox = BoxType("cmap");
constexpr uint32_t kChannelBox = BoxType("cdef");
constexpr uint32_t kColourBox = BoxType("colr");
constexpr uint32_t kCodestreamBox = BoxType("jp2c");

constexpr uint32_t kCieLab = 14;
constexpr uint32_t kSycc = 18;
// A palette larger than this is not a palette of any real image.
constexpr int kMaxPaletteColumns = 255;

// Gatekeeper for ReadColourSpec: a number not listed here makes the whole container fail. The set
// is wider than the one ModelOf can name, so an accepted space such as 14 may still yield no model
// in the probe.
bool IsAcceptedColourSpace(uint32_t cs) {
  switch (cs) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
      return true;
    default:
      return false;
  }
}

// The colour model an enumerated colour space stands for, or None.
ImageColorModel ModelOf(uint32_t cs) {
  switch (cs) {
    case 0:
    case 17:
      return ImageColorModel::Gray;
    case 12:
      return ImageColorModel::Cmyk;
    case 16:
    case 18:
    case 20:
    case 21:
      return ImageColorModel::Rgb;
    default:
      return ImageColorModel::None;
  }
}

// The depth a channel of the given precision is delivered at.
int DeliveredBits(int bits) {
  if (bits <= 2) return bits;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 16;
}

}  // namespace

JpxDecoder::JpxDecoder(ByteStream* below) : DecodeFilter(below) {}

// The stream below is deleted here, so the decoder owns it. For a decoder built by
// MakeOpacityStream that stream reads from ownedData_, a member that is destroyed only after this
// body has run.
JpxDecoder::~JpxDecoder() {
  Reset();
  delete underlying_;
}

// Returns all parse, decode and output state to empty. It runs at the start of each Rewind, so
// opacityOnly_, ownedData_ and dictionaryColourSpace_ are deliberately not touched: they configure
// the decoder and have to survive a restart.
void JpxDecoder::Reset() {
  haveImageHeader_ = false;
  width_ = height_ = headerComponents_ = 0;
  headerBits_.clear();
  haveColourSpec_ = false;
  colourPrecedence_ = 0;
  colourSpace_ = 0;
  havePalette_ = false;
  paletteEntries_ = paletteColumns_ = 0;
  paletteBits_.clear();
  palette_.clear();
  mapping_.clear();
  channelDefs_.clear();
  // Swapping with a temporary releases the memory, whereas clear() would keep the capacity. The
  // large buffers get this treatment; the small tables are merely cleared.
  std::vector<uint8_t>().swap(codestream_);
  pos_ = 0;
  sawSiz_ = sawCod_ = sawQcd_ = false;
  defaults_ = JpxTile();
  image_ = JpxImage();
  codeBlockBudget_ = 0;
  decoded_ = false;
  std::vector<uint32_t>().swap(magnitudes_);
  std::vector<uint16_t>().swap(flags_);
  std::vector<uint8_t>().swap(planes_);
  channels_.clear();
  outX_ = outY_ = outChannel_ = 0;
  // The cursor points into image_.tiles, which was replaced above, so it must be dropped with the
  // image or SampleAt would follow a dangling pointer.
  cursorTile_ = nullptr;
  cursorTileY_ = -1;
  outBits_ = 0;
  outBitCount_ = 0;
}

// Does all the decoding up front: the container is parsed, the codestream decoded and the channels
// chosen, after which ReadByte and PeekByte only pack samples. It has to run before the first
// read, and again after StopReading, MakeOpacityStream or ProbeImageParams, which leave the
// underlying stream stopped.
void JpxDecoder::Rewind() {
  Reset();
  underlying_->Rewind();
  if (ReadContainer() && decoded_) {
    ChooseChannels();
    // Output positions are absolute image coordinates, so they start at the image offset rather
    // than at 0 and end at width and height.
    outX_ = image_.xOffset;
    outY_ = image_.yOffset;
  }
  // Failure is shown as an empty stream: with decoded_ false and no bits buffered, ReadByte
  // returns -1 at once. An opacity decoder whose channel definition matches no channel also ends
  // here, because its channel list is empty.
  if (!decoded_ || channels_.empty()) {
    decoded_ = false;
    outY_ = image_.height;
  }
  outChannel_ = 0;
  outBitCount_ = 0;
}

// Returns a second, independent decoder that delivers just the opacity channel, or null when no
// channel definition announces one. The compressed bytes are copied because both decoders need
// their own read position. This consumes the stream below, so this decoder must be rewound before
// it is read again. The caller receives a newly allocated object.
ByteStream* JpxDecoder::MakeOpacityStream() {
  std::vector<uint8_t> copy;
  underlying_->Rewind();
  for (int c = underlying_->ReadByte();
       c >= 0 && static_cast<int64_t>(copy.size()) < kMaxCodestreamBytes;
       c = underlying_->ReadByte()) {
    copy.push_back(static_cast<uint8_t>(c));
  }
  underlying_->StopReading();
  // Look for a channel definition with an opacity channel before the codestream.
  bool found = false;
  size_t pos = 0;
  auto be32 = [&copy](size_t at) {
    return (uint32_t{copy[at]} << 24) | (uint32_t{copy[at + 1]} << 16) |
           (uint32_t{copy[at + 2]} << 8) | copy[at + 3];
  };
  while (!found && pos + 8 <= copy.size()) {
    const uint32_t length = be32(pos);
    const uint32_t type = be32(pos + 4);
    // The search ends at the codestream, at an extended length (1) and at the impossible lengths 2
    // to 7. Without the last test a box shorter than its own 8-byte header would throw the walk
    // off the box boundaries.
    if (type == kCodestreamBox || length == 1 || (length != 0 && length < 8)) break;
    // Step over only the 8 header bytes, so that the boxes nested inside are visited next. The
    // channel definition sits in there and would be missed if the box were skipped whole.
    if (type == kHeaderBox) {
      pos += 8;
      continue;
    }
    const size_t end = length == 0 ? copy.size() : std::min(copy.size(), pos + length);
    if (type == kChannelBox && pos + 10 <= end) {
      const size_t count = (size_t{copy[pos + 8]} << 8) | copy[pos + 9];
      // The stored count is not relied on: each 6-byte record (index, type, association) must also
      // fit before the box end, which is itself clamped to the copied data. The type is at offset
      // 2 of the record.
      for (size_t i = 0; i < count && pos + 10 + 6 * i + 6 <= end; ++i) {
        const size_t at = pos + 10 + 6 * i;
        const uint32_t channelType = (uint32_t{copy[at + 2]} << 8) | copy[at + 3];
        if (channelType == 1 || channelType == 2) found = true;
      }
    }
    if (length == 0) break;
    pos = end;
  }
  if (!found) return nullptr;
  JpxDecoder* opacity = new JpxDecoder(nullptr);
  // The bytes move into the new decoder first and the memory source is made afterwards, since it
  // is given a pointer into ownedData_. That vector must not be resized or reassigned while the
  // source exists.
  opacity->ownedData_ = std::move(copy);
  opacity->underlying_ = new MemorySource(
      opacity->ownedData_.data(), 0, static_cast<int64_t>(opacity->ownedData_.size()), nullptr);
  opacity->opacityOnly_ = true;
  return opacity;
}

// Discards the decoded image as well, so reading on requires a Rewind that decodes everything
// again.
void JpxDecoder::StopReading() {
  Reset();
  underlying_->StopReading();
}

ByteString* JpxDecoder::MakePsFilterText(int, const char*) { return nullptr; }

bool JpxDecoder::HoldsBinary(bool) { return underlying_->HoldsBinary(true); }

// --- byte reading over the underlying stream

bool JpxDecoder::Read8(uint32_t* value) {
  const int c = underlying_->ReadByte();
  if (c < 0) return false;
  *value = static_cast<uint32_t>(c);
  return true;
}

bool JpxDecoder::Read16(uint32_t* value) {
  uint32_t a, b;
  if (!Read8(&a) || !Read8(&b)) return false;
  *value = (a << 8) | b;
  return true;
}

bool JpxDecoder::Read32(uint32_t* value) {
  uint32_t a, b;
  if (!Read16(&a) || !Read16(&b)) return false;
  *value = (a << 16) | b;
  return true;
}

// Reads a big-endian number of the given byte count and, if asked, extends its sign. One signed
// byte 0xFE has bit 7 set, is filled up to 0xFFFFFFFE and comes back as -2. Four bytes need no
// extension, and a shift by 32 would be undefined, hence the bound on bytes.
bool JpxDecoder::ReadN(int bytes, bool isSigned, int32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    uint32_t b;
    if (!Read8(&b)) return false;
    v = (v << 8) | b;
  }
  if (isSigned && bytes > 0 && bytes < 4 && (v & (1u << (8 * bytes - 1)))) {
    v |= ~((1u << (8 * bytes)) - 1);
  }
  *value = static_cast<int32_t>(v);
  return true;
}

// Reads byte by byte and fails at the end of data. A count of zero or less succeeds without
// reading.
bool JpxDecoder::SkipBytes(int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (underlying_->ReadByte() < 0) return false;
  }
  return true;
}

// --- boxes

bool JpxDecoder::ReadBoxHeader(uint32_t* type, int64_t* dataLength, bool* toEnd, bool quiet) {
  uint32_t length;
  if (!Read32(&length) || !Read32(type)) return false;
  *toEnd = false;
  if (length == 1) {
    uint32_t high, low;
    if (!Read32(&high) || !Read32(&low)) return false;
    // An extended length counts its 16 header bytes, so less than 16 is invalid. Boxes of 4 GiB or
    // more, where the high word is set, are rejected.
    if (high != 0 || low < 16) {
      if (!quiet) ReportError(Tell(), "JPX box too long or too short");
      return false;
    }
    *dataLength = int64_t{low} - 16;
  } else if (length == 0) {
    *dataLength = 0;
    *toEnd = true;
  } else {
    if (length < 8) {
      if (!quiet) ReportError(Tell(), "JPX box too short");
      return false;
    }
    *dataLength = int64_t{length} - 8;
  }
  return true;
}

// Consumes exactly 14 bytes; the caller skips whatever follows. Height comes before width in the
// box. Both are capped at the largest int so the conversion cannot turn them negative.
bool JpxDecoder::ReadImageHeader() {
  uint32_t h, w, nc, bpc, compression, unknown, ipr;
  if (!Read32(&h) || !Read32(&w) || !Read16(&nc) || !Read8(&bpc) || !Read8(&compression) ||
      !Read8(&unknown) || !Read8(&ipr)) {
    ReportError(Tell(), "Unexpected end of data in the JPX image header");
    return false;
  }
  if (compression != 7) {
    ReportError(Tell(), "Unknown JPX compression type %u", compression);
    return false;
  }
  height_ = static_cast<int>(std::min<uint32_t>(h, 0x7FFFFFFF));
  width_ = static_cast<int>(std::min<uint32_t>(w, 0x7FFFFFFF));
  headerComponents_ = static_cast<int>(nc);
  // The one depth byte is stored raw for every component, as a default that a later
  // bits-per-component box overwrites one by one.
  headerBits_.assign(nc, static_cast<int>(bpc));
  haveImageHeader_ = true;
  return true;
}

bool JpxDecoder::ReadPalette() {
  uint32_t entries, columns;
  if (!Read16(&entries) || !Read8(&columns)) {
    ReportError(Tell(), "Unexpected end of data in the JPX palette");
    return false;
  }
  if (entries == 0 || columns == 0 || columns > kMaxPaletteColumns) {
    ReportError(Tell(), "Bad JPX palette size");
    return false;
  }
  // The palette is built in locals and moved into the members only once complete, so a failed read
  // never leaves havePalette_ set with half a table.
  std::vector<int> bits(columns);
  for (uint32_t c = 0; c < columns; ++c) {
    uint32_t b;
    if (!Read8(&b)) {
      ReportError(Tell(), "Unexpected end of data in the JPX palette");
      return false;
    }
    bits[c] = static_cast<int>(b) + 1;  // stored + 1: bit 0x80 + 1 stays the sign flag
    // Entries wider than 16 bits fit no delivered sample.
    if ((b & 0x7F) + 1 > 16) {
      ReportError(Tell(), "Bad JPX palette depth");
      return false;
    }
  }
  std::vector<int32_t> values(size_t{entries} * columns);
  for (uint32_t e = 0; e < entries; ++e) {
    for (uint32_t c = 0; c < columns; ++c) {
      const int stored = bits[c] - 1;
      // Rounds the depth up to whole bytes. The stored value is depth minus one: 7 (8 bits) gives
      // 15 / 8 = 1 byte, 8 (9 bits) gives 16 / 8 = 2. Bit 0x80 marks signed entries and is masked
      // out of the size. ReadContainer repeats this formula to find the bytes used, so the two
      // must change together.
      const int bytes = ((stored & 0x7F) + 8) / 8;
      if (!ReadN(bytes, (stored & 0x80) != 0, &values[size_t{e} * columns + c])) {
        ReportError(Tell(), "Unexpected end of data in the JPX palette");
        return false;
      }
    }
  }
  paletteEntries_ = static_cast<int>(entries);
  paletteColumns_ = static_cast<int>(columns);
  paletteBits_ = std::move(bits);
  palette_ = std::move(values);
  havePalette_ = true;
  return true;
}

// Each record takes 4 bytes: component (2), type (1) and palette column (1). Values are stored
// unchecked, as the component count is not known until the codestream is decoded; ChooseChannels
// checks them.
bool JpxDecoder::ReadComponentMapping(int64_t dataLength) {
  mapping_.clear();
  for (int64_t i = 0; i < dataLength / 4; ++i) {
    uint32_t component, type, column;
    if (!Read16(&component) || !Read8(&type) || !Read8(&column)) {
      ReportError(Tell(), "Unexpected end of data in the JPX component mapping");
      return false;
    }
    mapping_.push_back(
        {static_cast<int>(component), static_cast<int>(type), static_cast<int>(column)});
  }
  return SkipBytes(dataLength % 4);
}

// The count field, not the box length, decides how many 6-byte records are read; the caller skips
// any remainder. As with the mapping, the indices are checked where they are used.
bool JpxDecoder::ReadChannelDefinition() {
  uint32_t count;
  if (!Read16(&count)) {
    ReportError(Tell(), "Unexpected end of data in the JPX channel definition");
    return false;
  }
  channelDefs_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index, type, association;
    if (!Read16(&index) || !Read16(&type) || !Read16(&association)) {
      ReportError(Tell(), "Unexpected end of data in the JPX channel definition");
      return false;
    }
    channelDefs_.push_back(
        {static_cast<int>(index), static_cast<int>(type), static_cast<int>(association)});
  }
  return true;
}

bool JpxDecoder::ReadColourSpec(int64_t dataLength) {
  uint32_t method, precedenceByte, approximation;
  if (dataLength < 3 || !Read8(&method) || !Read8(&precedenceByte) || !Read8(&approximation)) {
    ReportError(Tell(), "Bad JPX colour box");
    return false;
  }
  // Precedence is a signed byte: 0xFF means -1 and loses to 0.
  const int precedence = static_cast<int8_t>(precedenceByte);
  int64_t left = dataLength - 3;
  if (method == 1) {
    uint32_t cs;
    if (left < 4 || !Read32(&cs)) {
      ReportError(Tell(), "Bad JPX colour box");
      return false;
    }
    left -= 4;
    if (!IsAcceptedColourSpace(cs)) {
      ReportError(Tell(), "Bad JPX colour box (colour space %u)", cs);
      return false;
    }
    // Lab may carry 28 bytes of parameters. The payload is then 3 + 4 + 28 = 35 bytes, or 7
    // without them; other sizes are refused. The parameters are skipped, not kept.
    if (cs == kCieLab) {
      if (dataLength == 35) {
        if (!SkipBytes(28)) {
          ReportError(Tell(), "Bad JPX colour box");
          return false;
        }
        left -= 28;
      } else if (dataLength != 7) {
        ReportError(Tell(), "Bad JPX colour box (Lab parameters)");
        return false;
      }
    }
    // The highest precedence wins, and on a tie the earlier box stays because the comparison is
    // strict.
    if (!haveColourSpec_ || colourPrecedence_ < precedence) {
      haveColourSpec_ = true;
      colourPrecedence_ = precedence;
      colourSpace_ = cs;
    }
  }
  // Whatever else the box holds (profiles, vendor data) is not used, but it
  // must be passed over to stay on the box boundaries.
  if (!SkipBytes(left)) {
    ReportError(Tell(), "Bad JPX colour box");
    return false;
  }
  return true;
}

// Walks the boxes until the first codestream and hands that to ReadCodestream. A false return
// makes Rewind produce an empty stream.
bool JpxDecoder::ReadContainer() {
  // A bare codestream begins with a marker, whose first byte is 0xFF, so one peeked byte tells it
  // from a box length. It is reported but still decoded, with no box data to go by.
  if (underlying_->PeekByte() == 0xFF) {
    ReportError(Tell(), "JPX data without its JP2 wrapper");
    if (!ReadCodestream(0, true)) return false;
    return true;
  }
  uint32_t type;
  int64_t length;
  bool toEnd;
  while (ReadBoxHeader(&type, &length, &toEnd)) {
    switch (type) {
      case kHeaderBox:
        break;  // its boxes are read as if they stood at the top
      case kImageHeaderBox:
        if (length < 14 || !ReadImageHeader() || !SkipBytes(length - 14)) return false;
        break;
      case kBitsBox: {
        if (!haveImageHeader_) {
          ReportError(Tell(), "JPX bits-per-component box before the image header");
          return false;
        }
        // The box holds one byte per component, so its length must equal the count from the image
        // header. This also keeps the writes below inside headerBits_.
        if (length != headerComponents_) {
          ReportError(Tell(), "Bad JPX bits-per-component box");
          return false;
        }
        for (int i = 0; i < headerComponents_; ++i) {
          uint32_t b;
          if (!Read8(&b)) {
            ReportError(Tell(), "Unexpected end of data in the JPX bits-per-component box");
            return false;
          }
          headerBits_[static_cast<size_t>(i)] = static_cast<int>(b);
        }
        break;
      }
      case kPaletteBox: {
        // The palette's own fields tell its size; the box may be longer.
        if (!ReadPalette()) return false;
        // Payload bytes ReadPalette has consumed: 3 fixed, one depth byte per column, then the
        // entries. With 256 entries in three 8-bit columns that is 3 + 3 + 768 = 774; the rest is
        // skipped to reach the next box.
        int64_t used = 3 + paletteColumns_;
        for (int c = 0; c < paletteColumns_; ++c) {
          used += int64_t{paletteEntries_} *
                  ((((paletteBits_[static_cast<size_t>(c)] - 1) & 0x7F) + 8) / 8);
        }
        if (used < length && !SkipBytes(length - used)) return false;
        break;
      }
      case kMappingBox:
        if (!ReadComponentMapping(length)) return false;
        break;
      case kChannelBox: {
        if (!ReadChannelDefinition()) return false;
        const int64_t used = 2 + 6 * static_cast<int64_t>(channelDefs_.size());
        if (used < length && !SkipBytes(length - used)) return false;
        break;
      }
      case kColourBox:
        if (!ReadColourSpec(length)) return false;
        break;
      case kCodestreamBox:
        // A missing header or colour box is reported but not fatal, since decoding goes on with
        // the codestream.
        if (!haveImageHeader_) ReportError(Tell(), "JPX image header missing");
        if (!haveColourSpec_) ReportError(Tell(), "JPX colour box missing");
        // Boxes after the first codestream have no bearing on the image.
        return ReadCodestream(length, toEnd);
      default:
        // A box of unknown type that runs to the end leaves no room for a codestream after it.
        if (toEnd) return false;
        if (!SkipBytes(length)) {
          ReportError(Tell(), "Unexpected end of data in a JPX box");
          return false;
        }
        break;
    }
  }
  ReportError(Tell(), "JPX data without a codestream");
  return false;
}

// Delivered channels: the codestream's components, through the palette when
// one is mapped and the image dictionary gives no colour space, without
// opacity channels (the PDF image has no place for them, and interleaving
// them would shift every later sample).
void JpxDecoder::ChooseChannels() {
  channels_.clear();
  const int components = image_.componentCount;
  auto precisionOf = [this](int c) {
    return image_.tiles.empty() ? 8 : image_.tiles[0].components[static_cast<size_t>(c)].precision;
  };
  bool mapped = false;
  if (havePalette_ && !mapping_.empty() && !dictionaryColourSpace_) {
    mapped = true;
    for (const ComponentMapping& m : mapping_) {
      // Mappings are tested here against the decoded component count and the palette width. One
      // bad entry discards the whole mapping, and the plain components are delivered instead.
      if (m.component >= components || (m.type == 1 && m.column >= paletteColumns_)) {
        ReportError(Tell(), "Bad JPX component mapping");
        mapped = false;
        break;
      }
      Channel ch;
      ch.component = m.component;
      if (m.type == 1) {
        ch.paletteColumn = m.column;
        // Removes the sign flag from the stored-plus-one depth: 0x88 - 1 = 0x87, modulo 128 is 7,
        // plus 1 gives 8 bits.
        ch.bits = (paletteBits_[static_cast<size_t>(m.column)] - 1) % 128 + 1;
      } else {
        ch.bits = precisionOf(m.component);
      }
      channels_.push_back(ch);
    }
  }
  if (!mapped) {
    channels_.clear();
    for (int c = 0; c < components; ++c) {
      Channel ch;
      ch.component = c;
      ch.bits = precisionOf(c);
      channels_.push_back(ch);
    }
  }
  // Depths the image code does not take (3, 12, ...) are widened to the
  // next one it does, so such an image is drawn rather than dropped.
  for (Channel& ch : channels_) {
    // sourceBits keeps the depth the values really have; bits becomes the depth they are packed
    // at. FillOutputBits rescales wherever the two differ.
    ch.sourceBits = ch.bits;
    ch.bits = DeliveredBits(ch.bits);
  }
  // An opacity decoder keeps the first channel defined with type 1 or 2 and always delivers it at
  // 8 bits, whatever its source depth. If there is none the list stays empty.
  if (opacityOnly_) {
    std::vector<Channel> opacity;
    for (const ChannelDef& def : channelDefs_) {
      if (def.index >= 0 && static_cast<size_t>(def.index) < channels_.size() &&
          (def.type == 1 || def.type == 2)) {
        opacity.push_back(channels_[static_cast<size_t>(def.index)]);
        opacity.back().bits = 8;
        break;
      }
    }
    channels_ = std::move(opacity);
    return;
  }
  // Conversion is needed only if the codestream has not applied its own component transform, which
  // the first tile decides. Palette channels are excluded, and the three depths must agree because
  // FillOutputBits takes the offset and the range from the first channel alone.
  convertYcc_ = haveColourSpec_ && colourSpace_ == kSycc && channels_.size() >= 3 &&
                !image_.tiles.empty() && !image_.tiles[0].multiComponentTransform &&
                channels_[0].paletteColumn < 0 && channels_[1].paletteColumn < 0 &&
                channels_[2].paletteColumn < 0 &&
                channels_[0].sourceBits == channels_[1].sourceBits &&
                channels_[0].sourceBits == channels_[2].sourceBits;
  if (!channelDefs_.empty()) {
    std::vector<bool> keep(channels_.size(), true);
    size_t kept = channels_.size();
    for (const ChannelDef& def : channelDefs_) {
      // Testing keep as well stops a channel that is defined twice from being subtracted twice
      // from kept.
      if (def.index >= 0 && static_cast<size_t>(def.index) < channels_.size() &&
          (def.type == 1 || def.type == 2) && keep[static_cast<size_t>(def.index)]) {
        keep[static_cast<size_t>(def.index)] = false;
        --kept;
      }
    }
    // If every channel is marked as opacity, none is removed, as an empty list would make Rewind
    // treat the image as undecoded.
    if (kept > 0 && kept < channels_.size()) {
      std::vector<Channel> colour;
      for (size_t i = 0; i < channels_.size(); ++i) {
        if (keep[i]) colour.push_back(channels_[i]);
      }
      channels_ = std::move(colour);
    }
  }
}

// --- output

int32_t JpxDecoder::SampleAt(int component) {
  if (cursorTile_ == nullptr || outY_ != cursorTileY_ || outX_ < cursorTileX0_ ||
      outX_ >= cursorTileX1_) {
    const JpxImage& img = image_;
    const int tileColumn = (outX_ - img.tileXOffset) / img.tileWidth;
    const int tileRow = (outY_ - img.tileYOffset) / img.tileHeight;
    cursorTile_ = &img.tiles[static_cast<size_t>(tileRow) * static_cast<size_t>(img.tilesAcross) +
                             static_cast<size_t>(tileColumn)];
    cursorTileY_ = outY_;
    cursorTileX0_ = img.tileXOffset + int64_t{tileColumn} * img.tileWidth;
    cursorTileX1_ = cursorTileX0_ + img.tileWidth;
  }
  const JpxTileComponent& tc = cursorTile_->components[static_cast<size_t>(component)];
  if (tc.data.empty()) return 0;
  // Maps the image position to a subsampled one by dividing and rounding up. With dx 2, x0 0 and a
  // width of 3, position 4 gives 2, while position 5 gives 3 and is clamped to the last column, 2.
  const int sx = std::clamp((outX_ + tc.dx - 1) / tc.dx - tc.x0, 0, tc.Width() - 1);
  const int sy = std::clamp((outY_ + tc.dy - 1) / tc.dy - tc.y0, 0, tc.Height() - 1);
  return tc
      .data[static_cast<size_t>(sy) * static_cast<size_t>(tc.Width()) + static_cast<size_t>(sx)];
}

// Packs samples, channel by channel within a pixel, until at least one byte is ready or the image
// ends. Each passes through colour conversion, then palette lookup, then depth scaling. At most 7
// bits wait on entry and a sample adds at most 16, so the 64-bit buffer has ample room.
void JpxDecoder::FillOutputBits() {
  const JpxImage& img = image_;
  while (outBitCount_ < 8 && outY_ < img.height) {
    const Channel& ch = channels_[static_cast<size_t>(outChannel_)];
    int32_t value;
    if (convertYcc_ && outChannel_ < 3) {
      // All three results are computed at the first channel and kept in yccRgb_ for the next two
      // calls on this pixel. At 8 bits the offset is 128: Y 100, Cb 128, Cr 228 gives 240, 29, 100
      // after rounding.
      if (outChannel_ == 0) {
        const int p = ch.sourceBits;
        const double offset = 1 << (p - 1);
        const double y = SampleAt(channels_[0].component);
        const double cb = SampleAt(channels_[1].component) - offset;
        const double cr = SampleAt(channels_[2].component) - offset;
        const double rgb[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
        for (int i = 0; i < 3; ++i) {
          yccRgb_[i] =
              static_cast<int32_t>(std::clamp(std::floor(rgb[i] + 0.5), 0.0, 2 * offset - 1));
        }
      }
      value = yccRgb_[outChannel_];
    } else {
      value = SampleAt(ch.component);
    }
    if (ch.paletteColumn >= 0) {
      // Clamping the index keeps a sample beyond the palette, or a negative one, inside the table.
      const int entry = std::clamp(value, 0, paletteEntries_ - 1);
      value = palette_[static_cast<size_t>(entry) * static_cast<size_t>(paletteColumns_) +
                       static_cast<size_t>(ch.paletteColumn)];
    }
    if (ch.bits != ch.sourceBits) {
      // Wider values keep their top bits; narrower ones stretch to the full range.
      const int32_t v = std::clamp(value, 0, (1 << ch.sourceBits) - 1);
      value = ch.sourceBits > ch.bits ? v >> (ch.sourceBits - ch.bits)
                                      : static_cast<int32_t>(int64_t{v} * ((1 << ch.bits) - 1) /
                                                             ((1 << ch.sourceBits) - 1));
    }
    const uint64_t mask = (uint64_t{1} << ch.bits) - 1;
    outBits_ = (outBits_ << ch.bits) | (static_cast<uint64_t>(static_cast<uint32_t>(value)) & mask);
    outBitCount_ += ch.bits;
    if (++outChannel_ == static_cast<int>(channels_.size())) {
      outChannel_ = 0;
      if (++outX_ == img.width) {
        outX_ = img.xOffset;
        ++outY_;
      }
    }
  }
}

int JpxDecoder::ReadByte() {
  if (outBitCount_ < 8 && decoded_) FillOutputBits();
  if (outBitCount_ == 0) return -1;
  int c;
  if (outBitCount_ >= 8) {
    outBitCount_ -= 8;
    c = static_cast<int>((outBits_ >> outBitCount_) & 0xFF);
  } else {
    // Fewer than 8 bits remain only at the end of the image. They are moved to the top of the byte
    // and padded with zeros: a last 4-bit 1010 yields 0xA0.
    c = static_cast<int>((outBits_ << (8 - outBitCount_)) & 0xFF);
    outBitCount_ = 0;
  }
  return c;
}

// Same selection as ReadByte but outBitCount_ is left alone, so the next read returns this byte
// again.
int JpxDecoder::PeekByte() {
  if (outBitCount_ < 8 && decoded_) FillOutputBits();
  if (outBitCount_ == 0) return -1;
  if (outBitCount_ >= 8) return static_cast<int>((outBits_ >> (outBitCount_ - 8)) & 0xFF);
  return static_cast<int>((outBits_ << (8 - outBitCount_)) & 0xFF);
}

// --- parameter probe

void JpxDecoder::ProbeImageParams(int* bitsOut, ImageColorModel* colorModelOut) {
  underlying_->Rewind();
  int bits = 0;
  ImageColorModel model = ImageColorModel::None;
  bool haveModel = false;
  int modelPrecedence = 0;
  if (underlying_->PeekByte() == 0xFF) {
    ProbeCodestream(&bits, &model);
  } else {
    uint32_t type;
    int64_t length;
    bool toEnd;
    while (ReadBoxHeader(&type, &length, &toEnd, true)) {
      // Only the header of this box has been consumed, so the loop goes straight on with the boxes
      // inside it.
      if (type == kHeaderBox) continue;
      if (type == kImageHeaderBox && length >= 14) {
        uint32_t h, w, nc, bpc;
        // 11 of the payload bytes are read here; skipping length - 11 covers the remaining fields
        // and any excess.
        if (!Read32(&h) || !Read32(&w) || !Read16(&nc) || !Read8(&bpc) || !SkipBytes(length - 11)) {
          break;
        }
        // 255 says the components differ; the codestream then tells.
        if (bpc != 0xFF) bits = static_cast<int>(bpc & 0x7F) + 1;
      } else if (type == kPaletteBox && length >= 4 && !dictionaryColourSpace_) {
        // Palette images are delivered through their palette, unless the
        // dictionary's colour space takes the indices.
        uint32_t entries, columns, b;
        if (!Read16(&entries) || !Read8(&columns) || !Read8(&b) || !SkipBytes(length - 4)) break;
        // Uses the depth of the first palette column, replacing the one from the image header,
        // which describes the indices.
        bits = static_cast<int>(b & 0x7F) + 1;
      } else if (type == kColourBox && length >= 3) {
        uint32_t method, precedenceByte, approximation;
        if (!Read8(&method) || !Read8(&precedenceByte) || !Read8(&approximation)) break;
        int64_t left = length - 3;
        if (method == 1 && left >= 4) {
          uint32_t cs;
          if (!Read32(&cs)) break;
          left -= 4;
          const ImageColorModel m = ModelOf(cs);
          const int precedence = static_cast<int8_t>(precedenceByte);
          // A space without a model is ignored here, so it cannot block a later box of lower
          // precedence that does name one.
          if (m != ImageColorModel::None && (!haveModel || modelPrecedence < precedence)) {
            model = m;
            haveModel = true;
            modelPrecedence = precedence;
          }
        }
        if (!SkipBytes(left)) break;
      } else if (type == kCodestreamBox) {
        // The codestream is consulted only for what the boxes left open; ProbeCodestream fills in
        // missing values and never overrides known ones.
        if (bits == 0 || model == ImageColorModel::None) ProbeCodestream(&bits, &model);
        break;
      } else {
        if (toEnd || !SkipBytes(length)) break;
      }
    }
  }
  underlying_->StopReading();
  if (bits > 0) *bitsOut = DeliveredBits(bits);
  if (model != ImageColorModel::None) *colorModelOut = model;
}

void JpxDecoder::ProbeCodestream(int* bitsOut, ImageColorModel* colorModelOut) {
  // Marker by marker up to SIZ; no segment is longer than 65535 bytes.
  for (int guard = 0; guard < 1 << 16; ++guard) {
    int c = underlying_->ReadByte();
    while (c >= 0 && c != 0xFF) c = underlying_->ReadByte();
    while (c == 0xFF) c = underlying_->ReadByte();
    if (c < 0) return;
    if (c == 0x00) continue;
    const bool noLength =
        (c >= 0x30 && c <= 0x3F) || c == 0x4F || c == 0x92 || c == 0x93 || c == 0xD9;
    if (noLength) continue;
    uint32_t length;
    if (!Read16(&length)) return;
    if (c == 0x51) {
      uint32_t skip, components, size;
      if (!Read16(&skip)) return;
      // After the 2 bytes read above, eight 32-bit size and offset fields stand before the
      // component count and the first component's depth byte.
      for (int i = 0; i < 8; ++i) {
        if (!Read32(&skip)) return;
      }
      if (!Read16(&components) || !Read8(&size)) return;
      if (*bitsOut == 0) *bitsOut = static_cast<int>(size & 0x7F) + 1;
      // The model is guessed from the component count; with 2 or more than 4 components it stays
      // None.
      if (*colorModelOut == ImageColorModel::None) {
        if (components == 1) *colorModelOut = ImageColorModel::Gray;
        if (components == 3) *colorModelOut = ImageColorModel::Rgb;
        if (components == 4) *colorModelOut = ImageColorModel::Cmyk;
      }
      return;
    }
    // A segment length includes its own two bytes, which are already read. Anything below 2 is
    // malformed and ends the search.
    if (length < 2 || !SkipBytes(length - 2)) return;
  }
}

}  // namespace morvenda::document
