// JPX codestream: main and tile-part headers, tile geometry down to the code
// blocks, and the packets that carry each code block's coded data.
#include <algorithm>
#include <cstdio>

#include "engine/document/error_report.h"
#include "engine/document/jpx_decoder.h"

namespace morvenda::document {

namespace {

// These values are the second byte of a marker; the leading 0xFF is matched separately by the
// parsing code.
constexpr int kSoc = 0x4F;
constexpr int kSiz = 0x51;
constexpr int kCod = 0x52;
constexpr int kCoc = 0x53;
constexpr int kTlm = 0x55;
constexpr int kPlm = 0x57;
constexpr int kPlt = 0x58;
constexpr int kQcd = 0x5C;
constexpr int kQcc = 0x5D;
constexpr int kRgn = 0x5E;
constexpr int kPoc = 0x5F;
constexpr int kPpm = 0x60;
constexpr int kPpt = 0x61;
constexpr int kCrg = 0x63;
constexpr int kCom = 0x64;
constexpr int kSot = 0x90;
constexpr int kSod = 0x93;
constexpr int kEoc = 0xD9;

// Limits of the format itself; anything beyond is damage.
constexpr int kMaxComponents = 16384;
// ReadCodingFields fills one precinct entry for each of levels + 1 resolution levels, so this also
// bounds the index into precinctExps.
constexpr int kMaxDecompositionLevels = 32;
// The tile index in a SOT segment is a 16-bit field, so a larger grid could not be addressed.
constexpr int kMaxTiles = 65535;
// Each tile-component costs bookkeeping of its own.
constexpr int64_t kMaxTileComponents = int64_t{1} << 18;
// Samples wider than this do not fit the output or the integer transforms.
constexpr int kMaxPrecision = 16;
// ReadPacket passes this plus one as the tag-tree threshold. A leaf still unfinished after passing
// 255 fails the packet.
constexpr int kMaxZeroBitPlanes = 255;

// Rounds towards positive infinity for either sign of a; b must be positive. CeilDiv(7, 4) is 10 /
// 4 = 2, and CeilDiv(-7, 4) is -(7 / 4) = -1, because integer division truncates towards zero. The
// negative branch matters in LayOutTile, where half a step is subtracted from a coordinate that
// may be 0.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
// a / 2^k rounded up, for k up to 40.
int64_t CeilShift(int64_t a, int k) { return CeilDiv(a, int64_t{1} << k); }

// Markers that stand alone. This must be asked before a 16-bit length is read, otherwise the two
// bytes after the marker would be taken for a length and the parser would jump by it.
bool HasNoLength(int marker) {
  return (marker >= 0x30 && marker <= 0x3F) || marker == kSoc || marker == 0x92 || marker == kSod ||
         marker == kEoc;
}

// Writes to stderr rather than through ReportError, because decoding goes on. The caller still has
// to move pos_ past the segment.
void NoteSkipped(const char* name) {
  std::fprintf(stderr, "JPX: %s marker segment ignored\n", name);
}

// Reads packet-header bits; a byte after 0xFF gives only its low 7 bits.
struct PacketBitReader {
  // The reader works on its own position, so ReadPacket must copy pos back into pos_ once the
  // header is done. The range is pos up to but not including end.
  const uint8_t* data;
  size_t pos;
  size_t end;
  uint32_t buffer = 0;
  int count = 0;
  bool lastWasFF = false;

