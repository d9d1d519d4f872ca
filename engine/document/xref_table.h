// Cross-reference table of an opened file: where every indirect object lives,
// and the one place that loads them (from the file or from object streams).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/document/ciphers.h"
#include "engine/document/value.h"

namespace morvenda::document {

class ByteStream;
class ObjectParser;
class SourceStream;
class Tokenizer;

// What a slot says about its object number.
enum class XrefSlotKind : uint8_t {
  Free = 0,
  InFile = 1,
  Packed = 2,
};

// One slot per object number. An unset slot has offset -1 and kind Free;
// section readers write only unset slots, so the newest section wins.
struct XrefSlot {
  // InFile: header offset relative to the table's start; Packed: number of
  // the containing object stream; Free: next free number (stream sections).
  int64_t offset = -1;
  // InFile: the generation; Packed: the index inside the object stream.
  int32_t generation = 0;
  XrefSlotKind kind = XrefSlotKind::Free;
};

class XrefTable;

// The parsed objects of one object stream, ready to be handed out by index.
class PackedObjectStream {
 public:
  PackedObjectStream(XrefTable* xref, int streamNumber);
  ~PackedObjectStream();
  PackedObjectStream(const PackedObjectStream&) = delete;
  PackedObjectStream& operator=(const PackedObjectStream&) = delete;

  bool IsOk() const { return ok_; }
  int StreamNumber() const { return streamNumber_; }
  int ObjectCount() const { return static_cast<int>(numbers_.size()); }
  // A copy of object index when it is recorded under number; Null otherwise.
  PdfValue* ObjectAt(int index, int number, PdfValue* out) const;

  // Object streams claiming more objects than this are refused.
  static constexpr int kMaxObjects = 1000000;

 private:
  // Reads the (number, offset) pairs of the first headerLength bytes.
  bool ReadHeader(ByteStream* data, int objectCount, int64_t headerLength,
                  std::vector<int64_t>* offsets);
  // Reads what is left of the tokenizer's piece, so the next piece starts
  // where this one ends.
  static void DrainTokenizer(Tokenizer* tokenizer);

  int streamNumber_;
  std::vector<PdfValue> objects_;
  std::vector<int> numbers_;
  bool ok_ = false;
};

// Something a higher layer keeps for as long as the document is open (the
// fonts built from its objects), owned by the table so that it goes with it.
class DocumentCache {
 public:
  virtual ~DocumentCache();
};

// The map from object numbers to their places in the file, read from the
// chain of cross-reference sections (or rebuilt by scanning a damaged file),
// with the newest trailer. Every resolving lookup ends in LoadObject.
class XrefTable {
 public:
  // Reads (or rebuilds) the table of source; the caller tests IsOk/ErrorCode.
  // source is not owned and must outlive the table.
  explicit XrefTable(SourceStream* source);
  ~XrefTable();
  XrefTable(const XrefTable&) = delete;
  XrefTable& operator=(const XrefTable&) = delete;

  // The object number/generation as a value in out (Null when it cannot be
  // had); returns out.
  PdfValue* LoadObject(int number, int generation, PdfValue* out);

  // The first recorded endstream line at or after position; false when
  // there is none (only a rebuild records them).
  bool FindStreamEnd(int64_t position, int64_t* out) const;

  // For a stream without a usable Length: where the data ends that runs from
  // position (not included) to the first endstream keyword at or after it,
  // without the end-of-line before the keyword. The file is searched once,
  // on the first call; false when no endstream follows.
  bool FindDataEndAtEndstream(int64_t position, int64_t* dataEnd);

  // Decryption state handed over once the passwords were accepted; the key
  // length is cut to 16.
  void SetDecryption(int permissionBits, bool ownerFlag, const uint8_t* key, int keyLength,
                     int cipherVersion, CipherKind cipherKind);

  // Rebuilds a table that was read but whose objects turned out unusable
  // (the catalog could not be loaded through it); false when it was already
  // rebuilt or the rebuild fails (then the table is not ok).
  bool RebuildAfterDamage();
  bool WasRebuilt() const { return rebuilt_; }

  bool IsOk() const { return ok_; }
  // 3 when neither reading nor rebuilding gave a table, else 0.
  int ErrorCode() const { return errorCode_; }
  // The trailer dictionary as a value (None when no table was made).
  const PdfValue& Trailer() const { return trailer_; }
  // The trailer's dictionary, or null.
  PdfDict* TrailerDict() const;
  ObjectRef RootRef() const { return root_; }
  int RootNumber() const { return root_.number; }
  int RootGeneration() const { return root_.generation; }
  bool IsEncrypted() const { return encrypted_; }
  int PermissionBits() const { return permissionBits_; }
  bool OwnerFlag() const { return ownerFlag_; }
  int CipherVersion() const { return cipherVersion_; }
  CipherKind CipherInUse() const { return cipherKind_; }
  int KeyLength() const { return keyLength_; }
  const uint8_t* FileKey() const { return fileKey_; }

