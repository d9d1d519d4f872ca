// The standard prefix-code tables and the prefix-code bit reader.
#include "engine/document/jbig2_code_tables.h"

#include <algorithm>
#include <array>
#include <climits>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

namespace {

// Lines as value, prefix length, range length; codes are assigned on first use.
struct RawLine {
  // Start of the range, to which the extra bits are added; on a kLow line it is the top of the
  // range and the bits are subtracted. Unused on a kOob line.
  int value;
  int prefixLength;
  // Number of extra bits after the prefix, or one of the two markers below.
  int rangeLength;
};

constexpr int kLow = kPrefixRangeLower;
constexpr int kOob = kPrefixRangeOob;

// The ranges join up: {16, 2, 8} covers 16 to 271 and the next line starts at 272. With lengths 1,
// 2, 3 and 3 the codes become 0, 10, 110 and 111.
const RawLine kTable1[] = {{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, 32}};
const RawLine kTable2[] = {{0, 1, 0},  {1, 2, 0},   {2, 3, 0},   {3, 4, 3},
                           {11, 5, 6}, {75, 6, 32}, {0, 6, kOob}};
const RawLine kTable3[] = {{-256, 8, 8}, {0, 1, 0},       {1, 2, 0},   {2, 3, 0},   {3, 4, 3},
                           {11, 5, 6},   {-257, 8, kLow}, {75, 7, 32}, {0, 6, kOob}};
const RawLine kTable4[] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, 32}};
const RawLine kTable5[] = {{-255, 7, 8}, {1, 1, 0},  {2, 2, 0},       {3, 3, 0},
                           {4, 4, 3},    {12, 5, 6}, {-256, 7, kLow}, {76, 6, 32}};
const RawLine kTable6[] = {{-2048, 5, 10},   {-1024, 4, 9}, {-512, 4, 8}, {-256, 4, 7},
                           {-128, 5, 6},     {-64, 5, 5},   {-32, 4, 5},  {0, 2, 7},
                           {128, 3, 7},      {256, 3, 8},   {512, 4, 9},  {1024, 4, 10},
                           {-2049, 6, kLow}, {2048, 6, 32}};
const RawLine kTable7[] = {{-1024, 4, 9}, {-512, 3, 8},     {-256, 4, 7}, {-128, 5, 6},
                           {-64, 5, 5},   {-32, 4, 5},      {0, 4, 5},    {32, 5, 5},
                           {64, 5, 6},    {128, 4, 7},      {256, 3, 8},  {512, 3, 9},
                           {1024, 3, 10}, {-1025, 5, kLow}, {2048, 5, 32}};
const RawLine kTable8[] = {{-15, 8, 3}, {-7, 9, 1},  {-5, 8, 1},   {-3, 9, 0},     {-2, 7, 0},
                           {-1, 4, 0},  {0, 2, 1},   {2, 5, 0},    {3, 6, 0},      {4, 3, 4},
                           {20, 6, 1},  {22, 4, 4},  {38, 4, 5},   {70, 5, 6},     {134, 5, 7},
                           {262, 6, 7}, {390, 7, 8}, {646, 6, 10}, {-16, 9, kLow}, {1670, 9, 32},
                           {0, 2, kOob}};
const RawLine kTable9[] = {{-31, 8, 4},   {-15, 9, 2}, {-11, 8, 2}, {-7, 9, 1},    {-5, 7, 1},
                           {-3, 4, 1},    {-1, 3, 1},  {1, 3, 1},   {3, 5, 1},     {5, 6, 1},
                           {7, 3, 5},     {39, 6, 2},  {43, 4, 5},  {75, 4, 6},    {139, 5, 7},
                           {267, 5, 8},   {523, 6, 8}, {779, 7, 9}, {1291, 6, 11}, {-32, 9, kLow},
                           {3339, 9, 32}, {0, 2, kOob}};
