/*
 * Decodes zlib-wrapped deflate data on demand into a ring window that is both output buffer and
 * match history. A read that has used up its run calls NextRun, which through Refill and
 * DecodeMore opens a block when needed and decodes stored bytes or Huffman codes. outPos_ and
 * pending_ describe the decoded bytes still held for the reader, and readPtr_ to readEnd_ is the
 * unbroken stretch of them being served. Rewind has to come before the first read, since it
 * creates the window and checks the header. With a predictor set, reads are answered by it instead
 * of straight from the ring.
 */
#include "engine/document/flate_decoder.h"

#include <algorithm>
#include <cstring>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

namespace {

constexpr int kMaxCodeBits = 15;
// Also the upper bound for the root bits of any table, because Build sizes its subBits array from
// it.
constexpr int kLiteralRootBits = 10;
constexpr int kDistanceRootBits = 8;

// A value is base plus the number in the extra bits, for lengths and distances alike. Symbol 265
// is {1, 11}: extra bit 0 gives length 11, extra bit 1 gives 12.
struct LengthCode {
  uint8_t extraBits;
  uint16_t base;
};

// Symbols 257 to 287; 286 and 287 are taken as length 258.
constexpr LengthCode kLengthCodes[31] = {
    {0, 3},   {0, 4},   {0, 5},   {0, 6},   {0, 7},   {0, 8},   {0, 9},  {0, 10},
    {1, 11},  {1, 13},  {1, 15},  {1, 17},  {2, 19},  {2, 23},  {2, 27}, {2, 31},
    {3, 35},  {3, 43},  {3, 51},  {3, 59},  {4, 67},  {4, 83},  {4, 99}, {4, 115},
    {5, 131}, {5, 163}, {5, 195}, {5, 227}, {0, 258}, {0, 258}, {0, 258}};

constexpr LengthCode kDistanceCodes[30] = {
    {0, 1},     {0, 2},     {0, 3},     {0, 4},      {1, 5},      {1, 7},
    {2, 9},     {2, 13},    {3, 17},    {3, 25},     {4, 33},     {4, 49},
    {5, 65},    {5, 97},    {6, 129},   {6, 193},    {7, 257},    {7, 385},
    {8, 513},   {8, 769},   {9, 1025},  {9, 1537},   {10, 2049},  {10, 3073},
    {11, 4097}, {11, 6145}, {12, 8193}, {12, 12289}, {13, 16385}, {13, 24577}};

// Lengths of the code-length code arrive in this order, so a block can leave off the tail, and the
// symbols not sent keep length 0.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Huffman codes arrive with their top bit first, while the bit buffer is read from its low end.
// Reversed codes can index a table directly: code 110 of length 3 becomes 011.
int ReverseBits(int code, int length) {
  int reversed = 0;
  for (int i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

// The fixed codes of the format, built once.
struct FixedTables {
  HuffmanTable literal;
  HuffmanTable distance;
  FixedTables() {
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    // Nine root bits cover the longest fixed code, so this table has no sub-tables.
    literal.Build(lengths, 288, 9);
    // All 32 codes, so that the excluded codes 30 and 31 are found and refused.
    uint8_t distanceLengths[32];
    std::memset(distanceLengths, 5, sizeof(distanceLengths));
    distance.Build(distanceLengths, 32, 5);
  }
};

const FixedTables& Fixed() {
  // Built at the first call; the language makes this initialisation happen once even with several
  // threads.
  static const FixedTables tables;
  return tables;
}

}  // namespace

// Turns code lengths into a two-level lookup table. Lengths must not exceed 15 and count must not
// exceed 288. Lengths {1, 2, 2} give the codes 0, 10 and 11: slots 0 and 2 hold symbol 0, slot 1
// symbol 1 and slot 3 symbol 2. An incomplete set is accepted, and its unused slots are caught
// when decoding.
bool HuffmanTable::Build(const uint8_t* lengths, int count, int maxRootBits) {
  int lengthCount[kMaxCodeBits + 1] = {0};
  int maxLength = 0;
  for (int i = 0; i < count; ++i) {
    ++lengthCount[lengths[i]];
    if (lengths[i] > maxLength) maxLength = lengths[i];
  }
  lengthCount[0] = 0;
  int left = 1;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    // Codes still free at this length. Three codes of length 1 give 2 - 3 = -1, more than the bits
    // can tell apart, so the set is refused.
    left = (left << 1) - lengthCount[len];
    if (left < 0) return false;
  }
  // The first code of each length. One code of length 1 and two of length 2 give nextCode[2] = (0
  // + 1) << 1 = 2, binary 10. The loop writes one entry past kMaxCodeBits, hence the extra
  // element.
  int nextCode[kMaxCodeBits + 2] = {0};
  for (int len = 1; len <= kMaxCodeBits; ++len)
    nextCode[len + 1] = (nextCode[len] + lengthCount[len]) << 1;

  rootBits = maxLength < maxRootBits ? maxLength : maxRootBits;
  const int rootSize = 1 << rootBits;
  const int rootMask = rootSize - 1;
  // First pass: the widest sub-table each root slot needs for its long codes.
  int codes[288];
  uint8_t subBits[1 << kLiteralRootBits] = {0};
  for (int i = 0; i < count; ++i) {
    const int len = lengths[i];
    if (len == 0) continue;
    // Codes of equal length are handed out in symbol order. Entries for unused symbols stay unset,
    // so the second pass must skip the same symbols.
    codes[i] = ReverseBits(nextCode[len]++, len);
    if (len > rootBits) {
      const int slot = codes[i] & rootMask;
      if (len - rootBits > subBits[slot]) subBits[slot] = static_cast<uint8_t>(len - rootBits);
    }
  }
  int total = rootSize;
  for (int slot = 0; slot < rootSize; ++slot)
    if (subBits[slot]) total += 1 << subBits[slot];
  // Slots that no code fills keep length 0, which the decoding loops treat as a bad code.
  entries.assign(total, Entry{0, 0, 0});
  int offset = rootSize;
  for (int slot = 0; slot < rootSize; ++slot) {
    if (!subBits[slot]) continue;
    // A link entry: symbol holds the offset of the sub-table instead of a symbol, and a nonzero
    // subBits marks it.
    entries[slot] = Entry{static_cast<uint16_t>(offset), 0, subBits[slot]};
    offset += 1 << subBits[slot];
  }
  // Second pass: each code, bit-reversed, fills every 2^length-th entry of its table.
  for (int i = 0; i < count; ++i) {
    const int len = lengths[i];
    if (len == 0) continue;
    // The length is that of the whole code even inside a sub-table, so the decoder drops root and
    // sub bits in one shift.
    const Entry entry{static_cast<uint16_t>(i), static_cast<uint8_t>(len), 0};
    if (len <= rootBits) {
      // The bits above the code belong to whatever follows and can take any value. A 2-bit code in
      // a 10-bit root therefore fills 256 of the 1024 slots.
      for (int k = codes[i]; k < rootSize; k += 1 << len) entries[k] = entry;
    } else {
      const Entry link = entries[codes[i] & rootMask];
      const int size = 1 << link.subBits;
      // The same filling with the root bits removed: a 12-bit code under 10 root bits, in a
      // sub-table of 8 slots, fills every fourth one.
      for (int k = codes[i] >> rootBits; k < size; k += 1 << (len - rootBits))
        entries[link.symbol + k] = entry;
    }
  }
  return true;
}

FlateDecoder::FlateDecoder(ByteStream* below, int predictor, int columns, int colors, int bits)
    : DecodeFilter(below) {
  if (predictor != 1) {
    predictor_ = std::make_unique<PredictorDecoder>(this, predictor, columns, colors, bits);
    // Parameters the predictor refuses leave the decoder without one, and the inflated bytes are
    // served as they are.
    if (!predictor_->IsOk()) predictor_.reset();
  }
}

// This level owns the stream below, so nothing else may delete it.
FlateDecoder::~FlateDecoder() { delete underlying_; }

StreamKind FlateDecoder::ReportKind() { return StreamKind::Flate; }

void FlateDecoder::Rewind() {
  // Zeroed once: a distance reaching before the start of the data reads
  // zeros (see DecodeCompressed), never what an earlier pass left behind.
  if (!window_) window_ = std::make_unique<uint8_t[]>(kRingSize + kRingSlack);
  outPos_ = 0;
  pending_ = 0;
  readPtr_ = readEnd_ = window_.get();
  produced_ = 0;
  bitBuf_ = 0;
  bitCount_ = 0;
  inputEnded_ = false;
  compressedBlock_ = false;
  storedRemaining_ = 0;
  // Both flags start true, so a return before the header is accepted leaves an empty stream:
  // Refill gives false at once.
  endOfBlock_ = true;
  endOfData_ = true;
  if (predictor_) predictor_->Reset();
  underlying_->Rewind();

  // The two-byte zlib header. 0x78 0x9c passes: the low four bits of the first byte are 8, 0x789c
  // is 30876 = 31 * 996, and bit 0x20 of the second byte is clear.
  const int cmf = underlying_->ReadByte();
  const int flg = underlying_->ReadByte();
  if (cmf < 0 || flg < 0) return;
  if ((cmf & 0x0f) != 8) {
    ReportError(underlying_->Tell(), "Unknown compression method in flate stream");
  } else if ((cmf << 8 | flg) % 31 != 0) {
    ReportError(underlying_->Tell(), "Bad FCHECK in flate stream");
  } else if (flg & 0x20) {
    ReportError(underlying_->Tell(), "FDICT bit set in flate stream");
  } else {
    endOfData_ = false;
  }
}

int FlateDecoder::PeekByte() {
  if (predictor_) return predictor_->PeekByte();
  if (readPtr_ == readEnd_ && !NextRun()) return -1;
  return *readPtr_;
}

size_t FlateDecoder::ReadBlock(uint8_t* out, size_t count) {
  // The ring holds bytes from before the prediction is undone, so they must not be copied out
  // directly here.
  if (predictor_) return ByteStream::ReadBlock(out, count);
  size_t done = 0;
  while (done < count) {
    if (readPtr_ == readEnd_ && !NextRun()) break;
    const size_t run = std::min(count - done, static_cast<size_t>(readEnd_ - readPtr_));
    std::memcpy(out + done, readPtr_, run);
    readPtr_ += run;
    done += run;
  }
  return done;
}

size_t FlateDecoder::PeekRun(const uint8_t** data) {
  // The run points into the ring and ends where the ring wraps, so a short run doesn't mean the
  // end of the data.
  if (predictor_ || (readPtr_ == readEnd_ && !NextRun())) return ByteStream::PeekRun(data);
  *data = readPtr_;
  return static_cast<size_t>(readEnd_ - readPtr_);
}

bool FlateDecoder::NextRun() {
  if (!window_) return false;  // never rewound
  // Bytes read through readPtr_ are settled here, not as they are read. With outPos_ 100, pending_
  // 50 and a run of 50 used up, outPos_ becomes 150 and pending_ 0, and more is decoded.
  const int consumed = static_cast<int>(readPtr_ - (window_.get() + outPos_));
  outPos_ = (outPos_ + consumed) & kRingMask;
  pending_ -= consumed;
  if (pending_ == 0 && !Refill()) {
    // Equal pointers at outPos_ make a later read come back here with nothing consumed, so the end
    // is reported again.
    readPtr_ = readEnd_ = window_.get() + outPos_;
    return false;
  }
  // Pending bytes beyond the physical end of the ring are left for the next call, which starts at
  // offset 0.
  const int run = pending_ < kRingSize - outPos_ ? pending_ : kRingSize - outPos_;
  readPtr_ = window_.get() + outPos_;
  readEnd_ = readPtr_ + run;
  return true;
}

bool FlateDecoder::Refill() {
  // A loop, because a block may yield nothing, such as an empty stored block.
  while (pending_ == 0) {
    // endOfData_ is set as soon as the last block's header is read, so endOfBlock_ must also be
    // true before the data is finished.
    if (endOfBlock_ && endOfData_) return false;
    DecodeMore();
  }
  return true;
}

void FlateDecoder::DecodeMore() {
  // A block can span many calls; a new header is read only after the current block has ended. A
  // failed header has set both end flags, which stops Refill.
  if (endOfBlock_ && !StartBlock()) return;
  if (compressedBlock_) {
    DecodeCompressed();
  } else {
    CopyStored();
  }
}

// Ends the stream at the damage. pending_ is left alone, so bytes decoded before it are still
// served.
void FlateDecoder::Fail(const char* message) {
  ReportError(underlying_->Tell(), "%s", message);
  endOfData_ = true;
  endOfBlock_ = true;
}

bool FlateDecoder::FillBits(int need) {
  while (bitCount_ < need) {
    if (inputEnded_) return false;
    const int c = underlying_->ReadByte();
    if (c < 0) {
      inputEnded_ = true;
      return false;
    }
    // New bytes go above the bits already held, so the next bit to use is bit 0. When the input
    // ends, the bits held so far stay available.
    bitBuf_ |= static_cast<uint64_t>(c) << bitCount_;
    bitCount_ += 8;
  }
  return true;
}

int FlateDecoder::ReadBits(int n) {
  if (!FillBits(n)) return -1;
  const int value = static_cast<int>(bitBuf_ & ((uint64_t{1} << n) - 1));
  bitBuf_ >>= n;
  bitCount_ -= n;
  return value;
}

int FlateDecoder::DecodeSymbol(const HuffmanTable& table) {
  // The result is ignored on purpose: the last code may have fewer than 15 bits after it. Missing
  // bits read as zeros, and the length check below rejects a code that would need them.
  FillBits(kMaxCodeBits);
  HuffmanTable::Entry e = table.entries[bitBuf_ & ((1u << table.rootBits) - 1)];
  // DecodeCompressed has its own copy of this lookup, so a change to the table layout must be made
  // in both places.
  if (e.subBits)
    e = table.entries[e.symbol + ((bitBuf_ >> table.rootBits) & ((1u << e.subBits) - 1))];
  if (e.length == 0 || e.length > bitCount_) return -1;
  bitBuf_ >>= e.length;
  bitCount_ -= e.length;
  return e.symbol;
}

bool FlateDecoder::StartBlock() {
  const int header = ReadBits(3);
  if (header < 0) {
    Fail("Bad block header in flate stream");
    return false;
  }
  // Header 5, binary 101, is a last block of type 2.
  if (header & 1) endOfData_ = true;
  const int type = header >> 1;
  if (type == 0) {
    // Stored: the lengths start at the next byte boundary.
    bitBuf_ >>= bitCount_ & 7;
    // Rounded down to whole bytes: 13 bits held lose 5 and keep 8. Those bytes belong to the
    // length fields or the stored data.
    bitCount_ &= ~7;
    const int length = ReadBits(16);
    const int check = length < 0 ? -1 : ReadBits(16);
    if (check < 0) {
      Fail("Bad block header in flate stream");
      return false;
    }
    // A mismatch is reported, but decoding goes on with the length as read.
    if (check != (~length & 0xffff))
      ReportError(underlying_->Tell(), "Bad uncompressed block length in flate stream");
    compressedBlock_ = false;
    storedRemaining_ = length;
  } else if (type == 1) {
    compressedBlock_ = true;
    literalTable_ = &Fixed().literal;
    distanceTable_ = &Fixed().distance;
  } else if (type == 2 && ReadDynamicTables()) {
    compressedBlock_ = true;
    literalTable_ = &dynLiteral_;
    distanceTable_ = &dynDistance_;
  } else {
    Fail("Bad block header in flate stream");
    return false;
  }
  endOfBlock_ = false;
  return true;
}

bool FlateDecoder::ReadDynamicTables() {
  const int hlit = ReadBits(5);
  const int hdist = ReadBits(5);
  const int hclen = ReadBits(4);
  if (hlit < 0 || hdist < 0 || hclen < 0) return false;
  const int literalCount = hlit + 257;
  const int distanceCount = hdist + 1;
  const int lengthCodeCount = hclen + 4;
  if (literalCount > 288 || distanceCount > 30) return false;

  uint8_t lengths[288 + 32] = {0};
  for (int i = 0; i < lengthCodeCount; ++i) {
    const int len = ReadBits(3);
    if (len < 0) return false;
    lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(len);
  }
  if (!codeLengthTable_.Build(lengths, 19, 7)) return false;

  // Literal and distance lengths form one sequence, and a repeat may run from the first group into
  // the second.
  const int total = literalCount + distanceCount;
  // The array has just held the lengths of the code-length code, which must not show through.
  std::memset(lengths, 0, sizeof(lengths));
  int previous = 0;
  for (int i = 0; i < total;) {
    const int symbol = DecodeSymbol(codeLengthTable_);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      previous = symbol;
      continue;
    }
    int repeat;
    int value = 0;
    if (symbol == 16) {
      const int extra = ReadBits(2);
      if (extra < 0) return false;
      // Symbol 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives 11
      // to 138 zeros.
      repeat = 3 + extra;
      value = previous;
    } else if (symbol == 17) {
      const int extra = ReadBits(3);
      if (extra < 0) return false;
      repeat = 3 + extra;
      previous = 0;
    } else {
      const int extra = ReadBits(7);
      if (extra < 0) return false;
      repeat = 11 + extra;
      previous = 0;
    }
    // Checked before the memset, so that a repeat can't run past the lengths the block announced.
    if (i + repeat > total) return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  // A block of literals alone may have no distance code. Its distance table then holds one empty
  // entry, and decoding fails only if a match turns up.
  return dynLiteral_.Build(lengths, literalCount, kLiteralRootBits) &&
         dynDistance_.Build(lengths + literalCount, distanceCount, kDistanceRootBits);
}

void FlateDecoder::CopyStored() {
  uint8_t* window = window_.get();
  int write = (outPos_ + pending_) & kRingMask;
  int chunk = kPendingLimit - pending_;
  // What doesn't fit now stays in storedRemaining_ for the next call, and endOfBlock_ stays false
  // until it reaches 0.
  if (chunk > storedRemaining_) chunk = storedRemaining_;
  storedRemaining_ -= chunk;
  int copied = 0;
  // Whole bytes still in the bit buffer come first.
  while (copied < chunk && bitCount_ >= 8) {
    window[write] = static_cast<uint8_t>(bitBuf_);
    write = (write + 1) & kRingMask;
    bitBuf_ >>= 8;
    bitCount_ -= 8;
    ++copied;
  }
  while (copied < chunk) {
    const int c = inputEnded_ ? -1 : underlying_->ReadByte();
    if (c < 0) {
      // Input that stops inside a stored block ends the stream; the bytes copied so far are still
      // counted and served.
      inputEnded_ = true;
      endOfData_ = true;
      endOfBlock_ = true;
      break;
    }
    window[write] = static_cast<uint8_t>(c);
    write = (write + 1) & kRingMask;
    ++copied;
  }
  pending_ += copied;
  // Stored bytes count as history too, so matches in later blocks can reach back into them.
  produced_ += copied;
  if (storedRemaining_ == 0) endOfBlock_ = true;
}

void FlateDecoder::DecodeCompressed() {
  // Hot loop: symbols are decoded until the ring is nearly full, with the
  // state in locals; no allocation, and the only virtual calls are those
  // that fetch the input when a run is used up.
  const HuffmanTable& lit = *literalTable_;
  const HuffmanTable& dist = *distanceTable_;
  const HuffmanTable::Entry* litEntries = lit.entries.data();
  const HuffmanTable::Entry* distEntries = dist.entries.data();
  const uint64_t litMask = (uint64_t{1} << lit.rootBits) - 1;
  const uint64_t distMask = (uint64_t{1} << dist.rootBits) - 1;
  uint8_t* window = window_.get();
  // From here until the write-back after the loop, bitBuf_ and bitCount_ are stale. FillBits,
  // ReadBits and DecodeSymbol must not be called in between, and each way out of the loop has to
  // be a break.
  uint64_t buf = bitBuf_;
  int count = bitCount_;
  int write = (outPos_ + pending_) & kRingMask;
  const int pendingAtStart = pending_;
  int pending = pending_;
  const char* failure = nullptr;

  // Tops the bit buffer up to `need` bits, a byte at a time. The buffer is
  // never filled further than the next code needs: the bytes after the
  // deflate data (an inline image's EI) must stay unread in the stream below.
  // The bytes come from the run the stream below offers when it has one
  // (taken back by ConsumeRun before anything else asks that stream), else
  // one ReadByte at a time.
  const uint8_t* runStart = nullptr;
  const uint8_t* in = nullptr;
  const uint8_t* inEnd = nullptr;
  auto fill = [&](int need) {
    while (count < need && !inputEnded_) {
      int c;
      if (in != inEnd) {
        c = *in++;
      } else {
        // The bytes taken from the old run are given back before a new one is asked for. On the
        // first call both pointers are null and there is nothing to return.
        if (in != runStart) underlying_->ConsumeRun(static_cast<size_t>(in - runStart));
        const size_t offered = underlying_->PeekRun(&runStart);
        in = runStart;
        inEnd = runStart + offered;
        c = offered > 0 ? *in++ : underlying_->ReadByte();
      }
      if (c < 0) {
        inputEnded_ = true;
        break;
      }
      buf |= static_cast<uint64_t>(c) << count;
      count += 8;
    }
  };

  // Tested once per symbol, and a match can add 258 bytes, so pending may end up to 257 above the
  // limit. The ring needs that much room beside the history that distances up to 32768 reach.
  while (pending < kPendingLimit) {
    fill(kMaxCodeBits);
    HuffmanTable::Entry e = litEntries[buf & litMask];
    if (e.subBits) e = litEntries[e.symbol + ((buf >> lit.rootBits) & ((1u << e.subBits) - 1))];
    if (e.length == 0 || e.length > count) {
      failure = "Bad literal/length code in flate stream";
      break;
    }
    buf >>= e.length;
    count -= e.length;
    const int symbol = e.symbol;
    if (symbol < 256) {
      window[write] = static_cast<uint8_t>(symbol);
      write = (write + 1) & kRingMask;
      ++pending;
      continue;
    }
    if (symbol == 256) {
      endOfBlock_ = true;
      break;
    }
    const LengthCode& lc = kLengthCodes[symbol - 257];
    fill(lc.extraBits);
    if (lc.extraBits > count) {
      failure = "Bad length code in flate stream";
      break;
    }
    const int length = lc.base + static_cast<int>(buf & ((1u << lc.extraBits) - 1));
    buf >>= lc.extraBits;
    count -= lc.extraBits;

    fill(kMaxCodeBits);
    e = distEntries[buf & distMask];
    if (e.subBits) e = distEntries[e.symbol + ((buf >> dist.rootBits) & ((1u << e.subBits) - 1))];
    if (e.length == 0 || e.length > count) {
      failure = "Bad distance code in flate stream";
      break;
    }
    buf >>= e.length;
    count -= e.length;
    // Distance tables from a block header hold at most 30 codes, so only the fixed table leads
    // here.
    if (e.symbol >= 30) {
      failure = "Bad distance code in flate stream";
      break;
    }
    const LengthCode& dc = kDistanceCodes[e.symbol];
    fill(dc.extraBits);
    if (dc.extraBits > count) {
      failure = "Bad distance code in flate stream";
      break;
    }
    // Distance code 10 is {4, 33}: its four extra bits give distances 33 to 48.
    const int distance = dc.base + static_cast<int>(buf & ((1u << dc.extraBits) - 1));
    buf >>= dc.extraBits;
    count -= dc.extraBits;

    // The mask also wraps a negative result: write 10 and distance 30 land 20 bytes before the end
    // of the ring.
    int from = (write - distance) & kRingMask;
    // produced_ isn't updated until the loop ends, so the bytes decoded in this call are added to
    // it.
    if (distance > produced_ + (pending - pendingAtStart)) {
      // Reaches before the start of the data: those bytes read as zeros.
      int64_t position = produced_ + (pending - pendingAtStart) - distance;
      for (int i = 0; i < length; ++i, ++position) {
        // With 3 bytes decoded so far, distance 5 and length 4, position starts at -2: two zeros,
        // then the first two real bytes.
        window[write] = position < 0 ? 0 : window[from];
        write = (write + 1) & kRingMask;
        from = (from + 1) & kRingMask;
      }
    } else if (write + length <= kRingSize && from + length <= kRingSize && from < write) {
      // Neither range wraps here and the source lies distance bytes below the target, so plain
      // pointers will do.
      uint8_t* out = window + write;
      const uint8_t* in = window + from;
      // At this distance each eight-byte piece reads only bytes that are already written; at
      // distance 5 its last three would not be there yet. Length 10 writes 16 bytes, 6 of them
      // overshoot.
      if (distance >= 8) {
        // Eight bytes at a time; the overshoot lands in free ring space or
        // the slack, never on history or pending bytes.
        for (int i = 0; i < length; i += 8) std::memcpy(out + i, in + i, 8);
      } else if (distance == 1) {
        std::memset(out, *in, length);
      } else {
        // Short overlapping copy: the bytes just written repeat as the pattern.
        for (int i = 0; i < length; ++i) out[i] = in[i];
      }
      // The mask turns a copy that ends exactly at the ring's end into position 0.
      write = (write + length) & kRingMask;
    } else {
      // One of the ranges wraps or the source lies above the target, so both positions are masked
      // after each byte. Going forward byte by byte also keeps overlapping matches right.
      for (int i = 0; i < length; ++i) {
        window[write] = window[from];
        write = (write + 1) & kRingMask;
        from = (from + 1) & kRingMask;
      }
    }
    pending += length;
  }
  // Has to come before anything else asks the stream below, including the Tell in Fail.
  if (in != runStart) underlying_->ConsumeRun(static_cast<size_t>(in - runStart));
  bitBuf_ = buf;
  bitCount_ = count;
  produced_ += pending - pendingAtStart;
  pending_ = pending;
  // Reported only after the state is written back, so the output decoded before the error is kept.
  if (failure) Fail(failure);
}

ByteString* FlateDecoder::MakePsFilterText(int psLevel, const char* indent) {
  if (psLevel < 3 || predictor_) return nullptr;
  // The text of the streams below comes first, since their decoding runs first. Null from any of
  // them means there is no text for the whole chain.
  ByteString* text = underlying_->MakePsFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->AppendText(indent);
  text->AppendText("<< >> /FlateDecode filter\n");
  return text;
}

// The argument is ignored: the stream below is asked with true whatever the caller passed.
bool FlateDecoder::HoldsBinary(bool /*isLast*/) { return underlying_->HoldsBinary(true); }

}  // namespace morvenda::document
