// Symbol coding of the JBIG2 decoder: code table segments, symbol
// dictionaries and text regions.
#include <algorithm>
#include <climits>

#include "engine/document/error_report.h"
#include "engine/document/jbig2_decoder.h"

namespace morvenda::document {

namespace {

// A dictionary or text region may hold far more symbols than any real page
// uses, but every symbol costs a slot and the identifier contexts grow with
// the count; beyond this the data is taken as damaged.
constexpr int64_t kMaxSymbols = int64_t{1} << 18;
// Text instances are each decoded and placed; a 32-bit count from damaged
// data would keep the decoder busy for hours.
constexpr uint32_t kMaxInstances = uint32_t{1} << 22;
// Bytes that placing symbols or patterns may touch in one region.
// Half the page's decoding budget (2^31 by default).
int64_t PlacementBudget() { return BilevelImage::MaxDecodedPixels() / 2; }
// Pixels of new symbols in one dictionary; far beyond any real page.
constexpr int64_t kMaxDictionaryPixels = int64_t{1} << 28;
// A user table may describe many lines, each read from the data.
constexpr int kMaxTableLines = 1 << 16;

int64_t Position(ByteStream* stream) { return stream != nullptr ? stream->Tell() : -1; }

int CodeLengthFor(int64_t count) {
  int n = 0;
  while ((int64_t{1} << n) < count) ++n;
  return n;
}

int ClampInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2));
}

}  // namespace

void Jbig2Decoder::PrepareIntegerContexts(int symbolCodeLength) {
  for (MqContextSet* s : {&iadh_, &iadw_, &iaex_, &iaai_, &iadt_, &iait_, &iafs_, &iads_, &iardx_,
                          &iardy_, &iardw_, &iardh_, &iari_}) {
    s->Clear();
  }
  int count = 1 << (std::clamp(symbolCodeLength, 0, 30) + 1);
  if (iaid_->Count() == count) {
    iaid_->Clear();
  } else {
    iaid_ = std::make_unique<MqContextSet>(count);
  }
}

bool Jbig2Decoder::DecodeValue(bool prefix, const PrefixCodeLine* table, MqContextSet* contexts,
                               int* out) {
  if (prefix) return table != nullptr && prefix_.Decode(out, table);
  return mq_.DecodeInteger(out, contexts);
}

// ---- code tables ----

void Jbig2Decoder::ReadCodeTable(const SegmentHeader& header) {
  uint32_t flags = 0, low = 0, high = 0;
  if (!ReadU8(&flags) || !ReadU32(&low) || !ReadU32(&high)) {
    ReportError(Position(current_), "Truncated JBIG2 code table");
    return;
  }
  const int prefixBits = static_cast<int>((flags >> 1) & 7) + 1;
  const int rangeBits = static_cast<int>((flags >> 4) & 7) + 1;
  const int64_t lowest = static_cast<int32_t>(low);
  const int64_t highest = static_cast<int32_t>(high);
  prefix_.Reset();
  std::vector<PrefixCodeLine> lines;
  int64_t running = lowest;
  while (running < highest) {
    if (static_cast<int>(lines.size()) >= kMaxTableLines) {
      ReportError(Position(current_), "Bad JBIG2 code table");
      return;
    }
    PrefixCodeLine line;
    line.value = static_cast<int>(running);
    line.prefixLength = static_cast<int>(prefix_.ReadBits(prefixBits));
    line.rangeLength = static_cast<int>(prefix_.ReadBits(rangeBits));
    // Wider ranges cannot be read as values.
    if (line.rangeLength > 32) {
      ReportError(Position(current_), "Bad JBIG2 code table");
      return;
    }
    lines.push_back(line);
    running += int64_t{1} << line.rangeLength;
  }
  PrefixCodeLine lower;
  lower.value = static_cast<int>(lowest - 1 < INT_MIN ? INT_MIN : lowest - 1);
  lower.prefixLength = static_cast<int>(prefix_.ReadBits(prefixBits));
  lower.rangeLength = kPrefixRangeLower;
  lines.push_back(lower);
  PrefixCodeLine upper;
  upper.value = static_cast<int>(highest);
  upper.prefixLength = static_cast<int>(prefix_.ReadBits(prefixBits));
  upper.rangeLength = 32;
  lines.push_back(upper);
  if (flags & 1) {
    PrefixCodeLine oob;
    oob.prefixLength = static_cast<int>(prefix_.ReadBits(prefixBits));
    oob.rangeLength = kPrefixRangeOob;
    lines.push_back(oob);
  }
  auto table = std::make_unique<UserCodeTable>(header.number);
  if (!PrefixCodeReader::AssignCodes(&lines)) {
    ReportError(Position(current_), "Bad JBIG2 code table");
    return;
  }
  table->lines = std::move(lines);
  StoreSegment(std::move(table));
}

