/*
 * Reads CMap text into a trie indexed by code byte and looks up the CID of the next code in a
 * string. Parse and ParseText create the object and hand it to ReadText, which turns code-space
 * entries into sub-tables and CID entries into leaf values. Code-space ranges have to come before
 * the CIDs that lie in them, because CID entries create no sub-tables. A usecmap goes through
 * IncludeCMap to RecentCMapList, which can call Parse again while the outer CMap is still being
 * read.
 */
#include "engine/content/cmap.h"

#include <cstdio>
#include <cstring>

#include "engine/content/ps_tokenizer.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

using document::ActiveEngineSettings;
using document::ByteString;
using document::ReportError;

namespace {

constexpr int kTokenSize = 256;  // tokens of at most 255 bytes

int ReadFileChar(void* data) { return std::fgetc(static_cast<std::FILE*>(data)); }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A code token: "<" even digits ">" of one to four bytes. Gives the value and
// the byte count.
bool ReadCode(const char* token, int length, uint32_t* value, int* byteCount) {
  // The shortest code is <00>, four characters, and an even total length means an even number of
  // digits. <8140> has length 6 and gives two bytes and the value 0x8140.
  if (length < 4 || (length & 1) != 0 || token[0] != '<' || token[length - 1] != '>') {
    return false;
  }
  const int bytes = (length - 2) / 2;
  if (bytes > CMap::kMaxCodeBytes) return false;
  uint32_t result = 0;
  for (int i = 1; i < length - 1; ++i) {
    const int digit = HexDigitValue(token[i]);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint32_t>(digit);
  }
  *value = result;
  *byteCount = bytes;
  return true;
}

// A decimal CID; values past 32 bits come only from damaged files and are
// refused rather than wrapped.
bool ReadCid(const char* token, uint32_t* cid) {
  if (token[0] < '0' || token[0] > '9') return false;
  uint64_t value = 0;
  for (const char* p = token; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // Testing after each digit keeps value at or below 0xFFFFFFFF before the next multiplication,
    // so the 64-bit sum cannot overflow however long the token is.
    if (value > 0xFFFFFFFFu) return false;
  }
  *cid = static_cast<uint32_t>(value);
  return true;
}

bool Is(const char* token, const char* keyword) { return std::strcmp(token, keyword) == 0; }

}  // namespace

CMap::CMap(const ByteString& collection, const ByteString& name)
    : collection_(new ByteString(collection)),
      name_(new ByteString(name)),
      trie_(new CMapNode[256]) {}

CMap::CMap(const ByteString& collection, const ByteString& name, int writingMode)
    : collection_(new ByteString(collection)),
      name_(new ByteString(name)),
      writingMode_(writingMode) {}

CMap::~CMap() {
  FreeTable(trie_);
  delete collection_;
  delete name_;
}

void CMap::FreeTable(CMapNode* table) {
  if (!table) return;
  for (int i = 0; i < 256; ++i) {
    if (table[i].subTable) FreeTable(table[i].next);
  }
  delete[] table;
}

CMap* CMap::Parse(RecentCMapList* recent, const ByteString& collection, const ByteString& name) {
  std::FILE* file =
      ActiveEngineSettings ? ActiveEngineSettings->OpenCMapFile(collection, name) : nullptr;
  // The file is tried first, so an identity name gets the trie-free form only when no file opens
  // for it. Without active settings every name takes this path.
  if (!file) {
    if (name.CompareToText("Identity-H") == 0 || name.CompareToText("Identity") == 0) {
      return new CMap(collection, name, 0);
    }
    if (name.CompareToText("Identity-V") == 0) return new CMap(collection, name, 1);
    ReportError(-1, "Couldn't find '%s' CMap file for '%s' collection", name.Data(),
                collection.Data());
    return nullptr;
  }
  auto* cmap = new CMap(collection, name);
  cmap->ReadText(recent, ReadFileChar, file);
  std::fclose(file);
  return cmap;
}

