// CMaps: the maps from the bytes of a Type 0 font's strings to CIDs, and the
// cache of the four most recently used ones.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/critical_section.h"

namespace morvenda::document {
class ByteString;
}

namespace morvenda::content {

class RecentCMapList;

// One slot of a CMap trie level: a sub-table for the next code byte, or the
// CID the code ends in (0 when unmapped).
struct CMapNode {
  int subTable = 0;
  uint32_t cid = 0;
  CMapNode* next = nullptr;  // 256 nodes, owned, when subTable is set
};

// A CMap of one collection and name, shared by reference count. A CMap read
// from a file holds a trie with one level per code byte; an identity CMap has
// none and maps two bytes to their big-endian value.
class CMap {
 public:
  // Codes never take more bytes than a 32-bit start and end value hold.
  static constexpr int kMaxCodeBytes = 4;
  // Each sub-table costs 256 nodes; a damaged code-space range could
  // otherwise ask for millions of them. The largest real CMaps (four-byte
  // UTF-32 ones) need under 5000.
  static constexpr int kMaxSubTables = 8192;
  // usecmap chains longer than this (or looping back) end with a report.
  static constexpr int kMaxIncludeDepth = 8;

  // A new CMap with one reference, or null (reported) when the name has no
  // file and is not an identity name. Inclusions go through recent.
  static CMap* Parse(RecentCMapList* recent, const document::ByteString& collection,
                     const document::ByteString& name);
  // A new CMap with one reference read from CMap text through getChar (the
  // next byte 0-255, or -1 at the end). recent may be null: inclusions then go
  // through the active engine settings.
  static CMap* ParseText(RecentCMapList* recent, const document::ByteString& collection,
                         const document::ByteString& name, int (*getChar)(void*), void* data);

  // An empty trie (256 unmapped nodes), writing mode 0.
  CMap(const document::ByteString& collection, const document::ByteString& name);
  // An identity CMap: no trie.
  CMap(const document::ByteString& collection, const document::ByteString& name, int writingMode);
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  // The CID of the next code of bytes, and the bytes it took. An identity
  // CMap always takes two, even when fewer are left; the caller stops then.
  uint32_t MapCode(const uint8_t* bytes, int bytesLeft, int* bytesUsed) const;

  void AddRef();
  void Release();  // deletes the CMap with the last reference
  bool Matches(const document::ByteString& collection, const document::ByteString& name) const;

  const document::ByteString* Collection() const { return collection_; }
  const document::ByteString* Name() const { return name_; }
  int WritingMode() const { return writingMode_; }
  bool IsIdentity() const { return trie_ == nullptr; }
  int ReferenceCount();

  // Trie building, one call per entry of the CMap text.
  void AddCodeSpaceRange(uint32_t start, uint32_t end, int byteCount);
  void AddCidRange(uint32_t startCode, uint32_t endCode, int byteCount, uint32_t firstCid);

 private:
  ~CMap();
  void ReadText(RecentCMapList* recent, int (*getChar)(void*), void* data);
  void IncludeCMap(RecentCMapList* recent, const document::ByteString& name);
  void AddCodeSpaceRange(CMapNode* table, uint32_t start, uint32_t end, int byteCount);
  void CopyMappings(CMapNode* target, const CMapNode* source);
  // Turns node into a sub-table; false (reported once) past kMaxSubTables.
  bool MakeSubTable(CMapNode* node);
  static void FreeTable(CMapNode* table);

  document::ByteString* collection_;
  document::ByteString* name_;
  int writingMode_ = 0;
  CMapNode* trie_ = nullptr;  // 256 nodes, owned; null for an identity CMap
  int subTableCount_ = 0;
  bool subTableLimitReported_ = false;
  int referenceCount_ = 1;
  platform::CriticalSection lock_;  // guards referenceCount_
};

// The four most recently used CMaps, most recent first; each entry holds one
// reference. Used only under the engine settings' CMap lock, which is
// re-entrant so that inclusion can come back through the list.
class RecentCMapList {
 public:
  static constexpr int kSize = 4;

  RecentCMapList() = default;
  ~RecentCMapList();
  RecentCMapList(const RecentCMapList&) = delete;
  RecentCMapList& operator=(const RecentCMapList&) = delete;

  // A CMap with one reference added for the caller, or null. A CMap that is
  // being read (a usecmap cycle) or a chain past kMaxIncludeDepth gives null
  // after a report.
  CMap* GetCMap(const document::ByteString& collection, const document::ByteString& name);
  void ReleaseAll();

 private:
  CMap* entries_[kSize] = {};
  // Collection and name of every CMap being read, outermost first.
  std::vector<document::ByteString*> inProgress_;
};

}  // namespace morvenda::content
