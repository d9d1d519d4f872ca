// Text encodings of the engine: maps from Unicode values to output bytes,
// either by range tables or by encoder functions.
#pragma once

#include "platform/critical_section.h"

namespace morvenda::document {

class ByteString;

// A run of Unicode values [first, last]. With byteCount 1 the value u encodes as
// the one byte code + (u - first); a range with a larger byteCount covers one
// value, whose code holds the output bytes, the first byte most significant
// (0x4F45 is "OE").
struct TextEncodingRange {
  int first;
  int last;
  int code;
  int byteCount;
};

// Writes the encoding of one Unicode value into the buffer; gives the number of
// bytes written, or 0 (and writes nothing) when the value has no encoding or the
// bytes do not fit.
using TextEncoder = int (*)(unsigned int unicode, char* buffer, int bufferSize);

int EncodeUtf8(unsigned int unicode, char* buffer, int bufferSize);
int EncodeUcs2BigEndian(unsigned int unicode, char* buffer, int bufferSize);

// The built-in range tables.
extern const TextEncodingRange kLatin1Ranges[];
extern const int kLatin1RangeCount;
extern const TextEncodingRange kAsciiRanges[];
extern const int kAsciiRangeCount;
extern const TextEncodingRange kSymbolRanges[];  // generated
extern const int kSymbolRangeCount;
extern const TextEncodingRange kZapfDingbatsRanges[];  // generated
extern const int kZapfDingbatsRangeCount;

enum class TextEncodingMapKind { OwnedTable = 0, BuiltinTable = 1, Encoder = 2 };

// One named text encoding, shared by reference count.
class TextEncodingMap {
 public:
  // Over a static range array (kind BuiltinTable).
  TextEncodingMap(const char* name, int unicodeOutput, const TextEncodingRange* ranges,
                  int rangeCount);
  // Through an encoder function (kind Encoder).
  TextEncodingMap(const char* name, int unicodeOutput, TextEncoder encoder);
  // Whoever owns the map outright (the settings' table) may destroy it directly,
  // whatever its reference count.
  ~TextEncodingMap();
  TextEncodingMap(const TextEncodingMap&) = delete;
  TextEncodingMap& operator=(const TextEncodingMap&) = delete;

  void AddRef();
  // The call that drops the last reference destroys the map.
  void Release();

  const ByteString& Name() const { return *name_; }
  TextEncodingMapKind Kind() const { return kind_; }
  // 1 when the output is a Unicode form (the two encoders), 0 for range tables.
  int UnicodeOutput() const { return unicodeOutput_; }
  // Gives the number of bytes written, 0 when the value has no encoding or the
  // bytes do not fit.
  int Encode(unsigned int unicode, char* buffer, int bufferSize) const;

 private:
  static int EncodeByRanges(const TextEncodingRange* ranges, int count, unsigned int unicode,
                            char* buffer, int bufferSize);

  ByteString* name_;  // owned
  TextEncodingMapKind kind_;
  int unicodeOutput_;
  const TextEncodingRange* ranges_ = nullptr;  // owned only in kind OwnedTable
  TextEncoder encoder_ = nullptr;
  int rangeCount_ = 0;
  TextEncodingRange* extraRanges_ = nullptr;  // owned; null in every built-in map
  int extraRangeCount_ = 0;
  int referenceCount_ = 1;
  platform::CriticalSection lock_;  // guards referenceCount_
};

// Four map slots, null where empty; each held map owns one reference.
class TextEncodingMapCache {
 public:
  static constexpr int kSize = 4;

  TextEncodingMapCache() = default;
  ~TextEncodingMapCache();
  TextEncodingMapCache(const TextEncodingMapCache&) = delete;
  TextEncodingMapCache& operator=(const TextEncodingMapCache&) = delete;

  TextEncodingMap* slots[kSize] = {};
};

}  // namespace morvenda::document