CMap* CMap::ParseText(RecentCMapList* recent, const ByteString& collection, const ByteString& name,
                      int (*getChar)(void*), void* data) {
  auto* cmap = new CMap(collection, name);
  cmap->ReadText(recent, getChar, data);
  return cmap;
}

// Keeps one token of look-behind, because usecmap follows its operand while a /WMode value follows
// its key. For "/WMode 1 def", previous is /WMode when token is 1, so the mode becomes 1 and
// reading resumes with def as previous. The entry count before a begin keyword is not used.
void CMap::ReadText(RecentCMapList* recent, int (*getChar)(void*), void* data) {
  PsTokenizer tokenizer(getChar, data);
  char previous[kTokenSize];
  char token[kTokenSize];
  char second[kTokenSize];
  char third[kTokenSize];
  int previousLength = 0, length = 0, secondLength = 0, thirdLength = 0;
  bool more = tokenizer.NextToken(previous, kTokenSize, &previousLength);
  while (more && tokenizer.NextToken(token, kTokenSize, &length)) {
    bool handled = true;
    if (Is(token, "usecmap")) {
      if (previous[0] == '/') IncludeCMap(recent, ByteString(previous + 1));
    } else if (Is(previous, "/WMode")) {
      // Only 1 means vertical; anything else (a damaged value too) is
      // horizontal.
      uint32_t mode = 0;
      writingMode_ = ReadCid(token, &mode) && mode == 1 ? 1 : 0;
    } else if (Is(token, "begincodespacerange")) {
      while (tokenizer.NextToken(token, kTokenSize, &length) && !Is(token, "endcodespacerange")) {
        if (!tokenizer.NextToken(second, kTokenSize, &secondLength) ||
            Is(second, "endcodespacerange")) {
          ReportError(-1, "Illegal entry in codespacerange block in CMap");
          // The end keyword or the end of the text has already been consumed here, so going on
          // would read whatever follows the block as entries.
          break;
        }
        uint32_t start, end;
        int startBytes, endBytes;
        if (ReadCode(token, length, &start, &startBytes) &&
            ReadCode(second, secondLength, &end, &endBytes) && startBytes == endBytes) {
          AddCodeSpaceRange(start, end, startBytes);
        }
      }
    } else if (Is(token, "begincidchar")) {
      while (tokenizer.NextToken(token, kTokenSize, &length) && !Is(token, "endcidchar")) {
        if (!tokenizer.NextToken(second, kTokenSize, &secondLength) || Is(second, "endcidchar")) {
          ReportError(-1, "Illegal entry in cidchar block in CMap");
          break;
        }
        uint32_t code, cid;
        int bytes;
        if (!ReadCode(token, length, &code, &bytes) || !ReadCid(second, &cid)) {
          ReportError(-1, "Illegal entry in cidchar block in CMap");
          continue;
        }
        AddCidRange(code, code, bytes, cid);
      }
    } else if (Is(token, "begincidrange")) {
      while (tokenizer.NextToken(token, kTokenSize, &length) && !Is(token, "endcidrange")) {
        if (!tokenizer.NextToken(second, kTokenSize, &secondLength) || Is(second, "endcidrange") ||
            !tokenizer.NextToken(third, kTokenSize, &thirdLength) || Is(third, "endcidrange")) {
          ReportError(-1, "Illegal entry in cidrange block in CMap");
          break;
        }
        uint32_t start, end, cid;
        int startBytes, endBytes;
        // Start and end must have the same byte count, since it picks the trie level; <20> <007E>
        // is skipped without a report.
        if (ReadCode(token, length, &start, &startBytes) &&
            ReadCode(second, secondLength, &end, &endBytes) && startBytes == endBytes &&
            ReadCid(third, &cid)) {
          AddCidRange(start, end, startBytes, cid);
        }
      }
    } else {
      handled = false;
    }
    if (handled) {
      more = tokenizer.NextToken(previous, kTokenSize, &previousLength);
    } else {
      // The extra byte is the terminating zero, needed because Is and the usecmap operand read
      // previous as a C string.
      std::memcpy(previous, token, static_cast<size_t>(length) + 1);
      previousLength = length;
    }
  }
}