// ---- symbol dictionaries ----

bool Jbig2Decoder::ReadSymbolDictionary(const SegmentHeader& header) {
  uint32_t flags = 0;
  AdaptivePixels at;
  AdaptivePixels rat;
  uint32_t exportedCount = 0, newCount = 0;
  bool ok = ReadU16(&flags);
  const bool huff = flags & 1;
  const bool refAgg = (flags >> 1) & 1;
  const int templ = static_cast<int>((flags >> 10) & 3);
  const int rtempl = static_cast<int>((flags >> 12) & 1);
  if (ok && !huff) {
    int pairs = templ == 0 ? 4 : 1;
    for (int i = 0; ok && i < pairs; ++i) ok = ReadS8(&at.x[i]) && ReadS8(&at.y[i]);
  }
  if (ok && refAgg && rtempl == 0) {
    for (int i = 0; ok && i < 2; ++i) ok = ReadS8(&rat.x[i]) && ReadS8(&rat.y[i]);
  }
  ok = ok && ReadU32(&exportedCount) && ReadU32(&newCount);
  if (!ok) {
    ReportError(Position(current_), "Bad JBIG2 symbol dictionary header");
    return false;
  }

  std::vector<const BilevelImage*> symbols;
  std::vector<const UserCodeTable*> userTables;
  const SymbolSet* lastInput = nullptr;
  for (uint32_t number : header.referred) {
    Jbig2StoredSegment* s = FindSegment(number);
    if (s == nullptr) continue;
    if (s->Kind() == StoredSegmentKind::SymbolDictionary) {
      lastInput = static_cast<const SymbolSet*>(s);
      if (static_cast<int64_t>(symbols.size() + lastInput->symbols.size()) > kMaxSymbols) {
        ReportError(Position(current_), "Bad JBIG2 symbol dictionary (too many symbols)");
        return false;
      }
      for (const auto& sym : lastInput->symbols) symbols.push_back(sym.get());
    } else if (s->Kind() == StoredSegmentKind::CodeTable) {
      userTables.push_back(static_cast<const UserCodeTable*>(s));
    }
  }
  const int64_t inputCount = static_cast<int64_t>(symbols.size());
  const int64_t total = inputCount + newCount;
  if (newCount > kMaxSymbols || total > kMaxSymbols || exportedCount > total) {
    ReportError(Position(current_), "Bad JBIG2 symbol dictionary (symbol counts)");
    return false;
  }
  const int codeLength = CodeLengthFor(total);

  size_t nextUser = 0;
  auto user = [&]() -> const PrefixCodeLine* {
    if (nextUser >= userTables.size()) return nullptr;
    return userTables[nextUser++]->lines.data();
  };
  const PrefixCodeLine* dhTable = nullptr;
  const PrefixCodeLine* dwTable = nullptr;
  const PrefixCodeLine* bmTable = nullptr;
  const PrefixCodeLine* aggTable = nullptr;
  if (huff) {
    int dh = (flags >> 2) & 3, dw = (flags >> 4) & 3;
    dhTable = dh == 0 ? StandardCodeTable(4) : dh == 1 ? StandardCodeTable(5) : user();
    dwTable = dw == 0 ? StandardCodeTable(2) : dw == 1 ? StandardCodeTable(3) : user();
    bmTable = ((flags >> 6) & 1) == 0 ? StandardCodeTable(1) : user();
    aggTable = ((flags >> 7) & 1) == 0 ? StandardCodeTable(1) : user();
    if (dhTable == nullptr || dwTable == nullptr || bmTable == nullptr || aggTable == nullptr) {
      ReportError(Position(current_), "Missing code table for JBIG2 symbol dictionary");
      return false;
    }
    prefix_.Reset();
  } else {
    bool useRetained = (flags >> 8) & 1;
    PrepareGenericContexts(
        templ, useRetained && lastInput != nullptr ? lastInput->genericContexts.get() : nullptr);
    PrepareIntegerContexts(codeLength);
    mq_.BeginSegment();
  }
  if (refAgg) {
    bool useRetained = (flags >> 8) & 1;
    PrepareRefinementContexts(rtempl, useRetained && lastInput != nullptr
                                          ? lastInput->refinementContexts.get()
                                          : nullptr);
    if (huff) PrepareIntegerContexts(codeLength);
  }

  std::vector<std::unique_ptr<BilevelImage>> newSymbols;
  // Input symbols and the new ones decoded so far, as refinement and
  // aggregation may use them.
  std::vector<const BilevelImage*> all = symbols;
  auto fail = [&](const char* why) {
    ReportError(Position(current_), "Bad JBIG2 symbol dictionary (%s)", why);
    return false;
  };
  int64_t height = 0;
  int64_t classes = 0;
  int64_t pixels = 0;
  while (static_cast<int64_t>(newSymbols.size()) < newCount) {
    // Empty height classes decode nothing; their number must stay bounded.
    if (++classes > int64_t{newCount} + 65536) return fail("height classes");
    int dh;
    if (!DecodeValue(huff, dhTable, &iadh_, &dh)) return fail("height difference");
    height += dh;
    if (height <= 0 || height > BilevelImage::MaxPixels()) return fail("height difference");
    int64_t width = 0;
    int64_t totalWidth = 0;
    std::vector<int> classWidths;
    while (true) {
      int dw;
      if (!DecodeValue(huff, dwTable, &iadw_, &dw)) break;
      if (static_cast<int64_t>(newSymbols.size() + classWidths.size()) >= newCount) {
        return fail("too many symbols");
      }
      width += dw;
      if (width <= 0 || width > BilevelImage::MaxPixels()) return fail("width difference");
      totalWidth += width;
      if (huff && !refAgg) {
        if (prefix_.RanPastEnd()) return fail("data ended");
        classWidths.push_back(static_cast<int>(width));
        if (totalWidth > BilevelImage::MaxPixels()) return fail("class width");
        continue;
      }
      if (huff ? prefix_.RanPastEnd() : mq_.RanPastEnd()) return fail("data ended");
      pixels += width * height;
      if (pixels > kMaxDictionaryPixels) return fail("too many pixels");
      std::unique_ptr<BilevelImage> symbol;
      if (!refAgg) {
        symbol = ReadGenericBitmap(false, static_cast<int>(width), static_cast<int>(height), templ,
                                   false, false, nullptr, at, 0);
      } else {
        int instances;
        if (!DecodeValue(huff, aggTable, &iaai_, &instances) || instances <= 0) {
          return fail("aggregate count");
        }
        if (instances == 1) {
          uint32_t id =
              huff ? prefix_.ReadBits(codeLength) : mq_.DecodeSymbolId(codeLength, iaid_.get());
          int rdx, rdy;
          if (!DecodeValue(huff, StandardCodeTable(15), &iardx_, &rdx) ||
              !DecodeValue(huff, StandardCodeTable(15), &iardy_, &rdy)) {
            return fail("refinement offsets");
          }
          int64_t resume = -1;
          if (huff) {
            int bmSize;
            if (!prefix_.Decode(&bmSize, StandardCodeTable(1))) return fail("refinement size");
            prefix_.Reset();
            resume = current_->Tell() + bmSize;
            mq_.BeginSegment();
          }
          if (id >= all.size()) return fail("symbol number");
          symbol = ReadRefinementBitmap(static_cast<int>(width), static_cast<int>(height), rtempl,
                                        false, *all[id], rdx, rdy, rat);
          // The refinement data has a known size; the prefix-coded data goes on behind it.
          if (resume >= 0) current_->Seek(resume, 0);
        } else {
          TextRegionParams tp;
          tp.prefixCoding = huff;
          tp.refinement = true;
          tp.width = static_cast<int>(width);
          tp.height = static_cast<int>(height);
          tp.instanceCount = static_cast<uint32_t>(instances);
          tp.symbols = &all;
          tp.symbolCodeLength = codeLength;
          tp.referenceCorner = 1;
          tp.tables.fs = StandardCodeTable(6);
          tp.tables.ds = StandardCodeTable(8);
          tp.tables.dt = StandardCodeTable(11);
          tp.tables.rdw = tp.tables.rdh = tp.tables.rdx = tp.tables.rdy = StandardCodeTable(15);
          tp.tables.rsize = StandardCodeTable(1);
          tp.refinementTemplate = rtempl;
          tp.refinementPixels = rat;
          symbol = DecodeTextRegion(tp);
        }
      }
      if (symbol == nullptr) return fail("symbol bitmap");
      all.push_back(symbol.get());
      newSymbols.push_back(std::move(symbol));
    }
    if (huff && !refAgg && !classWidths.empty()) {
      int bmSize;
      if (!prefix_.Decode(&bmSize, bmTable)) return fail("collective bitmap size");
      prefix_.Reset();
      std::unique_ptr<BilevelImage> collective;
      if (bmSize == 0) {
        if (!BilevelImage::IsAcceptableSize(totalWidth, height)) return fail("class size");
        pixels += totalWidth * height;
        if (pixels > kMaxDictionaryPixels) return fail("too many pixels");
        collective = std::make_unique<BilevelImage>(0, static_cast<int>(totalWidth),
                                                    static_cast<int>(height));
        collective->ClearToZero();
        for (int y = 0; y < collective->Height(); ++y) {
          uint8_t* row = collective->Row(y);
          for (int b = 0; b < collective->RowBytes(); ++b) {
            uint32_t v;
            if (!ReadU8(&v)) return fail("truncated collective bitmap");
            row[b] = static_cast<uint8_t>(v);
          }
        }
      } else {
        pixels += totalWidth * height;
        if (pixels > kMaxDictionaryPixels) return fail("too many pixels");
        collective = ReadGenericBitmap(true, static_cast<int>(totalWidth), static_cast<int>(height),
                                       0, false, false, nullptr, at, bmSize);
        if (collective == nullptr) return fail("class size");
      }
      int x = 0;
      for (int w : classWidths) {
        auto slice = collective->Slice(x, 0, w, static_cast<int>(height));
        if (slice == nullptr) return fail("class size");
        all.push_back(slice.get());
        newSymbols.push_back(std::move(slice));
        x += w;
      }
    }
  }

  // Export flags: alternating runs, starting with symbols not exported.
  auto set = std::make_unique<SymbolSet>(header.number);
  int64_t exportedPixels = 0;
  int64_t index = 0;
  int exportFlag = 0;
  int64_t runs = 0;
  while (index < total) {
    if (++runs > 2 * total + 2) return fail("export runs");
    int run;
    if (!DecodeValue(huff, StandardCodeTable(1), &iaex_, &run) || run < 0 || index + run > total) {
      return fail("export run");
    }
    if (exportFlag) {
      if (static_cast<int64_t>(set->symbols.size()) + run > exportedCount) {
        return fail("export run");
      }
      for (int64_t i = index; i < index + run; ++i) {
        const BilevelImage* s = i < inputCount
                                    ? symbols[static_cast<size_t>(i)]
                                    : newSymbols[static_cast<size_t>(i - inputCount)].get();
        // Each dictionary copies what it exports, so a chain of dictionaries
        // re-exporting their input must not multiply memory without bound.
        exportedPixels += int64_t{s->Width()} * s->Height();
        if (exportedPixels > kMaxDictionaryPixels) return fail("too many pixels");
        storedPixels_ += int64_t{s->Width()} * s->Height();
        if (storedPixels_ > kMaxStoredPixels) return fail("too many stored pixels");
        set->symbols.push_back(std::make_unique<BilevelImage>(0, *s));
      }
    }
    index += run;
    exportFlag ^= 1;
  }
  if (static_cast<int64_t>(set->symbols.size()) < exportedCount) return fail("exported count");
  if (((flags >> 9) & 1) && !huff) {
    set->genericContexts.reset(genericContexts_->Duplicate());
    if (refAgg) set->refinementContexts.reset(refinementContexts_->Duplicate());
  }
  StoreSegment(std::move(set));
  return true;
}

