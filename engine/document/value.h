// The value model: the tagged PdfValue that holds every object and token the
// engine reads, and its two containers, PdfArray and PdfDict.
#pragma once

#include <cstdint>
#include <cstdio>

namespace morvenda::document {

class ByteString;
class ByteStream;
class PdfArray;
class PdfDict;
class XrefTable;

// The kinds of PdfValue; the numbers are stored and compared.
enum class ValueKind : int32_t {
  Boolean = 0,
  Integer = 1,
  Real = 2,
  String = 3,
  Name = 4,
  Null = 5,
  Array = 6,
  Dictionary = 7,
  Stream = 8,
  Reference = 9,
  Command = 10,
  Error = 11,
  EndOfData = 12,
  None = 13,
};

// Object number and generation of an indirect object.
struct ObjectRef {
  int32_t number = 0;
  int32_t generation = 0;
};

namespace detail {

// The plain bytes of a value: what the containers store in their raw buffers,
// so that growing a buffer may move them without running any constructor.
struct ValueData {
  ValueKind kind;
  union {
    int32_t integer;  // Boolean (0 or 1) and Integer
    double real;
    ByteString* string;  // owned
    char* text;          // Name and Command, owned, from MemAlloc
    PdfArray* array;     // shared
    PdfDict* dict;       // shared
    ByteStream* stream;  // shared
    struct {
      int32_t number;
      int32_t generation;
    } ref;
  };
};

}  // namespace detail

// A tagged value, copied explicitly: Clone shares arrays, dictionaries and
// streams by reference count and copies texts; Release gives the payload up.
// Plain C++ copies are not allowed, so that a payload never has two owners by
// accident; moving leaves the source None. The destructor releases whatever
// is still held, so a forgotten Release does not leak.
class PdfValue {
 public:
  PdfValue() {
    data_.kind = ValueKind::None;
    data_.integer = 0;
  }
  ~PdfValue() { Release(); }
  PdfValue(const PdfValue&) = delete;
  PdfValue& operator=(const PdfValue&) = delete;
  PdfValue(PdfValue&& other) noexcept : data_(other.data_) { other.data_.kind = ValueKind::None; }
  // Releases what this value held, then takes over other's payload.
  PdfValue& operator=(PdfValue&& other) noexcept;

  // Setters release the previous payload first.
  void SetBool(bool value);
  void SetInt(int32_t value);
  void SetReal(double value);
  // Takes over string (created with new).
  void SetString(ByteString* string);
  // Copies text.
  void SetName(const char* text);
  void SetCommand(const char* text);
  void SetNull();
  void SetRef(int32_t number, int32_t generation);
  void SetError();
  void SetEndOfData();
  void SetNewArray(XrefTable* xref);
  void SetNewDict(XrefTable* xref);
  // Shares dict: its reference count goes up by one.
  void SetDict(PdfDict* dict);
  // Takes over the caller's reference to stream (the count is not changed).
  void SetStream(ByteStream* stream);

  // Copies into out and returns out (texts duplicated, containers shared).
  PdfValue* Clone(PdfValue* out) const;
  // A Reference with a table is loaded through it; anything else is cloned.
  PdfValue* Resolve(XrefTable* xref, PdfValue* out) const;
  // Frees or unshares the payload; the kind becomes None.
  void Release();

  ValueKind Kind() const { return data_.kind; }
  const char* KindName() const;
  // Writes the value in object syntax, for debug traces.
  void Dump(FILE* file) const;

  bool IsBool() const { return data_.kind == ValueKind::Boolean; }
  bool IsInt() const { return data_.kind == ValueKind::Integer; }
  bool IsReal() const { return data_.kind == ValueKind::Real; }
  bool IsNumber() const { return IsInt() || IsReal(); }
  bool IsString() const { return data_.kind == ValueKind::String; }
  bool IsName() const { return data_.kind == ValueKind::Name; }
  bool IsName(const char* name) const;
  bool IsNull() const { return data_.kind == ValueKind::Null; }
  bool IsArray() const { return data_.kind == ValueKind::Array; }
  bool IsDict() const { return data_.kind == ValueKind::Dictionary; }
  // A dictionary whose Type entry is the Name type.
  bool IsDict(const char* type) const;
  bool IsStream() const { return data_.kind == ValueKind::Stream; }
  bool IsRef() const { return data_.kind == ValueKind::Reference; }
  bool IsCommand() const { return data_.kind == ValueKind::Command; }
  bool IsCommand(const char* text) const;
  bool IsError() const { return data_.kind == ValueKind::Error; }
  bool IsEndOfData() const { return data_.kind == ValueKind::EndOfData; }
  bool IsNone() const { return data_.kind == ValueKind::None; }

