// Prefix (Huffman) codes of the JBIG2 decoder: the line form of a code table,
// the fifteen standard tables, and the bit reader that decodes with them.
#pragma once

#include <cstdint>
#include <vector>

namespace morvenda::document {

class ByteStream;

// Special range lengths of a line.
constexpr int kPrefixRangeEnd = -1;    // ends the table
constexpr int kPrefixRangeOob = -2;    // the out-of-band value
constexpr int kPrefixRangeLower = -3;  // value minus a 32-bit offset

// One line of a table: the values value .. value + 2^rangeLength − 1 share the
// prefix code of prefixLength bits, followed by rangeLength bits.
struct PrefixCodeLine {
  int value = 0;
  int prefixLength = 0;
  int rangeLength = 0;
  uint32_t prefixCode = 0;
};

// Standard table 1..15 with its codes assigned, ending with an end line;
// null for any other number.
const PrefixCodeLine* StandardCodeTable(int number);

// Reads bits most significant first from a stream; past the end of the data
// every bit is 1, so truncated data still decodes to defined values.
class PrefixCodeReader {
 public:
  void SetStream(ByteStream* stream) {
    stream_ = stream;
    pastEnd_ = 0;
  }
  // True once many bytes were read past the end of the data: valid data
  // never gets there, so callers stop decoding filler.
  bool RanPastEnd() const { return pastEnd_ > 16; }
  // Empties the bit buffer: the next read starts at a byte boundary.
  void Reset() { bitsLeft_ = 0; }
  int ReadBit();
  // n <= 32.
  uint32_t ReadBits(int n);
  // False for the out-of-band line and when no line matches.
  bool Decode(int* result, const PrefixCodeLine* table);

  // Drops lines of prefix length 0, orders the rest by prefix length (stable)
  // and assigns canonical codes; the end line goes last. Lines longer than 32
  // bits cannot be told apart and make it return false.
  static bool AssignCodes(std::vector<PrefixCodeLine>* lines);

 private:
  ByteStream* stream_ = nullptr;
  uint32_t buffer_ = 0;
  int bitsLeft_ = 0;
  int pastEnd_ = 0;
};

}  // namespace morvenda::document