const RawLine kTable10[] = {
    {-21, 7, 4},    {-5, 8, 0},    {-4, 7, 0},  {-3, 5, 0},  {-2, 2, 2},    {2, 5, 0},
    {3, 6, 0},      {4, 7, 0},     {5, 8, 0},   {6, 2, 6},   {70, 5, 5},    {102, 6, 5},
    {134, 6, 6},    {198, 6, 7},   {326, 6, 8}, {582, 6, 9}, {1094, 6, 10}, {2118, 7, 11},
    {-22, 8, kLow}, {4166, 8, 32}, {0, 2, kOob}};
const RawLine kTable11[] = {{1, 1, 0},  {2, 2, 1},  {4, 4, 0},   {5, 4, 1},  {7, 5, 1},
                            {9, 5, 2},  {13, 6, 2}, {17, 7, 2},  {21, 7, 3}, {29, 7, 4},
                            {45, 7, 5}, {77, 7, 6}, {141, 7, 32}};
const RawLine kTable12[] = {{1, 1, 0},  {2, 2, 0},  {3, 3, 1},  {5, 5, 0},  {6, 5, 1},
                            {8, 6, 1},  {10, 7, 0}, {11, 7, 1}, {13, 7, 2}, {17, 7, 3},
                            {25, 7, 4}, {41, 8, 5}, {73, 8, 32}};
const RawLine kTable13[] = {{1, 1, 0},  {2, 3, 0},  {3, 4, 0},   {4, 5, 0},  {5, 4, 1},
                            {7, 3, 3},  {15, 6, 1}, {17, 6, 2},  {21, 6, 3}, {29, 6, 4},
                            {45, 6, 5}, {77, 7, 6}, {141, 7, 32}};
const RawLine kTable14[] = {{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}};
const RawLine kTable15[] = {{-24, 7, 4}, {-8, 6, 2},     {-4, 5, 1}, {-2, 4, 0}, {-1, 3, 0},
                            {0, 1, 0},   {1, 3, 0},      {2, 4, 0},  {3, 5, 1},  {5, 6, 2},
                            {9, 7, 4},   {-25, 7, kLow}, {25, 7, 32}};

// The result of AssignCodes can be ignored here, since the prefixes in these tables have at most 9
// bits and no line is dropped as too long.
template <size_t N>
std::vector<PrefixCodeLine> Assigned(const RawLine (&raw)[N]) {
  std::vector<PrefixCodeLine> lines;
  for (const RawLine& r : raw) {
    PrefixCodeLine line;
    line.value = r.value;
    line.prefixLength = r.prefixLength;
    line.rangeLength = r.rangeLength;
    lines.push_back(line);
  }
  PrefixCodeReader::AssignCodes(&lines);
  return lines;
}

}  // namespace

// The tables are built once, at the first call, and stay in place afterwards, so callers may keep
// the pointer but do not own it. No length is returned: the closing kPrefixRangeEnd line marks the
// end.
const PrefixCodeLine* StandardCodeTable(int number) {
  static const std::array<std::vector<PrefixCodeLine>, 15> tables = {
      Assigned(kTable1),  Assigned(kTable2),  Assigned(kTable3),  Assigned(kTable4),
      Assigned(kTable5),  Assigned(kTable6),  Assigned(kTable7),  Assigned(kTable8),
      Assigned(kTable9),  Assigned(kTable10), Assigned(kTable11), Assigned(kTable12),
      Assigned(kTable13), Assigned(kTable14), Assigned(kTable15)};
  if (number < 1 || number > 15) return nullptr;
  return tables[static_cast<size_t>(number - 1)].data();
}

