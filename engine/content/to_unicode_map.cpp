/*
 * Maps character codes to one or more Unicode values, filled from plain text tables, a 256-entry
 * array or ToUnicode CMap text. A code with a single value sits in a direct array; a zero there
 * sends the lookup on to an indexed list of longer sequences, so code that stores a sequence must
 * also clear the direct slot. CMap parsing pulls tokens through a character callback, which lets
 * memory text and included files share one parser and fill the same map. Maps are reference
 * counted under a lock, and a small cache keeps recently used ones, found again by tag.
 */
#include "engine/content/to_unicode_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/content/ps_tokenizer.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/file_helpers.h"

namespace morvenda::content {

using document::ByteString;
using document::ReadFileLine;
using document::ReportError;

namespace {

// Codes beyond this come only from a damaged file and would make the direct
// array huge.
constexpr uint32_t kMaxMapCode = 0xFFFFFF;
// A ToUnicode file that includes itself (or a long chain) ends here.
constexpr int kMaxUseCMapDepth = 8;
// All token buffers in the parser share this size, which lets it copy one whole buffer over
// another.
constexpr int kTokenSize = 256;

int HexDigitValue(char c);

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A hexadecimal string token "<...>" with only digits inside; gives the digits
// and their count.
bool HexToken(const char* token, int length, const char** digits, int* count) {
  // An empty "<>" passes with a count of 0; AddHexMapping drops such a target later.
  if (length < 2 || token[0] != '<' || token[length - 1] != '>') return false;
  for (int i = 1; i < length - 1; ++i) {
    if (!IsHexDigit(token[i])) return false;
  }
  *digits = token + 1;
  *count = length - 2;
  return true;
}

// The digits must have been checked already. With more than eight of them the high ones shift out
// and the low 32 bits remain.
uint32_t HexValue(const char* digits, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value * 16 + HexDigitValue(digits[i]);
  return value;
}

// A source code of exactly codeBits / 4 digits.
bool SourceCode(const char* token, int length, int codeBits, uint32_t* code) {
  const char* digits;
  int count;
  if (!HexToken(token, length, &digits, &count) || count != codeBits / 4) return false;
  *code = HexValue(digits, count);
  return true;
}

// Cursor over text owned by the caller, which must outlive the parse.
struct TextReader {
  const unsigned char* bytes;
  int position;
  int length;
};

// In-memory CMap text ends at its first zero byte, as a C string would.
int ReadTextChar(void* data) {
  auto* reader = static_cast<TextReader*>(data);
  if (reader->position >= reader->length) return -1;
  int c = reader->bytes[reader->position];
  // The position does not move past the zero byte, so each further call reports the end again.
  if (c == 0) return -1;
  ++reader->position;
  return c;
}

int ReadFileChar(void* data) { return std::fgetc(static_cast<std::FILE*>(data)); }

// Valid only for characters that IsHexDigit accepts; anything else gives a meaningless number.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Reads one hexadecimal token at *cursor, skipping white space before it.
bool ReadHexToken(const char** cursor, uint32_t* value) {
  const char* p = *cursor;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  uint32_t result = 0;
  int digits = 0;
  while (std::isxdigit(static_cast<unsigned char>(*p))) {
    // Digits after the eighth are consumed but not added, so the value cannot overflow and the
    // cursor still lands behind the whole token.
    if (digits < 8) result = result * 16 + HexDigitValue(*p);
    ++digits;
    ++p;
  }
  // No digits, or a token that runs on into other characters such as "12G", fails and leaves both
  // the cursor and the value untouched.
  if (p == start || (*p && !std::isspace(static_cast<unsigned char>(*p)))) return false;
  *cursor = p;
  *value = result;
  return true;
}

}  // namespace

// Takes ownership of tag, which may be null for a map that is never to be found by tag.
ToUnicodeMap::ToUnicodeMap(ByteString* tag, std::vector<uint32_t> direct)
    : tag_(tag), direct_(std::move(direct)) {}

ToUnicodeMap::~ToUnicodeMap() { delete tag_; }

// The line's position is the code and its content the value: "0041" on the third line sets
// direct[2] to 0x41. The collection name becomes the tag.
ToUnicodeMap* ToUnicodeMap::LoadCidToUnicodeFile(const ByteString& path,
                                                 const ByteString& collection) {
  std::FILE* file = std::fopen(path.Data(), "r");
  if (!file) {
    ReportError(-1, "Couldn't open CID-to-Unicode file '%s'", path.Data());
    return nullptr;
  }
  std::vector<uint32_t> direct;
  direct.reserve(32768);
  char line[64];
  while (ReadFileLine(line, sizeof(line), file)) {
    const char* cursor = line;
    uint32_t value = 0;
    if (!ReadHexToken(&cursor, &value)) {
      ReportError(-1, "Bad line (%d) in CID-to-Unicode file '%s'", static_cast<int>(direct.size()),
                  path.Data());
      // A bad line must still fill its slot, or every later line would move down to the wrong
      // code.
      value = 0;
    }
    direct.push_back(value);
  }
  std::fclose(file);
  return new ToUnicodeMap(new ByteString(collection), std::move(direct));
}

// Each line holds a code and then its values. "FB01 0066 0069" leaves direct[0xFB01] at 0 and
// stores the sequence 0x66, 0x69, while "0041 0061" goes straight into the direct array. The path
// becomes the tag.
ToUnicodeMap* ToUnicodeMap::LoadUnicodeMapFile(const ByteString& path) {
  std::FILE* file = std::fopen(path.Data(), "r");
  if (!file) {
    ReportError(-1, "Couldn't open Unicode map file '%s'", path.Data());
    return nullptr;
  }
  std::vector<uint32_t> direct(4096, 0);
  std::vector<UnicodeSequenceEntry> entries;
  uint32_t length = 0;
  char line[256];
  int lineNumber = 0;
  while (ReadFileLine(line, sizeof(line), file)) {
    ++lineNumber;
    const char* cursor = line;
    uint32_t code = 0;
    UnicodeSequenceEntry entry;
    if (!ReadHexToken(&cursor, &code)) {
      ReportError(-1, "Bad line (%d) in Unicode map file '%s'", lineNumber, path.Data());
      continue;
    }
    while (entry.count < UnicodeSequenceEntry::kMaxValues) {
      while (*cursor && std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
      if (!*cursor) break;
      if (!ReadHexToken(&cursor, &entry.values[entry.count])) {
        // The values read before the bad one are kept; the line is dropped only if there were
        // none.
        ReportError(-1, "Bad value at line %d in Unicode map file '%s'", lineNumber, path.Data());
        break;
      }
      ++entry.count;
    }
    if (entry.count == 0) {
      ReportError(-1, "Bad line (%d) in Unicode map file '%s'", lineNumber, path.Data());
      continue;
    }
    // This has to come before the doubling loop below, since a code can be any 32-bit number and
    // would otherwise decide how much memory is taken.
    if (code > kMaxMapCode) {
      ReportError(-1, "Code out of range at line %d in Unicode map file '%s'", lineNumber,
                  path.Data());
      continue;
    }
    while (code >= direct.size()) direct.resize(direct.size() * 2, 0);
    if (entry.count == 1) {
      direct[code] = entry.values[0];
    } else {
      direct[code] = 0;
      entry.code = code;
      entries.push_back(entry);
    }
    if (code + 1 > length) length = code + 1;
  }
  std::fclose(file);
  // Doubling leaves unused slots at the end, so the array is cut to one past the highest code
  // stored.
  direct.resize(length);
  auto* map = new ToUnicodeMap(new ByteString(path), std::move(direct));
  map->entries_ = std::move(entries);
  // The loop above fills the list without indexing it, and MapCode finds sequences only through
  // the index.
  map->IndexEntries();
  return map;
}

ToUnicodeMap* ToUnicodeMap::FromCodeTable(const uint32_t values[256]) {
  return new ToUnicodeMap(nullptr, std::vector<uint32_t>(values, values + 256));
}

ToUnicodeMap* ToUnicodeMap::FromToUnicodeCMap(const ByteString& text, int codeBits) {
  auto* map = new ToUnicodeMap(nullptr, std::vector<uint32_t>(256, 0));
  map->MergeToUnicodeCMap(text, codeBits);
  return map;
}

// Gives an independent map with its own arrays. The list positions in the index hold for the copy
// because the list keeps its order. It has no tag, so a cache lookup cannot match it.
ToUnicodeMap* ToUnicodeMap::CopyForChange() const {
  auto* copy = new ToUnicodeMap(nullptr, direct_);
  copy->entries_ = entries_;
  copy->entryIndex_ = entryIndex_;
  return copy;
}

void ToUnicodeMap::MergeToUnicodeCMap(const ByteString& text, int codeBits) {
  TextReader reader{reinterpret_cast<const unsigned char*>(text.Data()), 0, text.Length()};
  ParseToUnicodeCMap(ReadTextChar, &reader, codeBits);
}

// Reads tokens until the input ends, acting on three keywords and passing over the rest. Mappings
// go into this map in the order read, so a later single value replaces an earlier one for the same
// code. Bad entries are reported and parsing goes on.
void ToUnicodeMap::ParseToUnicodeCMap(int (*getChar)(void*), void* data, int codeBits, int depth) {
  // Source codes must have exactly codeBits / 4 digits, so fewer than 4 bits would ask for codes
  // with no digits.
  if (codeBits < 4 || codeBits > kMaxCodeBits) return;
  PsTokenizer tokenizer(getChar, data);
  char previous[kTokenSize] = "";
  char token[kTokenSize];
  char second[kTokenSize];
  char third[kTokenSize];
  int length = 0, secondLength = 0, thirdLength = 0;
  while (tokenizer.NextToken(token, kTokenSize, &length)) {
    // The name comes before the operator, as in "/Name usecmap", which is why the previous token
    // is kept.
    if (std::strcmp(token, "usecmap") == 0 && previous[0] == '/') {
      if (depth >= kMaxUseCMapDepth) {
        ReportError(-1, "ToUnicode CMaps nest too deeply at '%s'", previous + 1);
      } else if (document::ActiveEngineSettings) {
        ByteString name(previous + 1);
        if (std::FILE* file = document::ActiveEngineSettings->OpenUnicodeCMapFile(name)) {
          // The included file is parsed at once into this same map, so what follows in the outer
          // text can still override it.
          ParseToUnicodeCMap(ReadFileChar, file, codeBits, depth + 1);
          std::fclose(file);
        } else {
          ReportError(-1, "Couldn't find ToUnicode CMap file for '%s'", name.Data());
        }
      }
    } else if (std::strcmp(token, "beginbfchar") == 0) {
      while (tokenizer.NextToken(token, kTokenSize, &length)) {
        if (std::strcmp(token, "endbfchar") == 0) break;
        if (!tokenizer.NextToken(second, kTokenSize, &secondLength) ||
            std::strcmp(second, "endbfchar") == 0) {
          // Meeting the end word in place of a target closes the block; reading on would take
          // later tokens as codes.
          ReportError(-1, "Illegal entry in bfchar block in ToUnicode CMap");
          break;
        }
        uint32_t code;
        const char* digits;
        int count;
        if (SourceCode(token, length, codeBits, &code) &&
            HexToken(second, secondLength, &digits, &count)) {
          AddHexMapping(code, digits, count, 0);
        } else {
          ReportError(-1, "Illegal entry in bfchar block in ToUnicode CMap");
        }
      }
    } else if (std::strcmp(token, "beginbfrange") == 0) {
      while (tokenizer.NextToken(token, kTokenSize, &length)) {
        if (std::strcmp(token, "endbfrange") == 0) break;
        if (!tokenizer.NextToken(second, kTokenSize, &secondLength) ||
            std::strcmp(second, "endbfrange") == 0 ||
            !tokenizer.NextToken(third, kTokenSize, &thirdLength) ||
            std::strcmp(third, "endbfrange") == 0) {
          ReportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
          break;
        }
        uint32_t start, end;
        if (!SourceCode(token, length, codeBits, &start) ||
            !SourceCode(second, secondLength, codeBits, &end)) {
          ReportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
          continue;
        }
        const char* digits;
        int count;
        // A bracketed list gives each code its own target, in order from start. With codes 0x20 to
        // 0x21 and three targets, the third is ignored.
        if (std::strcmp(third, "[") == 0) {
          uint32_t code = start;
          bool pastEnd = start > end;
          while (tokenizer.NextToken(third, kTokenSize, &thirdLength) &&
                 std::strcmp(third, "]") != 0) {
            // Surplus targets are still read up to the bracket, so that they are not taken for the
            // start of the next range.
            if (pastEnd) continue;
            if (HexToken(third, thirdLength, &digits, &count)) {
              AddHexMapping(code, digits, count, 0);
            } else {
              ReportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
            }
            // The test for the last code comes before the step, so the loop does not depend on
            // code going beyond end. A bad target also uses up its code.
            if (code == end) pastEnd = true;
            ++code;
          }
        } else if (HexToken(third, thirdLength, &digits, &count)) {
          // One target serves the whole range, with the distance from start added: 0x41 to 0x43
          // with target <0061> gives 0x61, 0x62 and 0x63. The counter has 64 bits because a 32-bit
          // one could never pass an end of 0xFFFFFFFF. Once a limit is reported the rest of the
          // range is skipped.
          for (uint64_t code = start; code <= end && !limitReported_; ++code) {
            AddHexMapping(static_cast<uint32_t>(code), digits, count,
                          static_cast<uint32_t>(code - start));
          }
        } else {
          ReportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
        }
      }
    }
    // After a block this holds the last token read inside it, not the word that opened it.
    std::memcpy(previous, token, sizeof(previous));
  }
}

// Makes sure direct_[code] exists; callers must not index the array if this returns false.
bool ToUnicodeMap::CoverCode(uint32_t code) {
  if (code > kMaxMapCode) {
    ReportError(-1, "Code 0x%X out of range in ToUnicode CMap", code);
    return false;
  }
  // Rounds up to the next multiple of 256 above code: for 300, 556 with its low eight bits cleared
  // is 512.
  if (code >= direct_.size()) direct_.resize((code + 256) & ~uint32_t{255}, 0);
  return true;
}

// Up to four digits make a single value; more are split into groups of four, one value each. The
// offset is added to the last value only, so <00660069> with offset 1 gives 0x66, 0x6A.
void ToUnicodeMap::AddHexMapping(uint32_t code, const char* hex, int digits, uint32_t offset) {
  for (int i = 0; i < digits; ++i) {
    if (!IsHexDigit(hex[i])) {
      ReportError(-1, "Illegal target in ToUnicode CMap");
      return;
    }
  }
  if (digits <= 0 || !CoverCode(code)) return;
  // Only a sequence for a code not yet in the index makes the list grow, so only that counts
  // against the entry limit.
  const bool hasEntry = digits > 4 && entryIndex_.count(code) != 0;
  if (!WithinLimits(digits > 4 && !hasEntry)) return;
  if (digits <= 4) {
    direct_[code] = HexValue(hex, digits) + offset;
    return;
  }
  direct_[code] = 0;
  if (hasEntry) return;  // lookups reach the code's first entry only
  UnicodeSequenceEntry entry;
  entry.code = code;
  entry.count = std::min(digits / 4, UnicodeSequenceEntry::kMaxValues);
  for (int i = 0; i < entry.count; ++i) entry.values[i] = HexValue(hex + 4 * i, 4);
  entry.values[entry.count - 1] += offset;
  // The index is set before the push, while the size still equals the position the new entry will
  // take.
  entryIndex_.emplace(code, entries_.size());
  entries_.push_back(entry);
}

// Counts every accepted mapping, including repeats for the same code, so it bounds work as well as
// memory. The first refusal sets limitReported_, after which single values are refused too and the
// error is not repeated.
bool ToUnicodeMap::WithinLimits(bool newEntry) {
  if (!limitReported_ && storedCodes_ < kMaxStoredCodes &&
      (!newEntry || entries_.size() < kMaxEntries)) {
    ++storedCodes_;
    return true;
  }
  if (!limitReported_) {
    ReportError(-1, "ToUnicode CMap too large; further entries ignored");
    limitReported_ = true;
  }
  return false;
}

void ToUnicodeMap::IndexEntries() {
  entryIndex_.clear();
  // emplace keeps an existing key, so for a code listed twice the first entry wins.
  for (size_t i = 0; i < entries_.size(); ++i) entryIndex_.emplace(entries_[i].code, i);
}

// Returns the number of values stored, 0 if refused. A single value is accepted only inside the
// present direct array, while a sequence may enlarge it. Unlike AddHexMapping, this overwrites a
// sequence the code already has.
int ToUnicodeMap::SetMapping(uint32_t code, const uint32_t* values, int count) {
  if (count <= 0) return 0;
  if (count == 1) {
    if (code >= direct_.size()) return 0;
    direct_[code] = values[0];
    return 1;
  }
  if (!CoverCode(code)) return 0;
  UnicodeSequenceEntry* entry = FindEntry(code);
  if (!entry) {
    entryIndex_.emplace(code, entries_.size());
    entries_.emplace_back();
    entry = &entries_.back();
    entry->code = code;
  }
  entry->count = std::min(count, UnicodeSequenceEntry::kMaxValues);
  std::memcpy(entry->values, values, sizeof(uint32_t) * entry->count);
  direct_[code] = 0;
  return entry->count;
}

// The index holds positions, not pointers, because the list may move as it grows. For the same
// reason the returned pointer holds only until the next entry is added.
UnicodeSequenceEntry* ToUnicodeMap::FindEntry(uint32_t code) {
  auto found = entryIndex_.find(code);
  return found == entryIndex_.end() ? nullptr : &entries_[found->second];
}

const UnicodeSequenceEntry* ToUnicodeMap::FindEntry(uint32_t code) const {
  auto found = entryIndex_.find(code);
  return found == entryIndex_.end() ? nullptr : &entries_[found->second];
}

// Returns how many values were written; 0 means no mapping, and values is then untouched. A
// sequence longer than capacity is cut short without notice.
int ToUnicodeMap::MapCode(uint32_t code, uint32_t* values, int capacity) const {
  if (code >= direct_.size() || capacity < 1) return 0;
  if (direct_[code] != 0) {
    values[0] = direct_[code];
    return 1;
  }
  const UnicodeSequenceEntry* entry = FindEntry(code);
  if (!entry) return 0;
  int count = std::min(entry->count, capacity);
  std::memcpy(values, entry->values, sizeof(uint32_t) * count);
  return count;
}

void ToUnicodeMap::AddRef() {
  platform::CriticalSectionGuard guard(lock_);
  ++referenceCount_;
}

void ToUnicodeMap::Release() {
  bool last;
  {
    // The guard must be gone before the delete below, because the lock is a member of the object
    // being destroyed.
    platform::CriticalSectionGuard guard(lock_);
    last = --referenceCount_ == 0;
  }
  if (last) delete this;
}

int ToUnicodeMap::ReferenceCount() {
  platform::CriticalSectionGuard guard(lock_);
  return referenceCount_;
}

bool ToUnicodeMap::MatchesTag(const ByteString& tag) const {
  return tag_ && tag_->CompareTo(tag) == 0;
}

ToUnicodeMapCache::ToUnicodeMapCache(int entryCount) : entries_(entryCount, nullptr) {}

ToUnicodeMapCache::~ToUnicodeMapCache() {
  for (ToUnicodeMap* map : entries_) {
    if (map) map->Release();
  }
}

// A hit moves to the front and the maps before it shift back one place, so the least recently used
// one ends up last. The caller receives its own reference and must release it.
ToUnicodeMap* ToUnicodeMapCache::Lookup(const ByteString& tag) {
  // Filled slots are packed at the front, so the first null ends the search.
  for (size_t i = 0; i < entries_.size() && entries_[i]; ++i) {
    if (entries_[i]->MatchesTag(tag)) {
      ToUnicodeMap* hit = entries_[i];
      for (size_t j = i; j > 0; --j) entries_[j] = entries_[j - 1];
      entries_[0] = hit;
      hit->AddRef();
      return hit;
    }
  }
  return nullptr;
}

// The cache adds its own reference and the caller keeps the one it had. When full, it gives up its
// reference to the last map, which lives on if others still hold it.
void ToUnicodeMapCache::Insert(ToUnicodeMap* map) {
  if (entries_.empty()) return;
  if (entries_.back()) entries_.back()->Release();
  // Runs from the back so that no pointer is overwritten before it has been moved.
  for (size_t j = entries_.size() - 1; j > 0; --j) entries_[j] = entries_[j - 1];
  entries_[0] = map;
  map->AddRef();
}

}  // namespace morvenda::content