// ---- text regions ----

void Jbig2Decoder::ReadTextRegion(const SegmentHeader& header, bool immediate) {
  Jbig2RegionInfo info;
  uint32_t flags = 0, hflags = 0, instances = 0;
  AdaptivePixels rat;
  bool ok = ReadRegionInfo(&info) && ReadU16(&flags);
  const bool huff = ok && (flags & 1);
  const bool refine = ok && ((flags >> 1) & 1);
  const int rtempl = static_cast<int>((flags >> 15) & 1);
  if (ok && huff) ok = ReadU16(&hflags);
  if (ok && refine && rtempl == 0) {
    for (int i = 0; ok && i < 2; ++i) ok = ReadS8(&rat.x[i]) && ReadS8(&rat.y[i]);
  }
  ok = ok && ReadU32(&instances);
  if (!ok) {
    ReportError(Position(current_), "Truncated JBIG2 text region header");
    return;
  }
  std::vector<const BilevelImage*> symbols;
  std::vector<const UserCodeTable*> userTables;
  for (uint32_t number : header.referred) {
    Jbig2StoredSegment* s = FindSegment(number);
    if (s == nullptr) {
      ReportError(Position(current_), "Missing referred segment %u in JBIG2 text region", number);
      return;
    }
    if (s->Kind() == StoredSegmentKind::SymbolDictionary) {
      for (const auto& sym : static_cast<SymbolSet*>(s)->symbols) symbols.push_back(sym.get());
      if (static_cast<int64_t>(symbols.size()) > kMaxSymbols) {
        ReportError(Position(current_), "Too many symbols for JBIG2 text region");
        return;
      }
    } else if (s->Kind() == StoredSegmentKind::CodeTable) {
      userTables.push_back(static_cast<const UserCodeTable*>(s));
    }
  }
  if (!BilevelImage::IsAcceptableSize(info.width, info.height)) {
    ReportError(Position(current_), "Bad size of JBIG2 region (%u x %u)", info.width, info.height);
    return;
  }
  const int codeLength = CodeLengthFor(static_cast<int64_t>(symbols.size()));

  TextRegionParams tp;
  tp.prefixCoding = huff;
  tp.refinement = refine;
  tp.width = static_cast<int>(info.width);
  tp.height = static_cast<int>(info.height);
  tp.instanceCount = instances;
  tp.log2StripSize = static_cast<int>((flags >> 2) & 3);
  tp.symbols = &symbols;
  tp.symbolCodeLength = codeLength;
  tp.referenceCorner = static_cast<int>((flags >> 4) & 3);
  tp.transposed = (flags >> 6) & 1;
  tp.combinationOperator = static_cast<int>((flags >> 7) & 3);
  tp.defaultPixel = static_cast<int>((flags >> 9) & 1);
  int sOffset = static_cast<int>((flags >> 10) & 0x1F);
  tp.sOffset = sOffset >= 16 ? sOffset - 32 : sOffset;
  tp.refinementTemplate = rtempl;
  tp.refinementPixels = rat;

  std::vector<PrefixCodeLine> symbolTable;
  if (huff) {
    size_t nextUser = 0;
    auto user = [&]() -> const PrefixCodeLine* {
      if (nextUser >= userTables.size()) return nullptr;
      return userTables[nextUser++]->lines.data();
    };
    auto pick = [&](int selector, std::initializer_list<int> standard) -> const PrefixCodeLine* {
      if (selector < static_cast<int>(standard.size())) {
        return StandardCodeTable(*(standard.begin() + selector));
      }
      return user();
    };
    TextRegionTables& t = tp.tables;
    t.fs = pick(hflags & 3, {6, 7});
    t.ds = pick((hflags >> 2) & 3, {8, 9, 10});
    t.dt = pick((hflags >> 4) & 3, {11, 12, 13});
    t.rdw = pick((hflags >> 6) & 3, {14, 15});
    t.rdh = pick((hflags >> 8) & 3, {14, 15});
    t.rdx = pick((hflags >> 10) & 3, {14, 15});
    t.rdy = pick((hflags >> 12) & 3, {14, 15});
    t.rsize = pick((hflags >> 14) & 1, {1});
    if (!t.fs || !t.ds || !t.dt || !t.rdw || !t.rdh || !t.rdx || !t.rdy || !t.rsize) {
      ReportError(Position(current_), "Missing code table for JBIG2 text region");
      return;
    }
    // The symbol identifiers' own prefix code, sent as run-coded lengths.
    prefix_.Reset();
    std::vector<PrefixCodeLine> runLines(35);
    for (int i = 0; i < 35; ++i) {
      runLines[static_cast<size_t>(i)].value = i;
      runLines[static_cast<size_t>(i)].prefixLength = static_cast<int>(prefix_.ReadBits(4));
    }
    PrefixCodeReader::AssignCodes(&runLines);
    symbolTable.resize(symbols.size());
    size_t i = 0;
    int previous = -1;
    while (i < symbols.size()) {
      int code;
      if (!prefix_.Decode(&code, runLines.data())) {
        ReportError(Position(current_), "Bad symbol code lengths in JBIG2 text region");
        return;
      }
      int length = 0;
      int64_t repeat = 1;
      if (code < 32) {
        length = code;
      } else if (code == 32) {
        if (previous < 0) {
          ReportError(Position(current_), "Bad symbol code lengths in JBIG2 text region");
          return;
        }
        length = previous;
        repeat = 3 + prefix_.ReadBits(2);
      } else if (code == 33) {
        repeat = 3 + prefix_.ReadBits(3);
      } else {
        repeat = 11 + prefix_.ReadBits(7);
      }
      for (int64_t r = 0; r < repeat && i < symbols.size(); ++r, ++i) {
        symbolTable[i].value = static_cast<int>(i);
        symbolTable[i].prefixLength = length;
      }
      previous = length;
    }
    PrefixCodeReader::AssignCodes(&symbolTable);
    tp.symbolIdTable = symbolTable.data();
    prefix_.Reset();
  } else {
    PrepareIntegerContexts(codeLength);
    mq_.BeginSegment();
  }
  if (refine) PrepareRefinementContexts(rtempl, nullptr);
  auto region = DecodeTextRegion(tp);
  PlaceRegion(std::move(region), info, immediate, header.number);
}

