// Halftone coding of the JBIG2 decoder: pattern dictionaries and halftone
// regions drawn from them.
#include <algorithm>

#include "engine/document/error_report.h"
#include "engine/document/jbig2_decoder.h"

namespace morvenda::document {

namespace {

int64_t Position(ByteStream* stream) { return stream != nullptr ? stream->Tell() : -1; }

// Half the page's decoding budget (2^31 by default).
int64_t PlacementBudget() { return BilevelImage::MaxDecodedPixels() / 2; }
constexpr int64_t kMaxPatterns = int64_t{1} << 16;
constexpr int64_t kMaxGrayPlanePixels = int64_t{1} << 28;

}  // namespace

void Jbig2Decoder::ReadPatternDictionary(const SegmentHeader& header, int64_t dataLength) {
  uint32_t flags = 0, width = 0, height = 0, grayMax = 0;
  if (!ReadU8(&flags) || !ReadU8(&width) || !ReadU8(&height) || !ReadU32(&grayMax)) {
    ReportError(Position(current_), "Truncated JBIG2 pattern dictionary");
    return;
  }
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const int64_t count = int64_t{grayMax} + 1;
  // Every pattern is an object of its own; far more than any halftone uses
  // would only cost memory.
  if (width == 0 || count > kMaxPatterns ||
      !BilevelImage::IsAcceptableSize(count * width, height)) {
    ReportError(Position(current_), "Bad size of JBIG2 pattern dictionary");
    return;
  }
  AdaptivePixels at;
  at.x[0] = -static_cast<int>(width);
  at.y[0] = 0;
  at.x[1] = -3;
  at.y[1] = -1;
  at.x[2] = 2;
  at.y[2] = -2;
  at.x[3] = -2;
  at.y[3] = -2;
  if (!mmr) {
    PrepareGenericContexts(templ, nullptr);
    mq_.BeginSegment();
  }
  auto collective =
      ReadGenericBitmap(mmr, static_cast<int>(count * width), static_cast<int>(height), templ,
                        false, false, nullptr, at, dataLength >= 7 ? dataLength - 7 : -1);
  if (collective == nullptr) return;
  auto set = std::make_unique<PatternSet>(header.number);
  set->patterns.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    set->patterns.push_back(collective->Slice(static_cast<int>(i * width), 0,
                                              static_cast<int>(width), static_cast<int>(height)));
  }
  StoreSegment(std::move(set));
}

