#include "engine/document/fax_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

namespace {

// A code as written in the fax standards, most significant bit first.
struct CodeSpec {
  const char* bits;
  int16_t value;
};

constexpr CodeSpec kModeCodes[] = {
    {"0001", kFaxPass},           {"001", kFaxHorizontal},         {"1", kFaxVertical0},
    {"011", kFaxVerticalRight1},  {"010", kFaxVerticalLeft1},      {"000011", kFaxVerticalRight2},
    {"000010", kFaxVerticalLeft2}, {"0000011", kFaxVerticalRight3}, {"0000010", kFaxVerticalLeft3},
};

constexpr CodeSpec kWhiteCodes[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},
    {"1011", 4},        {"1100", 5},        {"1110", 6},        {"1111", 7},
    {"10011", 8},       {"10100", 9},       {"00111", 10},      {"01000", 11},
    {"001000", 12},     {"000011", 13},     {"110100", 14},     {"110101", 15},
    {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},
    {"0101000", 24},    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},
    {"0011000", 28},    {"00000010", 29},   {"00000011", 30},   {"00011010", 31},
    {"00011011", 32},   {"00010010", 33},   {"00010011", 34},   {"00010100", 35},
    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},
    {"00101101", 44},   {"00000100", 45},   {"00000101", 46},   {"00001010", 47},
    {"00001011", 48},   {"01010010", 49},   {"01010011", 50},   {"01010100", 51},
    {"01010101", 52},   {"00100100", 53},   {"00100101", 54},   {"01011000", 55},
    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},
    {"11011", 64},      {"10010", 128},     {"010111", 192},    {"0110111", 256},
    {"00110110", 320},  {"00110111", 384},  {"01100100", 448},  {"01100101", 512},
    {"01101000", 576},  {"01100111", 640},  {"011001100", 704}, {"011001101", 768},
    {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},   {"010011011", 1728},
};

constexpr CodeSpec kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704},
    {"0000001001100", 768}, {"0000001001101", 832}, {"0000001110010", 896},
    {"0000001110011", 960}, {"0000001110100", 1024}, {"0000001110101", 1088},
    {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472},
    {"0000001011010", 1536}, {"0000001011011", 1600}, {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Make-up codes of 1792 and more, the same for both colours.
constexpr CodeSpec kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr int CodeLength(const char* bits) {
  int n = 0;
  while (bits[n] != '\0') ++n;
  return n;
}

constexpr int CodeBits(const char* bits) {
  int value = 0;
  for (int i = 0; bits[i] != '\0'; ++i) value = value * 2 + (bits[i] - '0');
  return value;
}

// Fills every window of `width` bits that begins with one of the codes and
// falls in [offset, offset + N); longer codes than the window are left out.
template <size_t N, size_t M>
constexpr void AddCodes(std::array<FaxCode, N>& table, const CodeSpec (&codes)[M], int width,
                        int offset) {
  for (const CodeSpec& code : codes) {
    const int length = CodeLength(code.bits);
    if (length > width) continue;
    const int first = CodeBits(code.bits) << (width - length);
    for (int w = first; w < first + (1 << (width - length)); ++w) {
      const int index = w - offset;
      if (index >= 0 && index < static_cast<int>(N)) {
        table[index] = FaxCode{static_cast<int8_t>(length), code.value};
      }
    }
  }
}

template <size_t N, size_t M>
constexpr std::array<FaxCode, N> BuildTable(const CodeSpec (&codes)[M], int width, int offset,
                                            bool withExtended) {
  std::array<FaxCode, N> table{};
  AddCodes(table, codes, width, offset);
  if (withExtended) AddCodes(table, kExtendedCodes, width, offset);
  return table;
}

// Damaged data can repeat make-up codes without end; a run never needs to
// be longer than a row, so the sum stops growing well before int overflow.
constexpr int kMaxRun = 2 * FaxDecoder::kMaxColumns;

// What a run-code reader gives for a window that starts no code.
constexpr int kBadCode = -2;

}  // namespace

constinit const std::array<FaxCode, 128> kFaxModeTable = BuildTable<128>(kModeCodes, 7, 0, false);
constinit const std::array<FaxCode, 32> kFaxWhiteLongTable =
    BuildTable<32>(kWhiteCodes, 12, 0, true);
constinit const std::array<FaxCode, 512> kFaxWhiteShortTable =
    BuildTable<512>(kWhiteCodes, 9, 0, false);
constinit const std::array<FaxCode, 128> kFaxBlackLongTable =
    BuildTable<128>(kBlackCodes, 13, 0, true);
constinit const std::array<FaxCode, 192> kFaxBlackMidTable =
    BuildTable<192>(kBlackCodes, 12, 64, true);
constinit const std::array<FaxCode, 64> kFaxBlackShortTable =
    BuildTable<64>(kBlackCodes, 6, 0, false);

}  // namespace morvenda::document
