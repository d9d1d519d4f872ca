// CMaps: the maps from the bytes of a Type 0 font's strings to CIDs, and the
// cache of the four most recently used ones.
#pragma once

#include "platform/critical_section.h"

namespace morvenda::document {
class ByteString;
}

namespace morvenda::content {

class RecentCMapList;

// A CMap of one collection and name, shared by reference count. The CMap file
// parser and the code trie come with the CID fonts; until then a CMap knows its
// collection, name and writing mode, and a file-less identity CMap maps two
// bytes to their big-endian value.
class CMap {
 public:
  // A new CMap with one reference, or null (reported) when the name has no file
  // and is not an identity name.
  static CMap* Parse(RecentCMapList* recent, const document::ByteString& collection,
                     const document::ByteString& name);

  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  void AddRef();
  void Release();  // deletes the CMap with the last reference
  bool Matches(const document::ByteString& collection, const document::ByteString& name) const;

  int WritingMode() const { return writingMode_; }
  bool IsIdentity() const { return identity_; }
  int ReferenceCount();

 private:
  CMap(const document::ByteString& collection, const document::ByteString& name, bool identity,
       int writingMode);
  ~CMap();

  document::ByteString* collection_;
  document::ByteString* name_;
  bool identity_;
  int writingMode_;
  int referenceCount_ = 1;
  platform::CriticalSection lock_;  // guards referenceCount_
};

// The four most recently used CMaps, most recent first; each entry holds one
// reference. Used only under the engine settings' CMap lock.
class RecentCMapList {
 public:
  static constexpr int kSize = 4;

  RecentCMapList() = default;
  RecentCMapList(const RecentCMapList&) = delete;
  RecentCMapList& operator=(const RecentCMapList&) = delete;

  // A CMap with one reference added for the caller, or null.
  CMap* GetCMap(const document::ByteString& collection, const document::ByteString& name);
  void ReleaseAll();

 private:
  CMap* entries_[kSize] = {};
};

}  // namespace morvenda::content
