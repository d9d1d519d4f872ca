// Generic and refinement bitmap coding of the JBIG2 decoder: MMR and
// arithmetic generic bitmaps, refinement bitmaps and their region segments.
#include <algorithm>
#include <climits>

#include "engine/document/error_report.h"
#include "engine/document/fax_decoder.h"
#include "engine/document/jbig2_decoder.h"

namespace morvenda::document {

namespace {

constexpr int kGenericContextBits[4] = {16, 13, 10, 10};
constexpr int kRefinementContextBits[2] = {13, 10};
// Contexts of the row-skip decision, in the bit numbering used below.
constexpr int kGenericSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
constexpr int kRefinementSltp[2] = {0x0010, 0x0008};

int64_t StreamPosition(ByteStream* stream) { return stream != nullptr ? stream->Tell() : -1; }

// Pixel x of a packed row, 0 outside [0, width) or without a row.
inline uint32_t Bit(const uint8_t* row, int x, int width) {
  if (row == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(width)) return 0;
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

}  // namespace

// ---- MMR code reader ----

void MmrCodeReader::Reset() {
  pastEnd_ = 0;
  buffer_ = 0;
  bitCount_ = 0;
  bytesRead_ = 0;
}

void MmrCodeReader::AddByte() {
  int c = -1;
  if (stream_ != nullptr && (limit_ < 0 || bytesRead_ < limit_)) c = stream_->ReadByte();
  if (c < 0 && pastEnd_ < INT_MAX) ++pastEnd_;
  buffer_ = (buffer_ << 8) | static_cast<uint32_t>(c < 0 ? 0xFF : c);
  bitCount_ += 8;
  ++bytesRead_;
}

int MmrCodeReader::ModeCode() {
  while (true) {
    uint32_t window = bitCount_ >= 7 ? static_cast<uint32_t>(buffer_ >> (bitCount_ - 7)) & 0x7F
                                     : static_cast<uint32_t>(buffer_ << (7 - bitCount_)) & 0x7F;
    const FaxCode& entry = kFaxModeTable[window];
    if (entry.length > 0 && entry.length <= bitCount_) {
      bitCount_ -= entry.length;
      return entry.value;
    }
    if (entry.length <= 0 && bitCount_ >= 7) return -1;
    AddByte();
  }
}

int MmrCodeReader::WhiteRunCode() {
  while (true) {
    uint32_t window = bitCount_ >= 12 ? static_cast<uint32_t>(buffer_ >> (bitCount_ - 12)) & 0xFFF
                                      : static_cast<uint32_t>(buffer_ << (12 - bitCount_)) & 0xFFF;
    const FaxCode& entry =
        window < 32 ? kFaxWhiteLongTable[window] : kFaxWhiteShortTable[window >> 3];
    if (entry.length > 0 && entry.length <= bitCount_) {
      bitCount_ -= entry.length;
      return entry.value;
    }
    if (bitCount_ >= 12) {
      ReportError(StreamPosition(stream_), "Bad white code in JBIG2 MMR data");
      --bitCount_;
      return 1;
    }
    AddByte();
  }
}

int MmrCodeReader::BlackRunCode() {
  while (true) {
    uint32_t window = bitCount_ >= 13 ? static_cast<uint32_t>(buffer_ >> (bitCount_ - 13)) & 0x1FFF
                                      : static_cast<uint32_t>(buffer_ << (13 - bitCount_)) & 0x1FFF;
    const FaxCode& entry = window < 128   ? kFaxBlackLongTable[window]
                           : window < 512 ? kFaxBlackMidTable[(window >> 1) - 64]
                                          : kFaxBlackShortTable[window >> 7];
    if (entry.length > 0 && entry.length <= bitCount_) {
      bitCount_ -= entry.length;
      return entry.value;
    }
    if (bitCount_ >= 13) {
      ReportError(StreamPosition(stream_), "Bad black code in JBIG2 MMR data");
      --bitCount_;
      return 1;
    }
    AddByte();
  }
}

uint32_t MmrCodeReader::Peek24() {
  while (bitCount_ < 24) AddByte();
  return static_cast<uint32_t>(buffer_ >> (bitCount_ - 24)) & 0xFFFFFF;
}

void MmrCodeReader::SkipTo(int64_t length) {
  while (bytesRead_ < length) {
    if (stream_ == nullptr || stream_->ReadByte() < 0) break;
    ++bytesRead_;
  }
  bitCount_ = 0;
}

// ---- contexts ----

namespace {

void PrepareSet(std::unique_ptr<MqContextSet>* set, int count, const MqContextSet* retained) {
  if (retained != nullptr && retained->Count() == count) {
    if ((*set)->Count() == count) {
      (*set)->CopyFrom(*retained);
    } else {
      set->reset(retained->Duplicate());
    }
  } else if ((*set)->Count() == count) {
    (*set)->Clear();
  } else {
    *set = std::make_unique<MqContextSet>(count);
  }
}

}  // namespace

void Jbig2Decoder::PrepareGenericContexts(int templ, const MqContextSet* retained) {
  PrepareSet(&genericContexts_, 1 << kGenericContextBits[templ & 3], retained);
}

void Jbig2Decoder::PrepareRefinementContexts(int templ, const MqContextSet* retained) {
  PrepareSet(&refinementContexts_, 1 << kRefinementContextBits[templ & 1], retained);
}

// ---- generic bitmaps ----

std::unique_ptr<BilevelImage> Jbig2Decoder::ReadGenericBitmap(
    bool mmr, int width, int height, int templ, bool typicalPrediction, bool useSkip,
    const BilevelImage* skip, const AdaptivePixels& pixels, int64_t mmrDataLength) {
  if (!BilevelImage::IsAcceptableSize(width, height)) {
    ReportError(StreamPosition(current_), "Bad size of JBIG2 bitmap (%d x %d)", width, height);
    return nullptr;
  }
  if (!ChargeDecoding(int64_t{width} * height)) return nullptr;
  auto bitmap = std::make_unique<BilevelImage>(0, width, height);
  bitmap->ClearToZero();
  if (mmr) {
    DecodeMmrBitmap(bitmap.get(), mmrDataLength);
  } else {
    DecodeArithmeticBitmap(bitmap.get(), templ & 3, typicalPrediction, useSkip, skip, pixels);
  }
  return bitmap;
}

void Jbig2Decoder::DecodeMmrBitmap(BilevelImage* bitmap, int64_t mmrDataLength) {
  const int width = bitmap->Width();
  mmr_.Reset();
  mmr_.SetLimit(mmrDataLength);
  // Changes of the previous row, then the width as sentinels: a first
  // reference line that is all white.
  std::vector<int> reference = {width, width, width};
  std::vector<int> coding;
  coding.reserve(static_cast<size_t>(width) + 3);
  for (int y = 0; y < bitmap->Height(); ++y) {
    // Damaged data: the rows not reached stay white.
    if (mmr_.RanPastEnd()) break;
    coding.clear();
    int a0 = -1;
    int color = 0;
    size_t refIndex = 0;
    // Every code reads bits, but a damaged row could still code no progress;
    // the bound keeps a row finite whatever the data says.
    int64_t budget = 4 * static_cast<int64_t>(width) + 64;
    while (a0 < width && budget-- > 0) {
      while (refIndex > 0 && reference[refIndex - 1] > a0) --refIndex;
      while (reference[refIndex] <= a0 || (refIndex & 1) != static_cast<size_t>(color)) {
        if (refIndex + 1 >= reference.size()) break;
        ++refIndex;
      }
      int b1 = reference[refIndex];
      int b2 = refIndex + 1 < reference.size() ? reference[refIndex + 1] : width;
      int mode = mmr_.ModeCode();
      int start = std::max(a0, 0);
      if (mode == kFaxPass) {
        a0 = std::max(b2, start);
        if (b2 <= start) a0 = start + 1;
      } else if (mode == kFaxHorizontal) {
        int64_t runs[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
          int run = 0;
          bool white = ((color + i) & 1) == 0;
          do {
            run = white ? mmr_.WhiteRunCode() : mmr_.BlackRunCode();
            runs[i] += run;
          } while (run >= 64 && runs[i] < width);
        }
        int64_t a1 = std::min<int64_t>(start + runs[0], width);
        int64_t a2 = std::min<int64_t>(a1 + runs[1], width);
        coding.push_back(static_cast<int>(a1));
        coding.push_back(static_cast<int>(a2));
        a0 = static_cast<int>(a2);
      } else if (mode >= kFaxVertical0 && mode <= kFaxVerticalLeft3) {
        static const int kOffsets[] = {0, 1, -1, 2, -2, 3, -3};
        int a1 = b1 + kOffsets[mode - kFaxVertical0];
        a1 = std::clamp(a1, start, width);
        if (!coding.empty() && a1 < coding.back()) a1 = coding.back();
        coding.push_back(a1);
        a0 = a1;
        color ^= 1;
      } else {
        // No code here: the rest of the row stays white.
        if (color == 1) coding.push_back(start);
        color = 0;
        break;
      }
    }
    if (coding.size() & 1) coding.push_back(width);
    uint8_t* row = bitmap->Row(y);
    for (size_t i = 0; i + 1 < coding.size(); i += 2) {
      int from = std::clamp(coding[i], 0, width);
      int to = std::clamp(coding[i + 1], 0, width);
      for (int x = from; x < to; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    reference.clear();
    for (int c : coding) {
      if (c < width && (reference.empty() || c >= reference.back())) reference.push_back(c);
    }
    reference.push_back(width);
    reference.push_back(width);
    reference.push_back(width);
  }
  if (mmrDataLength >= 0) {
    mmr_.SkipTo(mmrDataLength);
  } else if (mmr_.Peek24() != 0x001001) {
    ReportError(StreamPosition(current_), "Missing end-of-block code in JBIG2 MMR data");
  }
  mmr_.SetLimit(-1);
}

void Jbig2Decoder::DecodeArithmeticBitmap(BilevelImage* bitmap, int templ, bool typicalPrediction,
                                          bool useSkip, const BilevelImage* skip,
                                          const AdaptivePixels& p) {
  const int w = bitmap->Width();
  const int h = bitmap->Height();
  MqContextSet* cx = genericContexts_.get();
  int ltp = 0;
  // Past the end of the data the decoding goes on, up to a bound of the
  // decoder's: when that is spent the rows not reached stay white.
  bool spent = false;
  for (int y = 0; y < h && !spent; ++y) {
    if (typicalPrediction) {
      if (mq_.ChargePastEnd(1)) break;
      ltp ^= mq_.DecodeDecision(kGenericSltp[templ], cx);
      if (ltp) {
        if (y > 0) bitmap->DuplicateRow(y, y - 1);
        continue;
      }
    }
    uint8_t* r0 = bitmap->Row(y);
    const uint8_t* r1 = y >= 1 ? bitmap->Row(y - 1) : nullptr;
    const uint8_t* r2 = y >= 2 ? bitmap->Row(y - 2) : nullptr;
    // Rows of the adaptive pixels, fixed per row.
    const uint8_t* ar[4];
    for (int i = 0; i < 4; ++i) {
      int ay = y + p.y[i];
      ar[i] = (ay >= 0 && ay < h && p.y[i] <= 0) ? bitmap->Row(ay) : nullptr;
    }
    // The fixed pixels of the rows above and of this row move through
    // small windows, one new pixel per row and step; only the adaptive
    // pixels are fetched one by one. Rows 1 and 2 look 2 (or 1) pixels ahead.
    const int ahead1 = templ <= 1 ? 2 : 1;
    const int ahead2 = templ == 1 ? 2 : 1;
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    uint32_t w2 = 0;
    for (int k = 0; k < ahead1; ++k) w1 = (w1 << 1) | Bit(r1, k, w);
    for (int k = 0; k < ahead2; ++k) w2 = (w2 << 1) | Bit(r2, k, w);
    // The row's decisions run on local copies of the decoder's registers.
    MqRegisters regs(&mq_);
    for (int x = 0; x < w; ++x) {
      // Charged a piece at a time, so that a single huge row stops within it.
      if ((x & 4095) == 0 && mq_.ChargePastEnd(std::min(4096, w - x))) {
        spent = true;
        break;
      }
      w1 = (w1 << 1) | Bit(r1, x + ahead1, w);
      w2 = (w2 << 1) | Bit(r2, x + ahead2, w);
      uint32_t pixel = 0;
      if (!(useSkip && skip != nullptr && skip->Pixel(x, y))) {
        uint32_t c;
        switch (templ) {
          case 0:
            // Row 0: x−1..x−4; row 1: x+2..x−2; row 2: x+1..x−1.
            c = (w0 & 0xF) | Bit(ar[0], x + p.x[0], w) << 4 | (w1 & 0x1F) << 5 |
                Bit(ar[1], x + p.x[1], w) << 10 | Bit(ar[2], x + p.x[2], w) << 11 |
                (w2 & 0x7) << 12 | Bit(ar[3], x + p.x[3], w) << 15;
            break;
          case 1:
            // Row 0: x−1..x−3; row 1: x+2..x−2; row 2: x+2..x−1.
            c = (w0 & 0x7) | Bit(ar[0], x + p.x[0], w) << 3 | (w1 & 0x1F) << 4 | (w2 & 0xF) << 9;
            break;
          case 2:
            // Row 0: x−1, x−2; row 1: x+1..x−2; row 2: x+1..x−1.
            c = (w0 & 0x3) | Bit(ar[0], x + p.x[0], w) << 2 | (w1 & 0xF) << 3 | (w2 & 0x7) << 7;
            break;
          default:
            // Row 0: x−1..x−4; row 1: x+1..x−3.
            c = (w0 & 0xF) | Bit(ar[0], x + p.x[0], w) << 4 | (w1 & 0x1F) << 5;
            break;
        }
        pixel = static_cast<uint32_t>(regs.DecodeDecision(static_cast<int>(c), cx));
        if (pixel) r0[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      w0 = (w0 << 1) | pixel;
    }
  }
}

// ---- refinement bitmaps ----

std::unique_ptr<BilevelImage> Jbig2Decoder::ReadRefinementBitmap(int width, int height, int templ,
                                                                 bool typicalPrediction,
                                                                 const BilevelImage& reference,
                                                                 int refDx, int refDy,
                                                                 const AdaptivePixels& p) {
  if (!BilevelImage::IsAcceptableSize(width, height)) {
    ReportError(StreamPosition(current_), "Bad size of JBIG2 bitmap (%d x %d)", width, height);
    return nullptr;
  }
  if (!ChargeDecoding(int64_t{width} * height)) return nullptr;
  auto bitmap = std::make_unique<BilevelImage>(0, width, height);
  bitmap->ClearToZero();
  MqContextSet* cx = refinementContexts_.get();
  const int w = width;
  int ltp = 0;
  templ &= 1;
  // As for generic bitmaps: decoding goes on past the end of the data up to
  // the decoder's bound.
  bool spent = false;
  for (int y = 0; y < height && !spent; ++y) {
    if (typicalPrediction) {
      if (mq_.ChargePastEnd(1)) break;
      ltp ^= mq_.DecodeDecision(kRefinementSltp[templ], cx);
    }
    uint8_t* r0 = bitmap->Row(y);
    const uint8_t* r1 = y >= 1 ? bitmap->Row(y - 1) : nullptr;
    int ay = y + p.y[0];
    const uint8_t* ar = (ay >= 0 && ay < height && p.y[0] <= 0 && !(p.y[0] == 0 && p.x[0] >= 0))
                            ? bitmap->Row(ay)
                            : nullptr;
    // Reference pixels sit at (x − refDx, y − refDy).
    const int64_t ry64 = int64_t{y} - refDy;
    const int ry = static_cast<int>(std::clamp<int64_t>(ry64, -4, int64_t{reference.Height()} + 4));
    auto ref = [&](int rxAbs, int dy) -> uint32_t {
      return static_cast<uint32_t>(reference.Pixel(rxAbs, ry + dy));
    };
    // The adaptive reference pixel may lie far off; its place is worked out wide.
    auto refWide = [&](int64_t rxAbs, int64_t ryAbs) -> uint32_t {
      if (rxAbs < 0 || ryAbs < 0 || rxAbs >= reference.Width() || ryAbs >= reference.Height()) {
        return 0;
      }
      return static_cast<uint32_t>(
          reference.Pixel(static_cast<int>(rxAbs), static_cast<int>(ryAbs)));
    };
    if (ltp) {
      // Where the three reference rows around this one are blank, every pixel
      // is typical and stays 0: the row is skipped whole, so a huge region
      // over a blank reference costs no per-pixel work.
      bool blank = true;
      for (int dy = -1; dy <= 1 && blank; ++dy) {
        const int r = ry + dy;
        if (r < 0 || r >= reference.Height()) continue;
        const uint8_t* row = reference.Row(r);
        for (int i = 0; i < reference.RowBytes() && blank; ++i) blank = row[i] == 0;
      }
      if (blank) continue;
    }
    for (int x = 0; x < w; ++x) {
      if ((x & 4095) == 0 && mq_.ChargePastEnd(std::min(4096, w - x))) {
        spent = true;
        break;
      }
      const int64_t rx64 = int64_t{x} - refDx;
      const int rx =
          static_cast<int>(std::clamp<int64_t>(rx64, -4, int64_t{reference.Width()} + 4));
      if (ltp) {
        uint32_t sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) sum += ref(rx + dx, dy);
        }
        if (sum == 0) continue;
        if (sum == 9) {
          r0[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          continue;
        }
      }
      uint32_t c;
      if (templ == 0) {
        c = Bit(r0, x - 1, w) | Bit(r1, x + 1, w) << 1 | Bit(r1, x, w) << 2 |
            Bit(ar, x + p.x[0], w) << 3 | ref(rx + 1, 1) << 4 | ref(rx, 1) << 5 |
            ref(rx - 1, 1) << 6 | ref(rx + 1, 0) << 7 | ref(rx, 0) << 8 | ref(rx - 1, 0) << 9 |
            ref(rx + 1, -1) << 10 | ref(rx, -1) << 11 | refWide(rx64 + p.x[1], ry64 + p.y[1]) << 12;
      } else {
        c = Bit(r0, x - 1, w) | Bit(r1, x + 1, w) << 1 | Bit(r1, x, w) << 2 |
            Bit(r1, x - 1, w) << 3 | ref(rx + 1, 1) << 4 | ref(rx, 1) << 5 | ref(rx + 1, 0) << 6 |
            ref(rx, 0) << 7 | ref(rx - 1, 0) << 8 | ref(rx, -1) << 9;
      }
      if (mq_.DecodeDecision(static_cast<int>(c), cx)) {
        r0[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  }
  return bitmap;
}

// ---- region segments ----

void Jbig2Decoder::ReadGenericRegion(const SegmentHeader& header, bool immediate,
                                     int64_t dataLength) {
  Jbig2RegionInfo info;
  uint32_t flags = 0;
  AdaptivePixels pixels;
  bool ok = ReadRegionInfo(&info) && ReadU8(&flags);
  bool mmr = ok && (flags & 1);
  int templ = ok ? static_cast<int>((flags >> 1) & 3) : 0;
  if (ok && !mmr) {
    int pairs = templ == 0 ? 4 : 1;
    for (int i = 0; ok && i < pairs; ++i) ok = ReadS8(&pixels.x[i]) && ReadS8(&pixels.y[i]);
  }
  if (!ok) {
    ReportError(StreamPosition(current_), "Truncated JBIG2 region header");
    return;
  }
  if (!BilevelImage::IsAcceptableSize(info.width, info.height)) {
    ReportError(StreamPosition(current_), "Bad size of JBIG2 region (%u x %u)", info.width,
                info.height);
    return;
  }
  if (!mmr) {
    PrepareGenericContexts(templ, nullptr);
    mq_.BeginSegment();
  }
  int64_t mmrLength = mmr && dataLength >= 18 ? dataLength - 18 : -1;
  auto bitmap = ReadGenericBitmap(mmr, static_cast<int>(info.width), static_cast<int>(info.height),
                                  templ, (flags >> 3) & 1, false, nullptr, pixels, mmrLength);
  PlaceRegion(std::move(bitmap), info, immediate, header.number);
}

void Jbig2Decoder::ReadRefinementRegion(const SegmentHeader& header, bool immediate) {
  Jbig2RegionInfo info;
  uint32_t flags = 0;
  AdaptivePixels pixels;
  bool ok = ReadRegionInfo(&info) && ReadU8(&flags);
  int templ = ok ? static_cast<int>(flags & 1) : 0;
  if (ok && templ == 0) {
    for (int i = 0; ok && i < 2; ++i) ok = ReadS8(&pixels.x[i]) && ReadS8(&pixels.y[i]);
  }
  if (!ok) {
    ReportError(StreamPosition(current_), "Truncated JBIG2 region header");
    return;
  }
  if (!BilevelImage::IsAcceptableSize(info.width, info.height)) {
    ReportError(StreamPosition(current_), "Bad size of JBIG2 region (%u x %u)", info.width,
                info.height);
    return;
  }
  if (header.referred.empty() || immediate) GrowPageFor(int64_t{info.y} + info.height);
  if (header.referred.size() >= 2) {
    ReportError(StreamPosition(current_), "Too many referred segments in JBIG2 refinement");
    return;
  }
  std::unique_ptr<BilevelImage> pageSlice;
  const BilevelImage* reference = nullptr;
  if (header.referred.size() == 1) {
    Jbig2StoredSegment* found = FindSegment(header.referred[0]);
    if (found == nullptr || found->Kind() != StoredSegmentKind::Bitmap) return;
    reference = static_cast<BilevelImage*>(found);
  } else {
    if (page_ == nullptr) return;
    pageSlice =
        page_->Slice(info.x, info.y, static_cast<int>(info.width), static_cast<int>(info.height));
    reference = pageSlice.get();
  }
  if (reference == nullptr) return;
  PrepareRefinementContexts(templ, nullptr);
  mq_.BeginSegment();
  auto bitmap = ReadRefinementBitmap(static_cast<int>(info.width), static_cast<int>(info.height),
                                     templ, (flags >> 1) & 1, *reference, 0, 0, pixels);
  PlaceRegion(std::move(bitmap), info, immediate, header.number);
  if (header.referred.size() == 1) DiscardSegment(header.referred[0]);
}

}  // namespace morvenda::document
