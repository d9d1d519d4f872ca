#include "engine/content/to_unicode_map.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/document/byte_string.h"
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
    if (digits < 8) result = result * 16 + HexDigitValue(*p);
    ++digits;
    ++p;
  }
  if (p == start || (*p && !std::isspace(static_cast<unsigned char>(*p)))) return false;
  *cursor = p;
  *value = result;
  return true;
}

}  // namespace

ToUnicodeMap::ToUnicodeMap(ByteString* tag, std::vector<uint32_t> direct)
    : tag_(tag), direct_(std::move(direct)) {}

ToUnicodeMap::~ToUnicodeMap() { delete tag_; }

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
      value = 0;
    }
    direct.push_back(value);
  }
  std::fclose(file);
  return new ToUnicodeMap(new ByteString(collection), std::move(direct));
}

ToUnicodeMap* ToUnicodeMap::LoadUnicodeMapFile(const ByteString& path) {
  std::FILE* file = std::fopen(path.Data(), "r");
  if (!file) {
    ReportError(-1, "Couldn't open Unicode map file '%s'", path.Data());
    return nullptr;
  }
  std::vector<uint32_t> direct(4096, 0);
  uint32_t length = 0;
  char line[256];
  int lineNumber = 0;
  while (ReadFileLine(line, sizeof(line), file)) {
    ++lineNumber;
    const char* cursor = line;
    uint32_t code = 0;
    uint32_t value = 0;
    if (!ReadHexToken(&cursor, &code) || !ReadHexToken(&cursor, &value)) {
      ReportError(-1, "Bad line (%d) in Unicode map file '%s'", lineNumber, path.Data());
      continue;
    }
    if (code > kMaxMapCode) {
      ReportError(-1, "Code out of range at line %d in Unicode map file '%s'", lineNumber,
                  path.Data());
      continue;
    }
    while (code >= direct.size()) direct.resize(direct.size() * 2, 0);
    direct[code] = value;
    if (code + 1 > length) length = code + 1;
  }
  std::fclose(file);
  direct.resize(length);
  return new ToUnicodeMap(new ByteString(path), std::move(direct));
}

int ToUnicodeMap::MapCode(uint32_t code, uint32_t* values, int capacity) const {
  if (code >= direct_.size() || direct_[code] == 0 || capacity < 1) return 0;
  values[0] = direct_[code];
  return 1;
}

void ToUnicodeMap::AddRef() {
  platform::CriticalSectionGuard guard(lock_);
  ++referenceCount_;
}

void ToUnicodeMap::Release() {
  bool last;
  {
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

ToUnicodeMap* ToUnicodeMapCache::Lookup(const ByteString& tag) {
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

void ToUnicodeMapCache::Insert(ToUnicodeMap* map) {
  if (entries_.empty()) return;
  if (entries_.back()) entries_.back()->Release();
  for (size_t j = entries_.size() - 1; j > 0; --j) entries_[j] = entries_[j - 1];
  entries_[0] = map;
  map->AddRef();
}

}  // namespace morvenda::content