// Copies the mappings of a named CMap of the same collection into this one. The lookup gives a
// reference that the Release at the end returns, which is possible because the copy shares no
// nodes with the source.
void CMap::IncludeCMap(RecentCMapList* recent, const ByteString& name) {
  CMap* included = nullptr;
  if (recent) {
    included = recent->GetCMap(*collection_, name);
  } else if (ActiveEngineSettings) {
    included = ActiveEngineSettings->FindCMap(*collection_, name);
  }
  if (!included) return;
  // An included identity CMap has no trie and adds nothing.
  if (included->trie_ && included != this) CopyMappings(trie_, included->trie_);
  included->Release();
}

// Merges source into target slot by slot. Sub-tables are allocated anew instead of shared, because
// each CMap frees its own trie. Where target already continues to a further byte and source ends,
// target's branch stays.
void CMap::CopyMappings(CMapNode* target, const CMapNode* source) {
  for (int i = 0; i < 256; ++i) {
    if (source[i].subTable) {
      if (!target[i].subTable && !MakeSubTable(&target[i])) continue;
      CopyMappings(target[i].next, source[i].next);
    } else if (target[i].subTable) {
      ReportError(-1, "Collision in usecmap");
    } else {
      target[i].cid = source[i].cid;
    }
  }
}

// Call it only on a slot without a sub-table, because next is overwritten without being freed. The
// 256 root nodes are not counted in subTableCount_.
bool CMap::MakeSubTable(CMapNode* node) {
  if (subTableCount_ >= kMaxSubTables) {
    if (!subTableLimitReported_) {
      ReportError(-1, "CMap '%s' has too many code-space ranges; the rest are ignored",
                  name_->Data());
      subTableLimitReported_ = true;
    }
    return false;
  }
  node->next = new CMapNode[256];
  node->subTable = 1;
  node->cid = 0;
  ++subTableCount_;
  return true;
}

void CMap::AddCodeSpaceRange(uint32_t start, uint32_t end, int byteCount) {
  if (!trie_ || byteCount < 1 || byteCount > kMaxCodeBytes) return;
  AddCodeSpaceRange(trie_, start, end, byteCount);
}

void CMap::AddCodeSpaceRange(CMapNode* table, uint32_t start, uint32_t end, int byteCount) {
  // The root needs no sub-tables for one-byte codes.
  if (byteCount <= 1) return;
  // Each byte position has its own range. For <8140> <9FFC> the shift is 8, first is 0x81 and last
  // 0x9F, so 31 slots get sub-tables. The nested call receives 0x40 and 0xFC with a count of 1 and
  // stops, so the last byte's limits are not stored.
  const int shift = 8 * (byteCount - 1);
  const uint32_t first = (start >> shift) & 0xFF;
  const uint32_t last = (end >> shift) & 0xFF;
  const uint32_t restMask = (uint32_t{1} << shift) - 1;
  for (uint32_t i = first; i <= last; ++i) {
    CMapNode* node = &table[i];
    if (!node->subTable && !MakeSubTable(node)) return;
    AddCodeSpaceRange(node->next, start & restMask, end & restMask, byteCount - 1);
  }
}

void CMap::AddCidRange(uint32_t startCode, uint32_t endCode, int byteCount, uint32_t firstCid) {
  if (!trie_ || byteCount < 1 || byteCount > kMaxCodeBytes) return;
  CMapNode* table = trie_;
  // Follows every byte but the last through existing sub-tables. For <8140> <817E> 633, slot 0x81
  // of the root leads to the table whose slots 0x40 to 0x7E receive 633 to 695; slot 0x50 gets 633
  // + 16 = 649.
  for (int level = byteCount - 1; level >= 1; --level) {
    CMapNode* node = &table[(startCode >> (8 * level)) & 0xFF];
    if (!node->subTable) {
      ReportError(-1, "Invalid CID (%0*x - %0*x) in CMap", 2 * byteCount, startCode, 2 * byteCount,
                  endCode);
      return;
    }
    table = node->next;
  }
  const uint32_t low = startCode & 0xFF;
  const uint32_t high = endCode & 0xFF;
  for (uint32_t i = low; i <= high; ++i) {
    if (table[i].subTable) {
      ReportError(-1, "Invalid CID (%0*x - %0*x) in CMap", 2 * byteCount, startCode, 2 * byteCount,
                  endCode);
      continue;
    }
    table[i].cid = firstCid + (i - low);
  }
}