  // Reads; each is valid only for its own kind.
  bool GetBool() const { return data_.integer != 0; }
  int32_t GetInt() const { return data_.integer; }
  double GetReal() const { return data_.real; }
  // An Integer or a Real as a double.
  double GetNumber() const {
    return data_.kind == ValueKind::Integer ? static_cast<double>(data_.integer) : data_.real;
  }
  ByteString* GetString() const { return data_.string; }
  const char* GetName() const { return data_.text; }
  const char* GetCommand() const { return data_.text; }
  PdfArray* GetArray() const { return data_.array; }
  PdfDict* GetDict() const { return data_.dict; }
  ByteStream* GetStream() const { return data_.stream; }
  ObjectRef GetRef() const { return ObjectRef{data_.ref.number, data_.ref.generation}; }
  int32_t GetRefNumber() const { return data_.ref.number; }
  int32_t GetRefGeneration() const { return data_.ref.generation; }

  // Array length and dictionary entry count (the value must be of that kind).
  int ArrayLength() const;
  int DictCount() const;

 private:
  friend class PdfArray;
  friend class PdfDict;

  // Clone and Dump over the raw bytes that a container stores.
  static PdfValue* CloneData(const detail::ValueData& data, PdfValue* out);
  static PdfValue* ResolveData(const detail::ValueData& data, XrefTable* xref, PdfValue* out);
  static void ReleaseData(detail::ValueData* data);
  static void DumpData(const detail::ValueData& data, FILE* file);
  // Gives up the payload without releasing it; this value becomes None.
  detail::ValueData TakeData();

  detail::ValueData data_;
};

// An array of values, shared by reference count between the values that hold it.
class PdfArray {
 public:
  explicit PdfArray(XrefTable* xref);
  ~PdfArray();
  PdfArray(const PdfArray&) = delete;
  PdfArray& operator=(const PdfArray&) = delete;

  int Length() const { return length_; }
  XrefTable* Xref() const { return xref_; }

  // Appends value; the array takes over its payload and value becomes None.
  void PushValue(PdfValue* value);
  // The element resolved through the array's table; Null out of range.
  PdfValue* ValueAt(int index, PdfValue* out) const;
  // The element as stored (a Reference stays one); Null out of range.
  PdfValue* RawValueAt(int index, PdfValue* out) const;

  // Reference count; the last PdfValue::Release deletes the array.
  void AddRef() { ++refCount_; }
  int DropRef() { return --refCount_; }
  int RefCount() const { return refCount_; }

 private:
  friend class PdfValue;

  XrefTable* xref_;  // not owned; may be null
  detail::ValueData* elements_ = nullptr;
  int capacity_ = 0;
  int length_ = 0;
  int refCount_ = 1;
};

// A dictionary: entries in insertion order, searched linearly; with a repeated
// key the first entry wins.
class PdfDict {
 public:
  explicit PdfDict(XrefTable* xref);
  ~PdfDict();
  PdfDict(const PdfDict&) = delete;
  PdfDict& operator=(const PdfDict&) = delete;

  int Count() const { return length_; }
  XrefTable* Xref() const { return xref_; }

  // Appends an entry. Takes over key (a MemAlloc/MemDupString block) and the
  // value's payload (value becomes None). Repeated keys are kept.
  void AddEntry(char* key, PdfValue* value);
  // The first entry under key, resolved through the table; Null when absent.
  PdfValue* ValueFor(const char* key, PdfValue* out) const;
  // The first entry under key as stored; Null when absent.
  PdfValue* RawValueFor(const char* key, PdfValue* out) const;
  // True when the first Type entry is a Name equal to name.
  bool HasType(const char* name) const;
  // Key and values of entry index; the caller keeps 0 <= index < Count().
  const char* KeyAt(int index) const;
  PdfValue* RawValueAt(int index, PdfValue* out) const;
  PdfValue* ValueAt(int index, PdfValue* out) const;

  // Reference count; the last PdfValue::Release deletes the dictionary.
  void AddRef() { ++refCount_; }
  int DropRef() { return --refCount_; }
  int RefCount() const { return refCount_; }

 private:
  friend class PdfValue;

  struct Entry {
    char* key;  // owned, from MemAlloc
    detail::ValueData value;
  };

  const Entry* Find(const char* key) const;

  XrefTable* xref_;  // not owned; may be null
  Entry* entries_ = nullptr;
  int capacity_ = 0;
  int length_ = 0;
  int refCount_ = 1;
};

}  // namespace morvenda::document
