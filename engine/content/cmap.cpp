#include "engine/content/cmap.h"

#include <cstdio>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

using document::ActiveEngineSettings;
using document::ByteString;
using document::ReportError;

CMap::CMap(const ByteString& collection, const ByteString& name, bool identity, int writingMode)
    : collection_(new ByteString(collection)),
      name_(new ByteString(name)),
      identity_(identity),
      writingMode_(writingMode) {}

CMap::~CMap() {
  delete collection_;
  delete name_;
}

CMap* CMap::Parse(RecentCMapList*, const ByteString& collection, const ByteString& name) {
  std::FILE* file =
      ActiveEngineSettings ? ActiveEngineSettings->OpenCMapFile(collection, name) : nullptr;
  if (file) {
    // The file's mappings are read by the CMap parser, which is not built yet.
    std::fclose(file);
    return new CMap(collection, name, false, 0);
  }
  if (name.CompareToText("Identity-H") == 0 || name.CompareToText("Identity") == 0) {
    return new CMap(collection, name, true, 0);
  }
  if (name.CompareToText("Identity-V") == 0) return new CMap(collection, name, true, 1);
  ReportError(-1, "Couldn't find '%s' CMap file for '%s' collection", name.Data(),
              collection.Data());
  return nullptr;
}

void CMap::AddRef() {
  platform::CriticalSectionGuard guard(lock_);
  ++referenceCount_;
}

void CMap::Release() {
  bool last;
  {
    platform::CriticalSectionGuard guard(lock_);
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
  CMap* cmap = CMap::Parse(this, collection, name);
  if (!cmap) return nullptr;
  if (entries_[kSize - 1]) entries_[kSize - 1]->Release();
  for (int j = kSize - 1; j > 0; --j) entries_[j] = entries_[j - 1];
  entries_[0] = cmap;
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