  // Loads a byte when the buffer is empty and hands out its bits from the highest down. After 0xFF
  // the count starts at 7, so the top bit of the next byte is stepped over: the bytes 0xFF 0x7F
  // yield 15 bits. Returns false at the end of the data and leaves *bit unset.
  bool Bit(int* bit) {
    if (count == 0) {
      if (pos >= end) return false;
      const uint8_t byte = data[pos++];
      buffer = byte;
      count = lastWasFF ? 7 : 8;
      lastWasFF = byte == 0xFF;
    }
    *bit = static_cast<int>((buffer >> --count) & 1);
    return true;
  }
  // Most significant bit first; n = 0 yields 0 without touching the input. Callers keep n at 31 or
  // less so the result fits. On failure *value is not written, though bits may already have been
  // consumed.
  bool Bits(int n, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      int b;
      if (!Bit(&b)) return false;
      v = (v << 1) | static_cast<uint32_t>(b);
    }
    *value = v;
    return true;
  }
};

// Walks a tag tree from the root to leaf (x, y), raising lower bounds, until
// the leaf's value is known or reaches threshold. True when it is below it.
bool DecodeTagTree(JpxTagTree* tree, int32_t x, int32_t y, int32_t threshold, PacketBitReader* bits,
                   bool* ok) {
  // Nodes keep their value and finished flag between calls, so a later call with a higher
  // threshold resumes where the last one stopped. With a single node and threshold 1, a 0 bit
  // raises the value to 1 and the result is false. With threshold 2 on the next call, a 1 bit
  // finishes it at 1 and the result is true.
  const size_t levels = tree->levelStart.size();
  // Holds the node index at every level, leaf first. Reset halves the dimensions down to 1 by 1,
  // so 32-bit sizes give at most 32 levels and fit here.
  size_t path[48];
  for (size_t l = 0; l < levels; ++l) {
    path[l] = static_cast<size_t>(tree->levelStart[l]) +
              static_cast<size_t>(y >> l) * static_cast<size_t>(tree->levelWidth[l]) +
              static_cast<size_t>(x >> l);
  }
  // The bound found at one level is carried down to the next, since a child's value is at least
  // that of its parent.
  int32_t low = 0;
  for (size_t l = levels; l-- > 0;) {
    JpxTagTree::Node& node = tree->nodes[path[l]];
    // The parent may have risen since this node was last visited. Without this the bits of a lower
    // bound already known from above would be expected again and the reader would lose its place.
    if (node.value < low) node.value = low;
    while (!node.finished && node.value < threshold) {
      int bit;
      if (!bits->Bit(&bit)) {
        *ok = false;
        return false;
      }
      if (bit) {
        // A 1 bit fixes the value at the current bound; a 0 bit says that it is larger.
        node.finished = true;
      } else {
        ++node.value;
      }
    }
    low = node.value;
  }
  // An unfinished leaf has only reached the threshold, so its real value is still unknown and
  // counts as not below it.
  return tree->nodes[path[0]].finished && tree->nodes[path[0]].value < threshold;
}

// Gives 0 for 1 and for anything lower. ReadPacket adds the result to the width of a length field:
// 10 passes add 3 bits.
int FloorLog2(int v) {
  int r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

// How many coding passes segment index may hold under the code-block style:
// every pass its own segment when each is terminated; the arithmetic-coding
// bypass puts the first ten passes in one segment, then alternates raw
// segments of two passes and coded segments of one.
int MaxPassesInSegment(uint8_t style, size_t segment) {
  // Termination of every pass is tested first, so it wins when both style bits are set.
  if (style & 0x04) return 1;
  if (style & 0x01) {
    if (segment == 0) return 10;
    return (segment & 1) ? 2 : 1;
  }
  // Stands for no limit: all passes of the block share one segment.
  return 1 << 30;
}

// Shared by all decoders in the process and read while a SIZ segment is parsed, so a change
// affects images whose SIZ has not been read yet. There is no locking here.
int64_t sampleLimit = JpxDecoder::kMaxSamples;

}  // namespace

// The limit can be lowered but not raised above kMaxSamples. Zero and negative values become 1.
void JpxDecoder::SetSampleLimit(int64_t samples) {
  sampleLimit = std::clamp<int64_t>(samples, 1, kMaxSamples);
}

// Lays the levels one after another in nodes, leaves first and root last, and clears all decoding
// state. A 5 by 3 tree has levels of 15, 6, 2 and 1 nodes, starting at 0, 15, 21 and 23, 24 nodes
// in total.
void JpxTagTree::Reset(int32_t w, int32_t h) {
  width = w;
  height = h;
  levelStart.clear();
  levelWidth.clear();
  size_t total = 0;
  int32_t lw = w, lh = h;
  while (true) {
    levelStart.push_back(static_cast<int32_t>(total));
    levelWidth.push_back(lw);
    total += static_cast<size_t>(lw) * static_cast<size_t>(lh);
    if (lw <= 1 && lh <= 1) break;
    // Rounding up keeps a parent for the odd last column or row.
    lw = (lw + 1) / 2;
    lh = (lh + 1) / 2;
  }
  nodes.assign(total, Node());
}

// --- byte reading inside the held codestream

bool JpxDecoder::CsRead8(size_t end, uint32_t* value) {
  // end is exclusive, and pos_ does not move on failure. The wider readers below follow the same
  // bound, so a field cannot spill out of its segment.
  if (pos_ + 1 > end) return false;
  *value = codestream_[pos_++];
  return true;
}

bool JpxDecoder::CsRead16(size_t end, uint32_t* value) {
  // Both bytes must be present before either is taken; the high byte comes first.
  if (pos_ + 2 > end) return false;
  *value = (uint32_t{codestream_[pos_]} << 8) | codestream_[pos_ + 1];
  pos_ += 2;
  return true;
}

// A failure in the second half leaves pos_ two bytes further on, so callers must give up rather
// than try another read from there.
bool JpxDecoder::CsRead32(size_t end, uint32_t* value) {
  uint32_t a, b;
  if (!CsRead16(end, &a) || !CsRead16(end, &b)) return false;
  *value = (a << 16) | b;
  return true;
}

// --- main header

bool JpxDecoder::ReadCodestream(int64_t dataLength, bool toEnd) {
  // With toEnd set, dataLength is ignored and reading goes on until the source ends or the cap is
  // reached.
  const int64_t limit = toEnd ? kMaxCodestreamBytes : std::min(dataLength, kMaxCodestreamBytes);
  codestream_.clear();
  for (int64_t i = 0; i < limit; ++i) {
    const int c = underlying_->ReadByte();
    if (c < 0) break;
    codestream_.push_back(static_cast<uint8_t>(c));
  }
  // Reported but not fatal: the bytes that did arrive are still parsed, and the tiles they cover
  // can be shown.
  if (!toEnd && static_cast<int64_t>(codestream_.size()) < dataLength) {
    ReportError(Tell(), "JPX codestream is truncated");
  }
  // All Cs readers and segment parsers work from pos_, so it has to be reset before parsing.
  pos_ = 0;
  if (!ParseCodestream()) return false;
  // Without a separate image header the size comes from SIZ. Its width and height are measured
  // from the grid origin, so the image offset is taken off: width 1000 with offset 100 gives 900.
  if (!haveImageHeader_) {
    width_ = image_.width - image_.xOffset;
    height_ = image_.height - image_.yOffset;
  }
  return decoded_;
}

bool JpxDecoder::ParseCodestream() {
  // Reads segments into defaults_ until the first SOT, then handles all tile-parts, lays out any
  // remaining tiles and decodes them. The successful exit lies in the SOT case; leaving the loop
  // any other way means failure.
  const size_t size = codestream_.size();
  while (true) {
    // Find the next marker: 0xFF, then past any fill bytes.
    while (pos_ < size && codestream_[pos_] != 0xFF) ++pos_;
    while (pos_ < size && codestream_[pos_] == 0xFF) ++pos_;
    // Covers both running out of data while searching and a 0xFF that ends the stream with no
    // marker byte after it.
    if (pos_ >= size) {
      ReportError(Tell(), "JPX codestream ends before its first tile");
      return false;
    }
    const int marker = codestream_[pos_++];
    // 0xFF followed by 0x00 is not a marker, so the search resumes behind it.
    if (marker == 0x00) continue;
    if (HasNoLength(marker)) {
      if (marker == kSoc) continue;
      ReportError(Tell(), "Unexpected JPX marker 0x%02X in the main header", marker);
      if (marker == kEoc) return false;
      continue;
    }
    uint32_t length;
    // The length counts its own two bytes, hence the minimum of 2 and the subtraction of 2 to find
    // the end of the payload.
    if (!CsRead16(size, &length) || length < 2 || pos_ + length - 2 > size) {
      ReportError(Tell(), "JPX marker segment runs past the data");
      return false;
    }
    const size_t end = pos_ + length - 2;
    bool ok = true;
    // A null tile tells the handlers to write to defaults_, which later becomes the starting point
    // of every tile.
    switch (marker) {
      case kSiz:
        ok = ReadSiz(end);
        break;
      case kCod:
        ok = ReadCod(end, nullptr);
        break;
      case kCoc:
        ok = ReadCoc(end, nullptr);
        break;
      case kQcd:
        ok = ReadQcd(end, nullptr);
        break;
      case kQcc:
        ok = ReadQcc(end, nullptr);
        break;
      case kRgn:
        NoteSkipped("RGN");
        break;
      case kPoc:
        NoteSkipped("POC");
        break;
      case kPpm:
        NoteSkipped("PPM");
        break;
      case kTlm:
      case kPlm:
      case kCrg:
      case kCom:
        break;
      case kSot: {
        // The tiles are copied from defaults_ just below, so image geometry, coding style and
        // quantisation must all be known by now.
        if (!sawSiz_ || !sawCod_ || !sawQcd_) {
          ReportError(Tell(), "JPX tile before the SIZ, COD and QCD segments");
          return false;
        }
        // The position is past 0xFF, the marker byte and the two length bytes. ReadTilePart
        // expects to start on the 0xFF.
        pos_ -= 4;  // back to the SOT marker: tile-part lengths count from it
        // Every tile is filled before the first tile-part is read, because tile-parts of different
        // tiles may be interleaved and may change their own tile's parameters.
        for (JpxTile& tile : image_.tiles) {
          tile = defaults_;
          // Main-header COC and QCC give way to the tile's own COD and QCD.
          for (JpxTileComponent& tc : tile.components) tc.codingFromTile = tc.quantFromTile = false;
        }
        while (pos_ + 2 <= size && codestream_[pos_] == 0xFF && codestream_[pos_ + 1] == kSot) {
          if (!ReadTilePart()) return false;
        }
        if (pos_ + 2 > size || codestream_[pos_] != 0xFF || codestream_[pos_ + 1] != kEoc) {
          // Truncated or damaged: what the tiles hold so far is still shown.
          ReportError(Tell(), "JPX codestream does not end with EOC");
        }
        // A tile with no tile-part still needs its geometry before DecodeTile can run on it.
        for (size_t t = 0; t < image_.tiles.size(); ++t) {
          if (!image_.tiles[t].laidOut && !LayOutTile(static_cast<int>(t))) return false;
        }
        for (JpxTile& tile : image_.tiles) {
          if (!DecodeTile(&tile)) return false;
        }
        // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
        // The code blocks hold their own copies of the bytes by now.
        std::vector<uint8_t>().swap(codestream_);
        decoded_ = true;
        return true;
      }
      default:
        ReportError(Tell(), "Unknown JPX marker 0x%02X", marker);
        break;
    }
    if (!ok) return false;
    // Continue at the declared end of the segment, whatever the handler consumed, so extra bytes
    // are stepped over.
    pos_ = end;
  }
}

bool JpxDecoder::ReadSiz(size_t end) {
  uint32_t capability, w, h, xo, yo, tw, th, txo, tyo, count;
  if (!CsRead16(end, &capability) || !CsRead32(end, &w) || !CsRead32(end, &h) ||
      !CsRead32(end, &xo) || !CsRead32(end, &yo) || !CsRead32(end, &tw) || !CsRead32(end, &th) ||
      !CsRead32(end, &txo) || !CsRead32(end, &tyo) || !CsRead16(end, &count)) {
    ReportError(Tell(), "JPX SIZ segment too short");
    return false;
  }
  // The first SIZ sized the component and tile arrays, and later segments may already have filled
  // them.
  if (sawSiz_) {
    ReportError(Tell(), "Second JPX SIZ segment");
    return false;
  }
  // The count must match the one announced by the container's image header when there was one.
  if (haveImageHeader_ && static_cast<int>(count) != headerComponents_) {
    ReportError(Tell(), "JPX component count differs from the image header");
    return false;
  }
  // Coordinates are stored as int32_t, so the upper half of the unsigned range is refused before
  // the casts below.
  constexpr uint32_t kMax = 0x7FFFFFFF;
  // The first tile must start at or before the image's top-left corner and reach past it. The sum
  // of offset and size is taken in 64 bits, as it could wrap in 32.
  if (w > kMax || h > kMax || xo >= w || yo >= h || tw == 0 || th == 0 || tw > kMax || th > kMax ||
      txo > xo || tyo > yo || uint64_t{txo} + tw <= xo || uint64_t{tyo} + th <= yo || count == 0 ||
      count > kMaxComponents) {
    ReportError(Tell(), "Bad JPX image or tile size");
    return false;
  }
  // Tiles are counted from the tile grid's own offset, and a partial last tile counts in full:
  // width 1000, offset 0 and tile width 256 give 4.
  const int64_t across = CeilDiv(int64_t{w} - txo, tw);
  const int64_t down = CeilDiv(int64_t{h} - tyo, th);
  // The order of the tests matters. The tile count is bounded first, so multiplying it by the
  // component count cannot overflow.
  if (across <= 0 || down <= 0 || across * down > kMaxTiles ||
      across * down * count > kMaxTileComponents) {
    ReportError(Tell(), "Bad JPX tile count");
    return false;
  }
  JpxImage& img = image_;
  img.width = static_cast<int32_t>(w);
  img.height = static_cast<int32_t>(h);
  img.xOffset = static_cast<int32_t>(xo);
  img.yOffset = static_cast<int32_t>(yo);
  img.tileWidth = static_cast<int32_t>(tw);
  img.tileHeight = static_cast<int32_t>(th);
  img.tileXOffset = static_cast<int32_t>(txo);
  img.tileYOffset = static_cast<int32_t>(tyo);
  img.componentCount = static_cast<int32_t>(count);
  img.tilesAcross = static_cast<int32_t>(across);
  img.tilesDown = static_cast<int32_t>(down);
  // Creates one entry per component; the COD and QCD handlers loop over these entries, and COC and
  // QCC index into them.
  defaults_.components.assign(count, JpxTileComponent());
  int64_t samples = 0;
  for (uint32_t c = 0; c < count; ++c) {
    uint32_t size, dx, dy;
    if (!CsRead8(end, &size) || !CsRead8(end, &dx) || !CsRead8(end, &dy)) {
      ReportError(Tell(), "JPX SIZ segment too short");
      return false;
    }
    JpxTileComponent& tc = defaults_.components[c];
    // The top bit is the sign and the low seven bits are the precision less one: 0x07 is unsigned
    // 8-bit and 0x87 is signed 8-bit.
    tc.isSigned = (size & 0x80) != 0;
    tc.precision = static_cast<int32_t>(size & 0x7F) + 1;
    if (tc.precision > kMaxPrecision || dx == 0 || dy == 0) {
      ReportError(Tell(), "Unsupported JPX component precision or separation");
      return false;
    }
    tc.dx = static_cast<int32_t>(dx);
    tc.dy = static_cast<int32_t>(dy);
    // Counts the multiples of dx and dy that fall inside the image area. For x from 0 up to 5 with
    // dx 2, that is 3 - 0 = 3 columns, at 0, 2 and 4.
    samples += (CeilDiv(w, dx) - CeilDiv(xo, dx)) * (CeilDiv(h, dy) - CeilDiv(yo, dy));
  }
  // Checked before any tile is laid out, so an oversized image is turned down before sample memory
  // is requested.
  if (samples > sampleLimit) {
    ReportError(Tell(), "bad image size");
    return false;
  }
  img.tiles.assign(static_cast<size_t>(across * down), JpxTile());
  // Set last, so that a refused segment does not count as seen.
  sawSiz_ = true;
  return true;
}

// The part common to COD and COC. It fills params but leaves the quantisation fields and style
// alone; the caller combines those.
bool JpxDecoder::ReadCodingFields(size_t end, bool withPrecincts, JpxCodingParams* params) {
  uint32_t levels, cbw, cbh, cbStyle, transform;
  if (!CsRead8(end, &levels) || !CsRead8(end, &cbw) || !CsRead8(end, &cbh) ||
      !CsRead8(end, &cbStyle) || !CsRead8(end, &transform)) {
    ReportError(Tell(), "JPX coding style segment too short");
    return false;
  }
  // Block sizes are stored as exponents less 2. The limit on the sum keeps a block to 2^12 = 4096
  // coefficients: 4 and 4 mean 64 by 64, and 8 and 0 mean 1024 by 4.
  if (levels > kMaxDecompositionLevels || cbw > 8 || cbh > 8 || cbw + cbh > 8 || transform > 1) {
    ReportError(Tell(), "Bad JPX coding style");
    return false;
  }
  params->decompositionLevels = static_cast<int32_t>(levels);
  params->codeBlockWidthExp = static_cast<int32_t>(cbw) + 2;
  params->codeBlockHeightExp = static_cast<int32_t>(cbh) + 2;
  params->codeBlockStyle = static_cast<uint8_t>(cbStyle);
  params->transform = static_cast<uint8_t>(transform);
  for (uint32_t r = 0; r <= levels; ++r) {
    // Without explicit sizes both nibbles are 15, giving precincts of 2^15 by 2^15. The low nibble
    // is the width exponent and the high nibble the height exponent.
    uint32_t exps = 0xFF;
    if (withPrecincts && !CsRead8(end, &exps)) {
      ReportError(Tell(), "JPX coding style segment too short");
      return false;
    }
    // Above the lowest level a precinct is split between sub-bands of half its size.
    if (r > 0 && ((exps & 0x0F) == 0 || (exps >> 4) == 0)) {
      // LayOutTile subtracts 1 from these exponents above the lowest level, so a zero would turn
      // into a negative shift.
      ReportError(Tell(), "Bad JPX precinct size");
      return false;
    }
    params->precinctExps[r] = static_cast<uint8_t>(exps);
  }
  return true;
}

bool JpxDecoder::ReadCod(size_t end, JpxTile* tile) {
  uint32_t style, progression, layers, mct;
  if (!CsRead8(end, &style) || !CsRead8(end, &progression) || !CsRead16(end, &layers) ||
      !CsRead8(end, &mct)) {
    ReportError(Tell(), "JPX COD segment too short");
    return false;
  }
  // The values 0 to 4 are the progression orders that BuildPacketOrder handles.
  if (progression > 4 || layers == 0 || mct > 1) {
    ReportError(Tell(), "Bad JPX COD segment");
    return false;
  }
  // Parsed into a local first, so a bad segment leaves the target's parameters unchanged.
  JpxCodingParams params;
  params.style = static_cast<uint8_t>(style);
  if (!ReadCodingFields(end, (style & 1) != 0, &params)) return false;
  JpxTile* target = tile != nullptr ? tile : &defaults_;
  target->progression = static_cast<int32_t>(progression);
  target->layers = static_cast<int32_t>(layers);
  target->multiComponentTransform = mct == 1;
  // Kept at tile level as well, because ReadPacket tests its bits for the optional markers around
  // packet headers.
  target->style = static_cast<uint8_t>(style);
  for (JpxTileComponent& tc : target->components) {
    if (tc.codingFromTile) continue;  // a COC of the same header wins
    // COD and QCD may come in either order. The whole parameter set is replaced here, so
    // quantisation that was already read is lifted out and put back.
    const uint8_t quant = tc.params.quantStyle;
    std::vector<uint16_t> steps = std::move(tc.params.steps);
    tc.params = params;
    tc.params.quantStyle = quant;
    tc.params.steps = std::move(steps);
  }
  if (tile == nullptr) sawCod_ = true;
  return true;
}

bool JpxDecoder::ReadComponentIndex(size_t end, int* component) {
  uint32_t index;
  // The index takes one byte with up to 256 components and two bytes beyond that, so the component
  // count must be known before this is called.
  const bool ok = image_.componentCount < 257 ? CsRead8(end, &index) : CsRead16(end, &index);
  if (!ok || static_cast<int>(index) >= image_.componentCount) {
    ReportError(Tell(), "Bad JPX component index");
    return false;
  }
  *component = static_cast<int>(index);
  return true;
}

bool JpxDecoder::ReadCoc(size_t end, JpxTile* tile) {
  // The index width and the component array both depend on SIZ.
  if (!sawSiz_) {
    ReportError(Tell(), "JPX COC segment before SIZ");
    return false;
  }
  int component;
  uint32_t style;
  if (!ReadComponentIndex(end, &component) || !CsRead8(end, &style)) return false;
  JpxTile* target = tile != nullptr ? tile : &defaults_;
  JpxTileComponent& tc = target->components[static_cast<size_t>(component)];
  JpxCodingParams params;
  params.style = static_cast<uint8_t>(style);
  if (!ReadCodingFields(end, (style & 1) != 0, &params)) return false;
  // As in ReadCod, the component keeps the quantisation it already has.
  params.quantStyle = tc.params.quantStyle;
  params.steps = std::move(tc.params.steps);
  tc.params = std::move(params);
  // Shields this component from a COD that follows in the same header. It is set for main-header
  // segments too; ParseCodestream clears it when the tiles are created from defaults_.
  tc.codingFromTile = true;
  return true;
}

bool JpxDecoder::ReadQuantFields(size_t end, JpxCodingParams* params) {
  uint32_t style;
  if (!CsRead8(end, &style)) {
    ReportError(Tell(), "JPX quantisation segment too short");
    return false;
  }
  std::vector<uint16_t> steps;
  // The segment does not state how many steps it has; the number follows from the bytes left.
  const size_t bytes = end - pos_;
  // The low five bits select the style. The upper three are guard bits, which LayOutTile takes
  // from the stored quantStyle.
  switch (style & 0x1F) {
    case 0:
      // One byte per sub-band, holding an exponent in its top five bits and no mantissa.
      for (size_t i = 0; i < bytes; ++i) steps.push_back(codestream_[pos_ + i]);
      break;
    case 1:
    case 2:
      // Two bytes per step, high byte first. A lone byte at the end is left out.
      for (size_t i = 0; i + 1 < bytes; i += 2) {
        steps.push_back(
            static_cast<uint16_t>((codestream_[pos_ + i] << 8) | codestream_[pos_ + i + 1]));
        // This style carries one step, from which LayOutTile derives those of the other bands.
        if ((style & 0x1F) == 1) break;
      }
      break;
    default:
      ReportError(Tell(), "Unknown JPX quantisation style %u", style & 0x1F);
      return false;
  }
  if (steps.empty()) {
    ReportError(Tell(), "JPX quantisation segment without steps");
    return false;
  }
  pos_ = end;
  params->quantStyle = static_cast<uint8_t>(style);
  params->steps = std::move(steps);
  return true;
}

bool JpxDecoder::ReadQcd(size_t end, JpxTile* tile) {
  JpxCodingParams params;
  if (!ReadQuantFields(end, &params)) return false;
  JpxTile* target = tile != nullptr ? tile : &defaults_;
  // The steps are copied, not moved, because several components may take them. Components with
  // their own QCC in this header keep theirs.
  for (JpxTileComponent& tc : target->components) {
    if (tc.quantFromTile) continue;
    tc.params.quantStyle = params.quantStyle;
    tc.params.steps = params.steps;
  }
  if (tile == nullptr) sawQcd_ = true;
  return true;
}

bool JpxDecoder::ReadQcc(size_t end, JpxTile* tile) {
  if (!sawSiz_) {
    ReportError(Tell(), "JPX QCC segment before SIZ");
    return false;
  }
  int component;
  if (!ReadComponentIndex(end, &component)) return false;
  JpxCodingParams params;
  if (!ReadQuantFields(end, &params)) return false;
  JpxTile* target = tile != nullptr ? tile : &defaults_;
  JpxTileComponent& tc = target->components[static_cast<size_t>(component)];
  tc.params.quantStyle = params.quantStyle;
  tc.params.steps = std::move(params.steps);
  // Keeps a later QCD of the same header from overwriting this component, in the way
  // codingFromTile does for COD.
  tc.quantFromTile = true;
  return true;
}

// --- tile-parts

bool JpxDecoder::ReadTilePart() {
  const size_t size = codestream_.size();
  // The tile-part length is counted from the first byte of the SOT marker, so its position is
  // kept.
  const size_t start = pos_;
  pos_ += 2;
  uint32_t length, index, partLength, partIndex, partCount;
  if (!CsRead16(size, &length) || length < 10 || !CsRead16(size, &index) ||
      !CsRead32(size, &partLength) || !CsRead8(size, &partIndex) || !CsRead8(size, &partCount)) {
    ReportError(Tell(), "JPX SOT segment too short");
    return false;
  }
  if (index >= image_.tiles.size()) {
    ReportError(Tell(), "Bad JPX tile index %u", index);
    return false;
  }
  // Uses the declared segment length, so bytes beyond the known fields are skipped.
  pos_ = start + 2 + length;
  size_t end = size;
  if (partLength == 0) {
    // To the end of the codestream, less its closing EOC.
    if (size >= 2 && codestream_[size - 2] == 0xFF && codestream_[size - 1] == kEoc) end = size - 2;
  } else {
    end = start + partLength;
    if (end > size) {
      // A cut-off tile-part is clipped to the data at hand, and its complete packets can still be
      // used.
      ReportError(Tell(), "JPX tile-part runs past the data");
      end = size;
    }
  }
  // The tile-part would end inside its own SOT segment.
  if (end < pos_) {
    ReportError(Tell(), "Bad JPX tile-part length");
    return false;
  }
  JpxTile& tile = image_.tiles[index];
  // Tile-part header, up to SOD.
  while (true) {
    if (pos_ + 2 > end || codestream_[pos_] != 0xFF) {
      ReportError(Tell(), "JPX tile-part header without SOD");
      // Damage in this header costs just this tile-part. Moving to its end and returning true lets
      // the caller go on with the next one.
      pos_ = end;
      return true;
    }
    const int marker = codestream_[pos_ + 1];
    pos_ += 2;
    if (marker == kSod) break;
    uint32_t segLength;
    // The length-less check must come first, since such a marker has no length field to read.
    if (HasNoLength(marker) || !CsRead16(end, &segLength) || segLength < 2 ||
        pos_ + segLength - 2 > end) {
      ReportError(Tell(), "Bad JPX tile-part header");
      pos_ = end;
      return true;
    }
    const size_t segEnd = pos_ + segLength - 2;
    // Parameters may change only before the tile's data starts.
    const bool canChange = !tile.laidOut;
    bool ok = true;
    switch (marker) {
      case kCod:
        // After layout the segment is skipped, as precincts, code blocks and packet order were
        // already built from the old parameters.
        if (canChange) ok = ReadCod(segEnd, &tile);
        break;
      case kCoc:
        if (canChange) ok = ReadCoc(segEnd, &tile);
        break;
      case kQcd:
        if (canChange) ok = ReadQcd(segEnd, &tile);
        break;
      case kQcc:
        if (canChange) ok = ReadQcc(segEnd, &tile);
        break;
      case kRgn:
        NoteSkipped("RGN");
        break;
      case kPoc:
        NoteSkipped("POC");
        break;
      case kPpt:
        NoteSkipped("PPT");
        break;
      case kPlt:
      case kCom:
        break;
      default:
        ReportError(Tell(), "Unknown JPX marker 0x%02X in a tile-part header", marker);
        break;
    }
    if (!ok) return false;
    pos_ = segEnd;
  }
  // The first tile-part to reach SOD fixes the geometry; later ones of the same tile add packets
  // to it.
  if (!tile.laidOut && !LayOutTile(static_cast<int>(index))) return false;
  ReadTilePartData(static_cast<int>(index), end);
  // Resume at the declared end even if the packets stopped early or were damaged, so one tile's
  // trouble does not shift the next tile-part.
  pos_ = end;
  return true;
}

bool JpxDecoder::LayOutTile(int tileIndex) {
  JpxImage& img = image_;
  JpxTile& tile = img.tiles[static_cast<size_t>(tileIndex)];
  // Covers a tile that was not yet filled from the main header's defaults.
  if (tile.components.empty()) tile = defaults_;
  tile.laidOut = true;
  // Tiles are numbered row by row: with 4 across, tile 6 is in column 2 of row 1.
  const int64_t column = tileIndex % img.tilesAcross;
  const int64_t row = tileIndex / img.tilesAcross;
  // The nominal tile rectangle is clipped to the image. With offsets 0, tile width 256 and image
  // width 400, column 1 runs from 256 to 400. The products are formed in 64 bits before clipping
  // brings them back into range.
  tile.x0 = static_cast<int32_t>(
      std::max<int64_t>(img.tileXOffset + column * img.tileWidth, img.xOffset));
  tile.x1 = static_cast<int32_t>(
      std::min<int64_t>(img.tileXOffset + (column + 1) * img.tileWidth, img.width));
  tile.y0 =
      static_cast<int32_t>(std::max<int64_t>(img.tileYOffset + row * img.tileHeight, img.yOffset));
  tile.y1 = static_cast<int32_t>(
      std::min<int64_t>(img.tileYOffset + (row + 1) * img.tileHeight, img.height));
  tile.maxLevels = 0;
  for (JpxTileComponent& tc : tile.components) {
    const JpxCodingParams& p = tc.params;
    const int levels = p.decompositionLevels;
    const int style = p.quantStyle & 0x1F;
    // Styles with explicit steps need one for the LL band and three for each level, 16 for 5
    // levels. This check is what allows the indexing by stepIndex below. Style 1 needs a single
    // step.
    if ((style != 1 && p.steps.size() < static_cast<size_t>(3 * levels + 1)) || p.steps.empty()) {
      ReportError(Tell(), "JPX quantisation has too few steps");
      return false;
    }
    tile.maxLevels = std::max(tile.maxLevels, levels);
    tc.x0 = static_cast<int32_t>(CeilDiv(tile.x0, tc.dx));
    tc.x1 = static_cast<int32_t>(CeilDiv(tile.x1, tc.dx));
    tc.y0 = static_cast<int32_t>(CeilDiv(tile.y0, tc.dy));
    tc.y1 = static_cast<int32_t>(CeilDiv(tile.y1, tc.dy));
    const int guard = p.quantStyle >> 5;
    tc.levels.assign(static_cast<size_t>(levels) + 1, JpxResolutionLevel());
    for (int r = 0; r <= levels; ++r) {
      JpxResolutionLevel& res = tc.levels[static_cast<size_t>(r)];
      // The number of halvings between this level and full size; level 0 is the smallest and has k
      // = levels.
      const int k = levels - r;
      res.x0 = static_cast<int32_t>(CeilShift(tc.x0, k));
      res.x1 = static_cast<int32_t>(CeilShift(tc.x1, k));
      res.y0 = static_cast<int32_t>(CeilShift(tc.y0, k));
      res.y1 = static_cast<int32_t>(CeilShift(tc.y1, k));
      res.precinctWidthExp = p.precinctExps[r] & 0x0F;
      res.precinctHeightExp = p.precinctExps[r] >> 4;
      const int pw = res.precinctWidthExp;
      const int ph = res.precinctHeightExp;
      // Precincts are anchored at coordinate 0, not at the corner of the level. For x0 = 100, x1 =
      // 300 and exponent 7 the count is ceil(300 / 128) - floor(100 / 128) = 3 - 0 = 3. An empty
      // level gets none and so has no packets.
      res.precinctsAcross =
          res.x1 > res.x0 ? static_cast<int32_t>(CeilShift(res.x1, pw) - (int64_t{res.x0} >> pw))
                          : 0;
      res.precinctsDown =
          res.y1 > res.y0 ? static_cast<int32_t>(CeilShift(res.y1, ph) - (int64_t{res.y0} >> ph))
                          : 0;
      // Above the lowest level, band coordinates are half those of the level, so the same precinct
      // covers half as many coefficients each way.
      const int bandPw = r == 0 ? pw : pw - 1;
      const int bandPh = r == 0 ? ph : ph - 1;
      // A code block may not reach across a precinct border, so it shrinks to the precinct's share
      // of the band where that is smaller.
      res.codeBlockWidthExp = std::min(p.codeBlockWidthExp, bandPw);
      res.codeBlockHeightExp = std::min(p.codeBlockHeightExp, bandPh);
      // Sub-bands and where their coefficients sit in the data.
      const int lowW = r == 0 ? 0
                              : tc.levels[static_cast<size_t>(r) - 1].x1 -
                                    tc.levels[static_cast<size_t>(r) - 1].x0;
      // The next lower level fills the top-left corner of this one, and its size decides where the
      // other bands begin. Levels must therefore be built from 0 upwards.
      const int lowH = r == 0 ? 0
                              : tc.levels[static_cast<size_t>(r) - 1].y1 -
                                    tc.levels[static_cast<size_t>(r) - 1].y0;
      const int bandCount = r == 0 ? 1 : 3;
      res.subbands.assign(static_cast<size_t>(bandCount), JpxSubband());
      for (int b = 0; b < bandCount; ++b) {
        JpxSubband& sb = res.subbands[static_cast<size_t>(b)];
        // The cast maps b = 0, 1, 2 to the enumerators with values 1, 2, 3. The enum's order must
        // match the order of the bands in the packets and in the quantisation steps.
        sb.band = r == 0 ? JpxBand::LL : static_cast<JpxBand>(b + 1);
        const int nb = r == 0 ? levels : levels - r + 1;
        const int64_t xo = (sb.band == JpxBand::HL || sb.band == JpxBand::HH) ? 1 : 0;
        const int64_t yo = (sb.band == JpxBand::LH || sb.band == JpxBand::HH) ? 1 : 0;
        // High-pass bands are shifted by half a step. With nb = 1 and x from 0 to 5, the low band
        // has ceil(5 / 2) = 3 columns and the high band ceil(4 / 2) = 2, which add up to 5. With
        // no decomposition, nb is 0 and the shift by nb - 1 has to be avoided.
        const int64_t half = nb > 0 ? int64_t{1} << (nb - 1) : 0;
        sb.x0 = static_cast<int32_t>(CeilShift(tc.x0 - xo * half, nb));
        sb.x1 = static_cast<int32_t>(CeilShift(tc.x1 - xo * half, nb));
        sb.y0 = static_cast<int32_t>(CeilShift(tc.y0 - yo * half, nb));
        sb.y1 = static_cast<int32_t>(CeilShift(tc.y1 - yo * half, nb));
        sb.level = nb;
        // Horizontally high-pass bands go to the right of the low part and vertically high-pass
        // ones below it.
        sb.dataX = xo ? lowW : 0;
        sb.dataY = yo ? lowH : 0;
        // Quantisation of the band.
        const size_t stepIndex = r == 0 ? 0 : static_cast<size_t>(3 * (r - 1) + b + 1);
        int exponent, mantissa;
        if (style == 0) {
          exponent = p.steps[stepIndex] >> 3;
          mantissa = 0;
        } else if (style == 1) {
          // Derives the exponent from the LL step by one per level of depth. With a base of 13 and
          // 5 levels, a band at nb = 5 gets 13 and one at nb = 1 gets 9. The result is held at 0
          // or above.
          exponent = std::max(0, (p.steps[0] >> 11) - levels + nb);
          mantissa = p.steps[0] & 0x7FF;
        } else {
          exponent = p.steps[stepIndex] >> 11;
          mantissa = p.steps[stepIndex] & 0x7FF;
        }
        sb.exponent = exponent;
        sb.mantissa = mantissa;
        // Bit planes the band can hold, counting those a block later declares empty: 2 guard bits
        // and exponent 8 give 9.
        sb.magnitudeBits = guard + exponent - 1;
      }
      // Precincts and their code blocks.
      const int64_t precincts = int64_t{res.precinctsAcross} * res.precinctsDown;
      // Precincts draw on the same budget as code blocks and are charged before they are
      // allocated. The total is a member that keeps growing from tile to tile, so it bounds the
      // image as a whole.
      codeBlockBudget_ += precincts;
      if (codeBlockBudget_ > kMaxCodeBlocks) {
        ReportError(Tell(), "bad image size");
        return false;
      }
      res.precincts.assign(static_cast<size_t>(precincts), JpxPrecinct());
      const int64_t firstPx = int64_t{res.x0} >> pw;
      const int64_t firstPy = int64_t{res.y0} >> ph;
      for (int64_t py = 0; py < res.precinctsDown; ++py) {
        for (int64_t px = 0; px < res.precinctsAcross; ++px) {
          JpxPrecinct& prec = res.precincts[static_cast<size_t>(py * res.precinctsAcross + px)];
          // Position in the grid anchored at 0; px and py are just offsets within this level.
          const int64_t ax = firstPx + px;
          const int64_t ay = firstPy + py;
          // Scales the precinct's corner back up to the reference grid, by 2^k for the level and
          // by dx for the component. The first precinct may begin before the tile, so it is moved
          // to the tile's edge. BuildPacketOrder sorts by these values.
          prec.refX = std::max<int64_t>(tile.x0, (ax << pw << k) * tc.dx);
          prec.refY = std::max<int64_t>(tile.y0, (ay << ph << k) * tc.dy);
          prec.bands.assign(static_cast<size_t>(bandCount), JpxPrecinctBand());
          for (int b = 0; b < bandCount; ++b) {
            const JpxSubband& sb = res.subbands[static_cast<size_t>(b)];
            JpxPrecinctBand& pb = prec.bands[static_cast<size_t>(b)];
            // Intersects the precinct's share of the band with the band itself.
            const int64_t bx0 = std::max<int64_t>(ax << bandPw, sb.x0);
            const int64_t bx1 = std::min<int64_t>((ax + 1) << bandPw, sb.x1);
            const int64_t by0 = std::max<int64_t>(ay << bandPh, sb.y0);
            const int64_t by1 = std::min<int64_t>((ay + 1) << bandPh, sb.y1);
            // An empty intersection still keeps its slot in prec.bands, so that index b means the
            // same band here and in res.subbands.
            if (bx1 <= bx0 || by1 <= by0) continue;
            const int cw = res.codeBlockWidthExp;
            const int ch = res.codeBlockHeightExp;
            const int64_t cbx0 = bx0 >> cw;
            const int64_t cby0 = by0 >> ch;
            // Code blocks are anchored at 0 as well. For x from 10 to 70 and exponent 5 there are
            // ceil(70 / 32) - 0 = 3 blocks, which the clipping below trims to 10-32, 32-64 and
            // 64-70.
            const int64_t across = CeilShift(bx1, cw) - cbx0;
            const int64_t down = CeilShift(by1, ch) - cby0;
            codeBlockBudget_ += across * down;
            if (codeBlockBudget_ > kMaxCodeBlocks) {
              ReportError(Tell(), "bad image size");
              return false;
            }
            pb.blocksAcross = static_cast<int32_t>(across);
            pb.blocksDown = static_cast<int32_t>(down);
            // Both tag trees have one leaf per code block, at the same column and row as the
            // block.
            pb.inclusion.Reset(pb.blocksAcross, pb.blocksDown);
            pb.zeroPlanes.Reset(pb.blocksAcross, pb.blocksDown);
            pb.blocks.assign(static_cast<size_t>(across * down), JpxCodeBlock());
            for (int64_t y = 0; y < down; ++y) {
              for (int64_t x = 0; x < across; ++x) {
                JpxCodeBlock& cb = pb.blocks[static_cast<size_t>(y * across + x)];
                cb.x0 = static_cast<int32_t>(std::max<int64_t>((cbx0 + x) << cw, bx0));
                cb.x1 = static_cast<int32_t>(std::min<int64_t>((cbx0 + x + 1) << cw, bx1));
                cb.y0 = static_cast<int32_t>(std::max<int64_t>((cby0 + y) << ch, by0));
                cb.y1 = static_cast<int32_t>(std::min<int64_t>((cby0 + y + 1) << ch, by1));
              }
            }
          }
        }
      }
    }
  }
  // Samples last, once the bookkeeping has passed its budget. The 9/7 path
  // works in floats and makes its integer samples only at the end.
  for (JpxTileComponent& tc : tile.components) {
    if (tc.params.transform == 1) {
      tc.data.assign(static_cast<size_t>(tc.Width()) * static_cast<size_t>(tc.Height()), 0);
    }
  }
  return BuildPacketOrder(&tile);
}

// The packets of a tile in its progression order. Position-driven orders
// visit precincts by their top-left on the reference grid.
bool JpxDecoder::BuildPacketOrder(JpxTile* tile) {
  // One precinct of one component at one level, with its corner on the reference grid. Layers are
  // added when packets are emitted.
  struct Entry {
    int64_t y, x;
    int32_t level, component, precinct;
  };
  std::vector<Entry> entries;
  for (int r = 0; r <= tile->maxLevels; ++r) {
    for (size_t c = 0; c < tile->components.size(); ++c) {
      const JpxTileComponent& tc = tile->components[c];
      // Components may have fewer levels than the deepest one and simply drop out at the higher
      // levels.
      if (r >= static_cast<int>(tc.levels.size())) continue;
      const JpxResolutionLevel& res = tc.levels[static_cast<size_t>(r)];
      for (size_t p = 0; p < res.precincts.size(); ++p) {
        entries.push_back({res.precincts[p].refY, res.precincts[p].refX, r, static_cast<int32_t>(c),
                           static_cast<int32_t>(p)});
      }
    }
  }
  // Built with level outermost, then component, then precinct (LRCP's inner order).
  auto byPosition = [](const Entry& a, const Entry& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  };
  const int layers = tile->layers;
  // Every entry yields one packet per layer, and the list is held in memory, so the product is
  // formed in 64 bits and capped at 2^22 packets.
  if (static_cast<int64_t>(entries.size()) * layers > (int64_t{1} << 22)) {
    ReportError(Tell(), "bad image size");
    return false;
  }
  tile->packets.clear();
  tile->packets.reserve(entries.size() * static_cast<size_t>(layers));
  auto emit = [tile](const Entry& e, int layer) {
    tile->packets.push_back({layer, e.level, e.component, e.precinct});
  };
  switch (tile->progression) {
    case 0:  // layer, level, component, position
      // Entries are already in the right inner order. For entries A and B and two layers this
      // gives A0 B0 A1 B1.
      for (int l = 0; l < layers; ++l) {
        for (const Entry& e : entries) emit(e, l);
      }
      break;
    case 1: {  // level, layer, component, position
      // Relies on entries of equal level lying next to each other, which the building loop above
      // ensures.
      size_t begin = 0;
      while (begin < entries.size()) {
        size_t end = begin;
        while (end < entries.size() && entries[end].level == entries[begin].level) ++end;
        for (int l = 0; l < layers; ++l) {
          for (size_t i = begin; i < end; ++i) emit(entries[i], l);
        }
        begin = end;
      }
      break;
    }
    case 2:  // level, position, component, layer
      // The sort has to be stable: entries that compare equal keep the precinct order in which
      // they were built. The same goes for the two orders below.
      std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.level != b.level) return a.level < b.level;
        if (a.y != b.y || a.x != b.x) return byPosition(a, b);
        return a.component < b.component;
      });
      for (const Entry& e : entries) {
        // With layers innermost, a precinct's packets follow one another: A0 A1 B0 B1.
        for (int l = 0; l < layers; ++l) emit(e, l);
      }
      break;
    case 3:  // position, component, level, layer
      std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.y != b.y || a.x != b.x) return byPosition(a, b);
        if (a.component != b.component) return a.component < b.component;
        return a.level < b.level;
      });
      for (const Entry& e : entries) {
        for (int l = 0; l < layers; ++l) emit(e, l);
      }
      break;
    default:  // component, position, level, layer
      std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.component != b.component) return a.component < b.component;
        if (a.y != b.y || a.x != b.x) return byPosition(a, b);
        return a.level < b.level;
      });
      for (const Entry& e : entries) {
        for (int l = 0; l < layers; ++l) emit(e, l);
      }
      break;
  }
  tile->nextPacket = 0;
  return true;
}