  // Number of slots: every object number the table serves is below it.
  int SlotCount() const { return static_cast<int>(slots_.size()); }
  // The slot of number, or null outside 0..SlotCount()-1.
  const XrefSlot* SlotAt(int number) const;
  // Where the last section lies, as given after startxref (0 when absent).
  int64_t LastSectionOffset() const { return lastSectionOffset_; }
  SourceStream* Source() const { return source_; }

  // The attached cache, or null; SetDocumentCache replaces (and deletes) it.
  DocumentCache* GetDocumentCache() const { return documentCache_.get(); }
  void SetDocumentCache(std::unique_ptr<DocumentCache> cache) { documentCache_ = std::move(cache); }

  // No file may declare more object numbers than this (the PDF limit on
  // indirect objects); larger counts are damage, refused before allocating.
  static constexpr int64_t kMaxSlots = 8388608;
  // Nested loads (a stream Length, an object stream) deeper than this give
  // Null instead of recursing on.
  static constexpr int kMaxLoadDepth = 32;
  // Parsed object streams kept for reuse, most recently used first.
  static constexpr int kPackedCacheSize = 4;

 private:
  int64_t FindLastSectionOffset();
  // Reads one section; *prev receives the previous section's offset when the
  // section names one (then returns true).
  bool ReadSection(int64_t offset, int64_t* prev, bool followXrefStm);
  bool ReadClassicSection(ObjectParser* parser, int64_t* prev, bool* hasPrev, bool followXrefStm);
  bool ReadStreamSection(const PdfValue& stream, int64_t* prev, bool* hasPrev);
  bool ReadStreamSubsection(ByteStream* stream, const int widths[3], int64_t first, int64_t count);
  // Makes room for slot numbers below end (doubling from 1024); false over
  // the cap.
  bool GrowSlotsFor(int64_t end);
  bool GrowSlotsExactly(int64_t size);
  // What the line scan of a rebuild found besides object headers.
  struct RebuildScan {
    std::vector<int64_t> trailers;    // positions right after each trailer keyword
    std::vector<int64_t> boundaries;  // starts of object, trailer and startxref lines
  };
  bool Rebuild();
  void ReadRebuiltTrailer(int64_t position, const std::vector<int64_t>& boundaries);
  bool TakeLastCatalog();
  void BindTrailer();
  void Fail();
  void ScanLine(const char* line, int64_t lineStart, RebuildScan* scan);
  void StoreSlot(int64_t number, int64_t offset, int32_t generation, XrefSlotKind kind);
  void FindEndstreamKeywords();

  PdfValue* LoadFromFile(int number, int generation, const XrefSlot& slot, PdfValue* out);
  // Bytes from offset to the next object start of the table; -1 for the last.
  int64_t LengthToNextObject(int64_t offset);
  PdfValue* LoadPacked(int number, const XrefSlot& slot, PdfValue* out);

  SourceStream* source_;  // not owned
  int64_t start_ = 0;
  int64_t fileSize_ = 0;           // bytes after start_: offsets at or past it are damage
  int64_t slotLimit_ = kMaxSlots;  // kMaxSlots, lowered for small files
  std::vector<XrefSlot> slots_;
  ObjectRef root_{-1, -1};
  bool ok_ = true;
  bool rebuilt_ = false;
  int errorCode_ = 0;
  PdfValue trailer_;
  int64_t lastSectionOffset_ = 0;
  std::vector<int64_t> streamEnds_;
  // Every endstream keyword of the file with the data end before it
  // (keyword position, data end), ascending; filled on first need.
  struct EndstreamKeyword {
    int64_t keyword;
    int64_t dataEnd;
  };
  std::vector<EndstreamKeyword> endstreamKeywords_;
  bool endstreamKeywordsFound_ = false;
  // Set once a load ran to the end of the file: later loads are limited to
  // the bytes up to the next object start (sorted, made on first need).
  bool limitLoadsToNextObject_ = false;
  std::vector<int64_t> objectStarts_;
  // Section offsets already read: a Prev or XRefStm that leads back ends
  // the chain instead of looping.
  std::set<int64_t> visitedSections_;

  // Most recently used first. Entries are removed before they are rebuilt,
  // so a load nested inside a build never meets a stream being replaced.
  std::vector<std::unique_ptr<PackedObjectStream>> packedCache_;
  // Objects whose load is under way: a Length or object stream that refers
  // back to one of them gives Null instead of recursing without end.
  std::vector<int> loading_;
  int loadDepth_ = 0;

  bool encrypted_ = false;
  int permissionBits_ = 0xFFFC;
  bool ownerFlag_ = false;
  uint8_t fileKey_[16] = {};
  int keyLength_ = 0;
  int cipherVersion_ = 0;
  CipherKind cipherKind_ = CipherKind::Rc4;

  // Last, so that it goes first: what it holds may still read the table.
  std::unique_ptr<DocumentCache> documentCache_;
};

}  // namespace morvenda::document
