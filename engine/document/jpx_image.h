// The decoded JPEG 2000 image as the JPX decoder keeps it: tiles, their
// tile-components with resolution levels, precincts, sub-bands and code
// blocks, and the tag trees of the packet headers.
#pragma once

#include <cstdint>
#include <vector>

namespace morvenda::document {

// A quad tree of counters for the inclusion and zero-bit-plane information of
// packet headers. Leaf level first in nodes; each higher level halves.
struct JpxTagTree {
  struct Node {
    int32_t value = 0;
    bool finished = false;
  };
  std::vector<Node> nodes;
  std::vector<int32_t> levelStart;  // index of each level's first node
  std::vector<int32_t> levelWidth;
  int32_t width = 0;
  int32_t height = 0;

  void Reset(int32_t w, int32_t h);
};

// One codeword segment of a code block: bytes and the coding passes they carry.
struct JpxSegment {
  int32_t length = 0;
  int32_t passes = 0;
};

// A code block: its sub-band rectangle and the coded data gathered from every
// packet; decoded once all packets of the tile are in.
struct JpxCodeBlock {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool seen = false;  // included in an earlier packet
  int32_t lBlock = 3;
  int32_t zeroBitPlanes = 0;
  int32_t passCount = 0;
  std::vector<uint8_t> data;
  std::vector<JpxSegment> segments;
};

enum class JpxBand : uint8_t { LL = 0, HL = 1, LH = 2, HH = 3 };

// A sub-band of one resolution level in its own coordinates.
struct JpxSubband {
  JpxBand band = JpxBand::LL;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t level = 0;  // decomposition level the band belongs to
  // Where the band's coefficients go in the tile-component's data.
  int32_t dataX = 0, dataY = 0;
  // Quantisation: exponent and mantissa of the step, and the magnitude bits.
  int32_t exponent = 0;
  int32_t mantissa = 0;
  int32_t magnitudeBits = 0;
};

// The code blocks one precinct holds in one sub-band.
struct JpxPrecinctBand {
  int32_t blocksAcross = 0;
  int32_t blocksDown = 0;
  JpxTagTree inclusion;
  JpxTagTree zeroPlanes;
  std::vector<JpxCodeBlock> blocks;  // row by row
};

// A precinct: the part of a resolution level that one packet per layer covers.
struct JpxPrecinct {
  // Its top-left on the reference grid, for the position-driven progressions.
  int64_t refX = 0;
  int64_t refY = 0;
  std::vector<JpxPrecinctBand> bands;  // one per sub-band of the level
};

struct JpxResolutionLevel {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t precinctWidthExp = 15;
  int32_t precinctHeightExp = 15;
  int32_t precinctsAcross = 0;
  int32_t precinctsDown = 0;
  int32_t codeBlockWidthExp = 6;  // after the precinct limit
  int32_t codeBlockHeightExp = 6;
  std::vector<JpxSubband> subbands;  // LL, or HL LH HH
  std::vector<JpxPrecinct> precincts;
};

// Coding and quantisation parameters of one tile-component, as the main and
// tile-part headers set them.
struct JpxCodingParams {
  uint8_t style = 0;  // bit 0: precinct sizes given
  int32_t decompositionLevels = 5;
  int32_t codeBlockWidthExp = 6;  // stored value + 2
  int32_t codeBlockHeightExp = 6;
  uint8_t codeBlockStyle = 0;
  uint8_t transform = 0;          // 0: 9/7 irreversible, 1: 5/3 reversible
  uint8_t precinctExps[33] = {};  // per resolution level, width in the low nibble
  uint8_t quantStyle = 0;         // low 5 bits style, top 3 guard bits
  std::vector<uint16_t> steps;
};

struct JpxTileComponent {
  bool isSigned = false;
  int32_t precision = 8;
  int32_t dx = 1;  // separations
  int32_t dy = 1;
  JpxCodingParams params;
  bool codingFromTile = false;  // COC in this tile's header
  bool quantFromTile = false;   // QCC in this tile's header
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<int32_t> data;  // row-major samples, width x1 - x0
  std::vector<float> fdata;   // 9/7 coefficients while transforming
  std::vector<JpxResolutionLevel> levels;

  int32_t Width() const { return x1 - x0; }
  int32_t Height() const { return y1 - y0; }
};

// One packet: which layer, resolution level, component and precinct.
struct JpxPacketId {
  int32_t layer = 0;
  int32_t level = 0;
  int32_t component = 0;
  int32_t precinct = 0;
};

struct JpxTile {
  int32_t progression = 0;
  int32_t layers = 1;
  bool multiComponentTransform = false;
  uint8_t style = 0;  // COD style: bit 1 start-of-packet, bit 2 end-of-header markers
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool laidOut = false;
  bool failed = false;               // damaged packet data: the rest of the tile is dropped
  std::vector<JpxPacketId> packets;  // in progression order
  size_t nextPacket = 0;
  int32_t maxLevels = 0;
  std::vector<JpxTileComponent> components;
};

struct JpxImage {
  int32_t width = 0;  // reference grid
  int32_t height = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t tileXOffset = 0;
  int32_t tileYOffset = 0;
  int32_t componentCount = 0;
  int32_t tilesAcross = 0;
  int32_t tilesDown = 0;
  std::vector<JpxTile> tiles;
};

}  // namespace morvenda::document