std::unique_ptr<BilevelImage> Jbig2Decoder::DecodeTextRegion(const TextRegionParams& p) {
  if (!BilevelImage::IsAcceptableSize(p.width, p.height)) return nullptr;
  auto region = std::make_unique<BilevelImage>(0, p.width, p.height);
  region->Fill(p.defaultPixel);
  const std::vector<const BilevelImage*>& symbols = *p.symbols;
  const int stripSize = 1 << p.log2StripSize;
  const bool huff = p.prefixCoding;
  const uint32_t instanceCount = std::min(p.instanceCount, kMaxInstances);
  int dt;
  if (!DecodeValue(huff, p.tables.dt, &iadt_, &dt)) return region;
  int64_t stripT = -int64_t{dt} * stripSize;
  int64_t firstS = 0;
  uint32_t done = 0;
  // Placing costs the symbol's bytes; overlapping instances of large symbols
  // from damaged data must not keep the decoder busy without end.
  int64_t work = 0;
  while (done < instanceCount) {
    if (!DecodeValue(huff, p.tables.dt, &iadt_, &dt)) break;
    stripT = ClampInt(stripT + int64_t{dt} * stripSize);
    int dfs;
    if (!DecodeValue(huff, p.tables.fs, &iafs_, &dfs)) break;
    firstS = ClampInt(firstS + dfs);
    int64_t curS = firstS;
    while (true) {
      if (huff ? prefix_.RanPastEnd() : mq_.RanPastEnd()) return region;
      int curT = 0;
      if (stripSize > 1) {
        if (huff) {
          curT = static_cast<int>(prefix_.ReadBits(p.log2StripSize));
        } else {
          mq_.DecodeInteger(&curT, &iait_);
        }
      }
      int64_t t = ClampInt(stripT + curT);
      uint32_t id;
      bool idOk = true;
      if (!huff) {
        id = mq_.DecodeSymbolId(p.symbolCodeLength, iaid_.get());
      } else if (p.symbolIdTable != nullptr) {
        int v = -1;
        idOk = prefix_.Decode(&v, p.symbolIdTable) && v >= 0;
        id = static_cast<uint32_t>(v);
      } else {
        id = prefix_.ReadBits(p.symbolCodeLength);
      }
      if (!idOk || id >= symbols.size()) {
        ReportError(Position(current_), "Invalid symbol number in JBIG2 text region");
      } else {
        const BilevelImage* symbol = symbols[id];
        std::unique_ptr<BilevelImage> refined;
        int ri = 0;
        if (p.refinement) {
          if (huff) {
            ri = prefix_.ReadBit();
          } else {
            mq_.DecodeInteger(&ri, &iari_);
          }
        }
        if (ri) {
          int rdw = 0, rdh = 0, rdx = 0, rdy = 0;
          DecodeValue(huff, p.tables.rdw, &iardw_, &rdw);
          DecodeValue(huff, p.tables.rdh, &iardh_, &rdh);
          DecodeValue(huff, p.tables.rdx, &iardx_, &rdx);
          DecodeValue(huff, p.tables.rdy, &iardy_, &rdy);
          int64_t resume = -1;
          if (huff) {
            int size = 0;
            DecodeValue(true, p.tables.rsize, nullptr, &size);
            prefix_.Reset();
            resume = current_->Tell() + size;
            mq_.BeginSegment();
          }
          int64_t w = int64_t{symbol->Width()} + rdw;
          int64_t h = int64_t{symbol->Height()} + rdh;
          // Floor division, also for negative differences.
          int64_t dx = (rdw >= 0 ? rdw / 2 : -((-int64_t{rdw} + 1) / 2)) + rdx;
          int64_t dy = (rdh >= 0 ? rdh / 2 : -((-int64_t{rdh} + 1) / 2)) + rdy;
          // Refining costs a decision per pixel: it counts against the budget.
          work += w * h / 8 + 1;
          if (work > PlacementBudget()) {
            ReportError(Position(current_), "Too much work in JBIG2 text region");
            return region;
          }
          if (BilevelImage::IsAcceptableSize(w, h)) {
            refined = ReadRefinementBitmap(static_cast<int>(w), static_cast<int>(h),
                                           p.refinementTemplate, false, *symbol, ClampInt(dx),
                                           ClampInt(dy), p.refinementPixels);
          }
          if (resume >= 0) current_->Seek(resume, 0);
          if (refined == nullptr) {
            ReportError(Position(current_), "Bad refinement size in JBIG2 text region");
          } else {
            symbol = refined.get();
          }
        }
        const int64_t sw = symbol->Width();
        const int64_t sh = symbol->Height();
        int64_t x, y;
        if (!p.transposed) {
          x = curS;
          y = (p.referenceCorner & 1) ? t : t - sh + 1;
          curS = ClampInt(curS + sw - 1);
        } else {
          x = (p.referenceCorner & 2) ? t - sw + 1 : t;
          y = curS;
          curS = ClampInt(curS + sh - 1);
        }
        work += sh * (sw / 8 + 2);
        if (work > PlacementBudget()) {
          ReportError(Position(current_), "Too much work in JBIG2 text region");
          return region;
        }
        region->Combine(*symbol, ClampInt(x), ClampInt(y), p.combinationOperator);
      }
      ++done;
      int ids;
      if (!DecodeValue(huff, p.tables.ds, &iads_, &ids)) break;
      // Valid data ends the last strip with out-of-band; damaged data that
      // does not must still stop at the announced count.
      if (done >= instanceCount) break;
      curS = ClampInt(curS + p.sOffset + ids);
    }
  }
  return region;
}

}  // namespace morvenda::document