// Delivers bits from the highest of each byte down, so 0xA0 gives 1, 0, 1 and then zeros.
int PrefixCodeReader::ReadBit() {
  if (bitsLeft_ == 0) {
    int byte = stream_ != nullptr ? stream_->ReadByte() : -1;
    // After the end of the input, or without a stream, the bits read as ones and pastEnd_ counts
    // the bytes made up this way. Reading itself never fails, so this count is the only trace of
    // it.
    buffer_ = byte < 0 ? 0xFFu : static_cast<uint32_t>(byte);
    if (byte < 0 && pastEnd_ < INT_MAX) ++pastEnd_;
    bitsLeft_ = 8;
  }
  --bitsLeft_;
  return static_cast<int>((buffer_ >> bitsLeft_) & 1u);
}

// The first bit read becomes the highest. n may be 0, which reads nothing and gives 0; above 32
// the earliest bits would be shifted out.
uint32_t PrefixCodeReader::ReadBits(int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 1) | static_cast<uint32_t>(ReadBit());
  return value;
}

// Needs lines in ascending prefix length, as AssignCodes leaves them, because bits are only added
// to the code and never given back. False means either the out-of-band line or no match, and
// *result is then untouched.
bool PrefixCodeReader::Decode(int* result, const PrefixCodeLine* table) {
  uint32_t code = 0;
  int length = 0;
  for (const PrefixCodeLine* line = table; line->rangeLength != kPrefixRangeEnd; ++line) {
    // With table 1 and the bits 10 00000101, the first line sees code 1 and fails, the second
    // extends it to 10 and matches, and the 8 extra bits give 16 + 5 = 21.
    while (length < line->prefixLength) {
      code = (code << 1) | static_cast<uint32_t>(ReadBit());
      ++length;
    }
    if (length != line->prefixLength || code != line->prefixCode) continue;
    if (line->rangeLength == kPrefixRangeOob) return false;
    // 64 bits wide, because a 32-bit offset added to or taken from the line's value can leave the
    // range of int.
    int64_t value;
    if (line->rangeLength == kPrefixRangeLower) {
      // In table 3, an offset of 3 after the kLow prefix gives -257 - 3 = -260.
      value = static_cast<int64_t>(line->value) - ReadBits(32);
    } else {
      int bits = std::min(line->rangeLength, 32);
      value = static_cast<int64_t>(line->value) + ReadBits(bits);
    }
    // Values outside an int come only from damaged or hostile data.
    *result = static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
    return true;
  }
  return false;
}

// Replaces the list by its usable lines, sorted by prefix length, with codes and a closing end
// line. False reports that a prefix above 32 bits was dropped; the other lines still get their
// codes.
bool PrefixCodeReader::AssignCodes(std::vector<PrefixCodeLine>* lines) {
  std::vector<PrefixCodeLine> kept;
  bool ok = true;
  for (const PrefixCodeLine& line : *lines) {
    // A prefix length of 0 marks a line that has no code, so dropping it is no error. Old end
    // lines go too, which lets a finished list be passed again.
    if (line.rangeLength == kPrefixRangeEnd || line.prefixLength <= 0) continue;
    if (line.prefixLength > 32) {
      ok = false;
      continue;
    }
    kept.push_back(line);
  }
  // The sort has to be stable: among equal lengths the original order decides which line gets the
  // lower code.
  std::stable_sort(kept.begin(), kept.end(), [](const PrefixCodeLine& a, const PrefixCodeLine& b) {
    return a.prefixLength < b.prefixLength;
  });
  uint64_t code = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    // Each code is the previous one plus 1, widened with zeros to the new length. Lengths 2, 3 and
    // 3 give 00, then (0 + 1) << 1 = 010, then 011.
    if (i > 0) code = (code + 1) << (kept[i].prefixLength - kept[i - 1].prefixLength);
    kept[i].prefixCode = static_cast<uint32_t>(code);
  }
  // Added even when no line was kept, so that Decode stops at once on an empty table without
  // reading a bit.
  PrefixCodeLine end;
  end.rangeLength = kPrefixRangeEnd;
  kept.push_back(end);
  *lines = std::move(kept);
  return ok;
}

}  // namespace morvenda::document