// Walks one trie level per byte until a slot without a sub-table ends the code. An unmapped code
// gives 0 but still reports its length, so the caller can step to the next code.
uint32_t CMap::MapCode(const uint8_t* bytes, int bytesLeft, int* bytesUsed) const {
  if (!trie_) {
    *bytesUsed = 2;
    if (bytesLeft < 2) return 0;
    return (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1];
  }
  const CMapNode* table = trie_;
  for (int i = 0; i < bytesLeft; ++i) {
    const CMapNode& node = table[bytes[i]];
    if (!node.subTable) {
      *bytesUsed = i + 1;
      return node.cid;
    }
    table = node.next;
  }
  // The string ends inside a code.
  *bytesUsed = bytesLeft;
  return 0;
}

void CMap::AddRef() {
  platform::CriticalSectionGuard guard(lock_);
  ++referenceCount_;
}

void CMap::Release() {
  bool last;
  {
    platform::CriticalSectionGuard guard(lock_);
    // The outcome is taken under the lock, but the delete waits until the guard is gone: the
    // guard's destructor still uses lock_, a member of this object.
    last = --referenceCount_ == 0;
  }
  if (last) delete this;
}

int CMap::ReferenceCount() {
  platform::CriticalSectionGuard guard(lock_);
  return referenceCount_;
}

bool CMap::Matches(const ByteString& collection, const ByteString& name) const {
  return collection_->CompareTo(collection) == 0 && name_->CompareTo(name) == 0;
}

RecentCMapList::~RecentCMapList() { ReleaseAll(); }

// Entries fill from the front without gaps, so the search can stop at the first null. A hit at
// index 2 turns A, B, C into C, A, B.
CMap* RecentCMapList::GetCMap(const ByteString& collection, const ByteString& name) {
  for (int i = 0; i < kSize && entries_[i]; ++i) {
    if (entries_[i]->Matches(collection, name)) {
      CMap* hit = entries_[i];
      for (int j = i; j > 0; --j) entries_[j] = entries_[j - 1];
      entries_[0] = hit;
      hit->AddRef();
      return hit;
    }
  }
  // A CMap that includes itself, directly or around a loop, would otherwise
  // be read without end.
  for (size_t i = 0; i + 1 < inProgress_.size(); i += 2) {
    if (inProgress_[i]->CompareTo(collection) == 0 && inProgress_[i + 1]->CompareTo(name) == 0) {
      ReportError(-1, "CMap '%s' includes itself", name.Data());
      return nullptr;
    }
  }
  if (static_cast<int>(inProgress_.size() / 2) >= CMap::kMaxIncludeDepth) {
    ReportError(-1, "CMaps nest too deeply at '%s'", name.Data());
    return nullptr;
  }
  ByteString collectionCopy(collection), nameCopy(name);
  inProgress_.push_back(&collectionCopy);
  inProgress_.push_back(&nameCopy);
  // Parsing can come back into this method through usecmap and reorder or evict entries. The new
  // CMap is therefore inserted only afterwards, into the list as it then stands.
  CMap* cmap = CMap::Parse(this, collection, name);
  inProgress_.pop_back();
  inProgress_.pop_back();
  if (!cmap) return nullptr;
  if (entries_[kSize - 1]) entries_[kSize - 1]->Release();
  for (int j = kSize - 1; j > 0; --j) entries_[j] = entries_[j - 1];
  entries_[0] = cmap;
  // The list keeps the reference the CMap was created with; this one belongs to the caller.
  cmap->AddRef();
  return cmap;
}

void RecentCMapList::ReleaseAll() {
  for (CMap*& entry : entries_) {
    if (entry) entry->Release();
    entry = nullptr;
  }
}

}  // namespace morvenda::content