void Jbig2Decoder::ReadHalftoneRegion(const SegmentHeader& header, bool immediate) {
  Jbig2RegionInfo info;
  uint32_t flags = 0, gridW = 0, gridH = 0, gridX = 0, gridY = 0, vecX = 0, vecY = 0;
  if (!ReadRegionInfo(&info) || !ReadU8(&flags) || !ReadU32(&gridW) || !ReadU32(&gridH) ||
      !ReadU32(&gridX) || !ReadU32(&gridY) || !ReadU16(&vecX) || !ReadU16(&vecY)) {
    ReportError(Position(current_), "Truncated JBIG2 halftone region");
    return;
  }
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const bool skipEnabled = (flags >> 3) & 1;
  const int op = static_cast<int>((flags >> 4) & 7);
  const int defaultPixel = static_cast<int>((flags >> 7) & 1);
  if (!BilevelImage::IsAcceptableSize(info.width, info.height) ||
      (gridW != 0 && !BilevelImage::IsAcceptableSize(gridW, gridH)) || gridH == 0) {
    ReportError(Position(current_), "Bad size of JBIG2 halftone region");
    return;
  }
  if (header.referred.size() != 1) {
    ReportError(Position(current_), "Wrong number of referred segments in JBIG2 halftone region");
    return;
  }
  Jbig2StoredSegment* found = FindSegment(header.referred[0]);
  if (found == nullptr || found->Kind() != StoredSegmentKind::PatternDictionary) return;
  const PatternSet* patterns = static_cast<const PatternSet*>(found);
  if (patterns->patterns.empty()) return;
  const int64_t patternCount = static_cast<int64_t>(patterns->patterns.size());
  int bitsPerValue = 0;
  while ((int64_t{1} << bitsPerValue) < patternCount) ++bitsPerValue;
  // Each gray plane is a full bitmap of the grid to decode.
  if (int64_t{bitsPerValue} * gridW * gridH > kMaxGrayPlanePixels) {
    ReportError(Position(current_), "Bad size of JBIG2 halftone region");
    return;
  }
  const int pw = patterns->patterns[0]->Width();
  const int ph = patterns->patterns[0]->Height();

  if (!mmr) {
    PrepareGenericContexts(templ, nullptr);
    mq_.BeginSegment();
  }
  auto region = std::make_unique<BilevelImage>(0, static_cast<int>(info.width),
                                               static_cast<int>(info.height));
  region->Fill(defaultPixel);
  if (gridW == 0) {
    PlaceRegion(std::move(region), info, immediate, header.number);
    return;
  }
  const int gw = static_cast<int>(gridW);
  const int gh = static_cast<int>(gridH);
  const int64_t gx = static_cast<int32_t>(gridX);
  const int64_t gy = static_cast<int32_t>(gridY);
  // The vector is an unsigned fixed-point step (8 fraction bits): 0x8000
  // and above are steps of 128 pixels or more, not negative ones.
  const int64_t vx = vecX;
  const int64_t vy = vecY;
  auto cellX = [&](int64_t m, int64_t n) { return (gx + m * vy + n * vx) >> 8; };
  auto cellY = [&](int64_t m, int64_t n) { return (gy + m * vx - n * vy) >> 8; };

  std::unique_ptr<BilevelImage> skip;
  if (skipEnabled) {
    skip = std::make_unique<BilevelImage>(0, gw, gh);
    skip->ClearToZero();
    for (int m = 0; m < gh; ++m) {
      for (int n = 0; n < gw; ++n) {
        int64_t x = cellX(m, n), y = cellY(m, n);
        if (x + pw <= 0 || x >= info.width || y + ph <= 0 || y >= info.height) skip->SetPixel(n, m);
      }
    }
  }

  std::vector<uint32_t> values(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
  AdaptivePixels at;
  at.x[0] = templ <= 1 ? 3 : 2;
  at.y[0] = -1;
  at.x[1] = -3;
  at.y[1] = -1;
  at.x[2] = 2;
  at.y[2] = -2;
  at.x[3] = -2;
  at.y[3] = -2;
  for (int plane = bitsPerValue - 1; plane >= 0; --plane) {
    auto bits = ReadGenericBitmap(mmr, gw, gh, templ, false, skipEnabled, skip.get(), at, -1);
    if (bits == nullptr) return;
    for (int m = 0; m < gh; ++m) {
      for (int n = 0; n < gw; ++n) {
        uint32_t& v = values[static_cast<size_t>(m) * gw + n];
        v = v * 2 + (static_cast<uint32_t>(bits->Pixel(n, m)) ^ (v & 1));
      }
    }
  }

  // Cells may overlap without limit; the bytes touched are budgeted so that
  // damaged data cannot keep the decoder busy for hours.
  const int64_t cellWork = int64_t{ph} * (pw / 8 + 2);
  int64_t work = 0;
  for (int m = 0; m < gh; ++m) {
    for (int n = 0; n < gw; ++n) {
      if (skip != nullptr && skip->Pixel(n, m)) continue;
      int64_t x = cellX(m, n), y = cellY(m, n);
      // A cell wholly outside the region draws nothing; far-off places must
      // not overflow the int coordinates of Combine.
      if (x + pw <= 0 || x >= info.width || y + ph <= 0 || y >= info.height) continue;
      // Values past the last pattern come only from damaged data.
      uint32_t v = values[static_cast<size_t>(m) * gw + n];
      if (v >= patternCount) v = static_cast<uint32_t>(patternCount - 1);
      work += cellWork;
      if (work > PlacementBudget()) {
        ReportError(Position(current_), "Too much work in JBIG2 halftone region");
        PlaceRegion(std::move(region), info, immediate, header.number);
        return;
      }
      region->Combine(*patterns->patterns[v], static_cast<int>(x), static_cast<int>(y), op);
    }
  }
  PlaceRegion(std::move(region), info, immediate, header.number);
}

}  // namespace morvenda::document
