// A plain MQ arithmetic encoder for the tests: it writes decisions as the
// encoder side of the coder does (interval register A, code register C with
// carry, byte stuffing after 0xFF), so decoded results can be checked against
// what was put in. It keeps its own copy of the probability table.
#pragma once

#include <cstdint>
#include <vector>

namespace morvenda::testing {

class MqTestEncoder {
 public:
  explicit MqTestEncoder(int contexts) : index_(contexts, 0), mps_(contexts, 0) {}

  void Encode(int context, int bit) {
    const Row& row = kRows[index_[context]];
    if (bit == mps_[context]) {
      a_ -= row.qe;
      if ((a_ & 0x8000) == 0) {
        if (a_ < row.qe) {
          a_ = row.qe;
        } else {
          c_ += row.qe;
        }
        index_[context] = row.nmps;
        Renormalise();
      } else {
        c_ += row.qe;
      }
    } else {
      a_ -= row.qe;
      if (a_ < row.qe) {
        c_ += row.qe;
      } else {
        a_ = row.qe;
      }
      if (row.swap) mps_[context] = 1 - mps_[context];
      index_[context] = row.nlps;
      Renormalise();
    }
  }

  // The integer procedure's encoder side over 512 contexts; oob codes the
  // out-of-band value.
  void EncodeInteger(int64_t value, bool oob, int setBase = 0) {
    prev_ = 1;
    auto bit = [&](int b) {
      Encode(setBase + static_cast<int>(prev_), b);
      prev_ = prev_ < 256 ? prev_ * 2 + b : (((prev_ * 2 + b) & 0x1FF) | 0x100);
    };
    if (oob) {
      bit(1);
      for (int i = 0; i < 3; ++i) bit(0);
      return;
    }
    int64_t v = value < 0 ? -value : value;
    bit(value < 0 ? 1 : 0);
    struct Range {
      int prefix;  // number of leading ones
      int bits;
      int64_t offset;
    };
    static const Range kRanges[] = {{0, 2, 0},  {1, 4, 4},    {2, 6, 20},
                                    {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
    const Range* r = &kRanges[5];
    for (const Range& candidate : kRanges) {
      if (v < candidate.offset + (int64_t{1} << candidate.bits)) {
        r = &candidate;
        break;
      }
    }
    for (int i = 0; i < r->prefix; ++i) bit(1);
    if (r->prefix < 5) bit(0);
    int64_t rest = v - r->offset;
    for (int i = r->bits - 1; i >= 0; --i) bit(static_cast<int>((rest >> i) & 1));
  }

  // The symbol-identifier procedure's encoder side.
  void EncodeSymbolId(uint32_t id, int codeLength, int setBase = 0) {
    uint32_t prev = 1;
    for (int i = codeLength - 1; i >= 0; --i) {
      int b = static_cast<int>((id >> i) & 1);
      Encode(setBase + static_cast<int>(prev), b);
      prev = prev * 2 + static_cast<uint32_t>(b);
    }
  }

  // Flushes and ends the data with the 0xFF 0xAC marker.
  std::vector<uint8_t> Finish() {
    uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    std::vector<uint8_t> out(bytes_.begin() + 1, bytes_.end());
    if (!out.empty() && out.back() == 0xFF) out.pop_back();
    out.push_back(0xFF);
    out.push_back(0xAC);
    return out;
  }

 private:
  struct Row {
    uint32_t qe;
    int nmps, nlps;
    bool swap;
  };
  static constexpr Row kRows[47] = {
      {0x5601, 1, 1, true},    {0x3401, 2, 6, false},   {0x1801, 3, 9, false},
      {0x0AC1, 4, 12, false},  {0x0521, 5, 29, false},  {0x0221, 38, 33, false},
      {0x5601, 7, 6, true},    {0x5401, 8, 14, false},  {0x4801, 9, 14, false},
      {0x3801, 10, 14, false}, {0x3001, 11, 17, false}, {0x2401, 12, 18, false},
      {0x1C01, 13, 20, false}, {0x1601, 29, 21, false}, {0x5601, 15, 14, true},
      {0x5401, 16, 14, false}, {0x5101, 17, 15, false}, {0x4801, 18, 16, false},
      {0x3801, 19, 17, false}, {0x3401, 20, 18, false}, {0x3001, 21, 19, false},
      {0x2801, 22, 19, false}, {0x2401, 23, 20, false}, {0x2201, 24, 21, false},
      {0x1C01, 25, 22, false}, {0x1801, 26, 23, false}, {0x1601, 27, 24, false},
      {0x1401, 28, 25, false}, {0x1201, 29, 26, false}, {0x1101, 30, 27, false},
      {0x0AC1, 31, 28, false}, {0x09C1, 32, 29, false}, {0x08A1, 33, 30, false},
      {0x0521, 34, 31, false}, {0x0441, 35, 32, false}, {0x02A1, 36, 33, false},
      {0x0221, 37, 34, false}, {0x0141, 38, 35, false}, {0x0111, 39, 36, false},
      {0x0085, 40, 37, false}, {0x0049, 41, 38, false}, {0x0025, 42, 39, false},
      {0x0015, 43, 40, false}, {0x0009, 44, 41, false}, {0x0005, 45, 42, false},
      {0x0001, 45, 43, false}, {0x5601, 46, 46, false},
  };

  void Renormalise() {
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) ByteOut();
    } while ((a_ & 0x8000) == 0);
  }

  void ByteOut() {
    if (bytes_.back() == 0xFF) {
      bytes_.push_back(static_cast<uint8_t>(c_ >> 20));
      c_ &= 0xFFFFF;
      ct_ = 7;
    } else if (c_ < 0x8000000) {
      bytes_.push_back(static_cast<uint8_t>(c_ >> 19));
      c_ &= 0x7FFFF;
      ct_ = 8;
    } else {
      ++bytes_.back();
      if (bytes_.back() == 0xFF) {
        c_ &= 0x7FFFFFF;
        bytes_.push_back(static_cast<uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
      } else {
        bytes_.push_back(static_cast<uint8_t>(c_ >> 19));
        c_ &= 0x7FFFF;
        ct_ = 8;
      }
    }
  }

  std::vector<int> index_;
  std::vector<int> mps_;
  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  int ct_ = 12;
  uint32_t prev_ = 1;
  // The first byte stands before the data and only takes a carry.
  std::vector<uint8_t> bytes_ = {0};
};

}  // namespace morvenda::testing