void JpxDecoder::ReadTilePartData(int tileIndex, size_t end) {
  JpxTile& tile = image_.tiles[static_cast<size_t>(tileIndex)];
  // nextPacket lives in the tile, so the next tile-part carries on with the packet where this one
  // ended.
  while (!tile.failed && pos_ < end && tile.nextPacket < tile.packets.size()) {
    if (!ReadPacket(&tile, tile.packets[tile.nextPacket], end)) {
      // The rest of this tile cannot be placed; what came before stays.
      ReportError(Tell(), "Damaged JPX packet in tile %d", tileIndex);
      // Packets have no index of their own and are told apart by sequence alone. Later tile-parts
      // of this tile are therefore skipped too.
      tile.failed = true;
      break;
    }
    ++tile.nextPacket;
  }
}

// Works in two passes: the header is read completely and noted in contributions, then the body
// bytes are handed out in the same order. Returns false when the header or body does not fit
// before end; bytes already given to earlier blocks stay with them.
bool JpxDecoder::ReadPacket(JpxTile* tile, const JpxPacketId& id, size_t end) {
  JpxTileComponent& tc = tile->components[static_cast<size_t>(id.component)];
  JpxResolutionLevel& res = tc.levels[static_cast<size_t>(id.level)];
  JpxPrecinct& prec = res.precincts[static_cast<size_t>(id.precinct)];
  const uint8_t cbStyle = tc.params.codeBlockStyle;
  // The marker is optional even when the style allows it, so it is skipped just when it is really
  // there: 2 marker bytes and 4 bytes of segment.
  if ((tile->style & 0x02) && pos_ + 6 <= end && codestream_[pos_] == 0xFF &&
      codestream_[pos_ + 1] == 0x91) {
    pos_ += 6;
  }
  PacketBitReader bits{codestream_.data(), pos_, end};
  // What the header says each included block adds: passes and segment lengths.
  struct Part {
    int32_t passes;
    int32_t length;
  };
  // The pointer stays valid because the blocks vectors are not resized after layout.
  struct Contribution {
    JpxCodeBlock* block;
    int32_t passes;
    std::vector<Part> parts;
  };
  std::vector<Contribution> contributions;
  int present;
  // A 0 bit marks an empty packet. The byte that holds it is still consumed below.
  if (!bits.Bit(&present)) return false;
  if (present) {
    for (JpxPrecinctBand& pb : prec.bands) {
      for (int32_t by = 0; by < pb.blocksDown; ++by) {
        for (int32_t bx = 0; bx < pb.blocksAcross; ++bx) {
          JpxCodeBlock& cb =
              pb.blocks[static_cast<size_t>(by) * static_cast<size_t>(pb.blocksAcross) +
                        static_cast<size_t>(bx)];
          bool included;
          bool ok = true;
          // A block that has contributed before spends one bit on inclusion. Until then the tag
          // tree tells the first layer that includes it, and layer + 1 asks whether that is this
          // layer or an earlier one.
          if (cb.seen) {
            int bit;
            if (!bits.Bit(&bit)) return false;
            included = bit != 0;
          } else {
            included = DecodeTagTree(&pb.inclusion, bx, by, id.layer + 1, &bits, &ok);
            if (!ok) return false;
          }
          if (!included) continue;
          if (!cb.seen) {
            // Sent once, at first inclusion. The threshold lies above any accepted value, so the
            // walk continues until the leaf is final; the finished flag is checked instead of the
            // result.
            DecodeTagTree(&pb.zeroPlanes, bx, by, kMaxZeroBitPlanes + 1, &bits, &ok);
            if (!ok) return false;
            const JpxTagTree::Node& leaf =
                pb.zeroPlanes
                    .nodes[static_cast<size_t>(by) * static_cast<size_t>(pb.zeroPlanes.width) +
                           static_cast<size_t>(bx)];
            if (!leaf.finished) return false;
            cb.zeroBitPlanes = leaf.value;
          }
          // Number of coding passes.
          uint32_t v;
          int passes;
          // A prefix code in which short counts are cheap: 0 is 1 pass, 10 is 2, and 11 with two
          // more bits is 3 to 5. If those are 11, five bits give 6 to 36, and if all five are
          // ones, seven bits give 37 to 164. So 1101 means 4 passes.
          if (!bits.Bits(1, &v)) return false;
          if (v == 0) {
            passes = 1;
          } else {
            if (!bits.Bits(1, &v)) return false;
            if (v == 0) {
              passes = 2;
            } else {
              if (!bits.Bits(2, &v)) return false;
              if (v < 3) {
                passes = 3 + static_cast<int>(v);
              } else {
                if (!bits.Bits(5, &v)) return false;
                if (v < 31) {
                  passes = 6 + static_cast<int>(v);
                } else {
                  if (!bits.Bits(7, &v)) return false;
                  passes = 37 + static_cast<int>(v);
                }
              }
            }
          }
          int bit;
          // Each 1 bit widens the length field by one and a 0 ends the run. The width stays with
          // the block for later packets.
          do {
            if (!bits.Bit(&bit)) return false;
            if (bit) ++cb.lBlock;
          } while (bit);
          Contribution contribution{&cb, passes, {}};
          // Split the new passes into codeword segments; each has its length.
          size_t segment = cb.segments.empty() ? 0 : cb.segments.size() - 1;
          int inSegment = cb.segments.empty() ? 0 : cb.segments.back().passes;
          if (!cb.segments.empty() && inSegment >= MaxPassesInSegment(cbStyle, segment)) {
            ++segment;
            inSegment = 0;
          }
          int left = passes;
          while (left > 0) {
            // With the bypass style alone, a new block with 14 passes is split into 10, 2, 1 and
            // 1, the last one leaving room for another pass in its segment.
            const int take = std::min(left, MaxPassesInSegment(cbStyle, segment) - inSegment);
            // More passes in a segment make room for a longer length: lBlock 3 and 10 passes give
            // 3 + 3 = 6 bits. The cap of 31 keeps the value within int32_t.
            const int lengthBits = cb.lBlock + FloorLog2(take);
            if (lengthBits > 31) return false;
            uint32_t length;
            if (!bits.Bits(lengthBits, &length)) return false;
            contribution.parts.push_back({take, static_cast<int32_t>(length)});
            left -= take;
            ++segment;
            inSegment = 0;
          }
          contributions.push_back(std::move(contribution));
        }
      }
    }
  }
  // Bits left over in the last header byte are padding, as the body starts on a byte boundary.
  pos_ = bits.pos;
  if (bits.lastWasFF && pos_ < end) ++pos_;  // the header never ends on 0xFF
  // The end-of-header marker is optional too and is skipped when found.
  if ((tile->style & 0x04) && pos_ + 2 <= end && codestream_[pos_] == 0xFF &&
      codestream_[pos_ + 1] == 0x92) {
    pos_ += 2;
  }
  // Packet body: each included block's bytes, in header order.
  for (Contribution& c : contributions) {
    JpxCodeBlock& cb = *c.block;
    // Set after the whole header has been read, so the next packet for this precinct uses the
    // one-bit form of inclusion.
    cb.seen = true;
    for (const Part& part : c.parts) {
      if (part.length < 0 || static_cast<size_t>(part.length) > end - pos_) return false;
      // The same limit as in the header split, so each part lands in the segment its length was
      // read for.
      if (cb.segments.empty() ||
          cb.segments.back().passes >= MaxPassesInSegment(cbStyle, cb.segments.size() - 1)) {
        cb.segments.push_back(JpxSegment());
      }
      JpxSegment& seg = cb.segments.back();
      seg.passes += part.passes;
      seg.length += part.length;
      // The bytes are copied because codestream_ is freed after decoding. Segments lie back to
      // back in data, and their lengths tell where one ends and the next begins.
      cb.data.insert(cb.data.end(), codestream_.begin() + static_cast<std::ptrdiff_t>(pos_),
                     codestream_.begin() +
                         static_cast<std::ptrdiff_t>(pos_ + static_cast<size_t>(part.length)));
      cb.passCount += part.passes;
      pos_ += static_cast<size_t>(part.length);
    }
  }
  return true;
}

}  // namespace morvenda::document
