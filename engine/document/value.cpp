// The value model: payload ownership, sharing and the two containers.
#include "engine/document/value.h"

#include <cstring>
#include <utility>

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {

namespace {

// KindName indexes this by the numeric ValueKind, so the names must keep the order of the enum.
constexpr const char* kKindNames[] = {
    "boolean",    "integer", "real",      "string",  "name",  "null",      "array",
    "dictionary", "stream",  "reference", "command", "error", "endOfData", "none",
};

// New capacity for a full container: 8 first, then doubling.
int GrownCapacity(int capacity) { return capacity == 0 ? 8 : 2 * capacity; }

}  // namespace

// Moves ownership without touching any reference count and leaves other as None.
PdfValue& PdfValue::operator=(PdfValue&& other) noexcept {
  if (this != &other) {
    detail::ValueData taken = other.TakeData();
    Release();
    data_ = taken;
  }
  return *this;
}

// Gives the payload away. Only the kind is reset: the old pointer bits remain, but ReleaseData
// goes by the kind and frees nothing for None.
detail::ValueData PdfValue::TakeData() {
  detail::ValueData taken = data_;
  data_.kind = ValueKind::None;
  return taken;
}

void PdfValue::SetBool(bool value) {
  Release();
  data_.kind = ValueKind::Boolean;
  // Booleans share the integer field, as 0 or 1; DumpData reads it from there.
  data_.integer = value ? 1 : 0;
}

void PdfValue::SetInt(int32_t value) {
  Release();
  data_.kind = ValueKind::Integer;
  data_.integer = value;
}

void PdfValue::SetReal(double value) {
  Release();
  data_.kind = ValueKind::Real;
  data_.real = value;
}

// Takes over the string, which ReleaseData later deletes. It must not be the string held already,
// as Release would free that first.
void PdfValue::SetString(ByteString* string) {
  Release();
  data_.kind = ValueKind::String;
  data_.string = string;
}

void PdfValue::SetName(const char* text) {
  // Copied before Release, so text may point into the name this value holds now.
  char* copy = MemDupString(text);
  Release();
  data_.kind = ValueKind::Name;
  data_.text = copy;
}

void PdfValue::SetCommand(const char* text) {
  char* copy = MemDupString(text);
  Release();
  data_.kind = ValueKind::Command;
  data_.text = copy;
}

void PdfValue::SetNull() {
  Release();
  data_.kind = ValueKind::Null;
}

void PdfValue::SetRef(int32_t number, int32_t generation) {
  Release();
  data_.kind = ValueKind::Reference;
  data_.ref.number = number;
  data_.ref.generation = generation;
}

void PdfValue::SetError() {
  Release();
  data_.kind = ValueKind::Error;
}

void PdfValue::SetEndOfData() {
  Release();
  data_.kind = ValueKind::EndOfData;
}

void PdfValue::SetNewArray(XrefTable* xref) {
  // The value adopts the new container without AddRef, so the reference it is created with is this
  // value's own.
  PdfArray* array = new PdfArray(xref);
  Release();
  data_.kind = ValueKind::Array;
  data_.array = array;
}

void PdfValue::SetNewDict(XrefTable* xref) {
  PdfDict* dict = new PdfDict(xref);
  Release();
  data_.kind = ValueKind::Dictionary;
  data_.dict = dict;
}

// Unlike SetString and SetStream, this leaves the caller's own reference with the caller.
void PdfValue::SetDict(PdfDict* dict) {
  // Count first: dict may be the one this value holds now.
  dict->AddRef();
  Release();
  data_.kind = ValueKind::Dictionary;
  data_.dict = dict;
}

// Adopts the caller's reference without counting another. A caller that wants to keep using the
// stream needs a reference of its own.
void PdfValue::SetStream(ByteStream* stream) {
  Release();
  data_.kind = ValueKind::Stream;
  data_.stream = stream;
}

// Strings, names and commands are duplicated, while arrays, dictionaries and streams are shared by
// reference count. A value pushed into a cloned array therefore shows up in the original too.
PdfValue* PdfValue::CloneData(const detail::ValueData& data, PdfValue* out) {
  // Built aside and moved in last, so that out may hold the container that
  // data lives in without freeing it halfway.
  PdfValue copy;
  // Copies the raw payload first, so for a moment copy holds pointers it does not own. The switch
  // must replace or count each of them, or the payload would be freed twice. A new kind with an
  // owned payload needs a case both here and in ReleaseData.
  copy.data_ = data;
  switch (data.kind) {
    case ValueKind::String:
      copy.data_.string = new ByteString(*data.string);
      break;
    case ValueKind::Name:
    case ValueKind::Command:
      copy.data_.text = MemDupString(data.text);
      break;
    case ValueKind::Array:
      data.array->AddRef();
      break;
    case ValueKind::Dictionary:
      data.dict->AddRef();
      break;
    case ValueKind::Stream:
      data.stream->AddRef();
      break;
    // The remaining kinds hold plain numbers or nothing, so the raw copy is enough.
    default:
      break;
  }
  *out = std::move(copy);
  return out;
}

PdfValue* PdfValue::Clone(PdfValue* out) const {
  if (out == this) {
    return out;
  }
  return CloneData(data_, out);
}

// Loads the object when data is a reference and there is a table to ask; otherwise it acts as a
// clone, so without a table a reference comes back as a reference.
PdfValue* PdfValue::ResolveData(const detail::ValueData& data, XrefTable* xref, PdfValue* out) {
  if (data.kind == ValueKind::Reference && xref != nullptr) {
    // Loaded aside, because data may live inside a container that out keeps alive.
    PdfValue loaded;
    xref->LoadObject(data.ref.number, data.ref.generation, &loaded);
    *out = std::move(loaded);
    return out;
  }
  return CloneData(data, out);
}

PdfValue* PdfValue::Resolve(XrefTable* xref, PdfValue* out) const {
  // Resolving in place: data_ is the source as well as the target, so the result is built in a
  // separate value and then replaces it.
  if (out == this) {
    PdfValue copy;
    ResolveData(data_, xref, &copy);
    *out = std::move(copy);
    return out;
  }
  return ResolveData(data_, xref, out);
}

// Frees what the payload owns: texts directly, shared objects when their last reference goes.
// Deleting a container comes back here for each element, so nested values are freed recursively.
void PdfValue::ReleaseData(detail::ValueData* data) {
  switch (data->kind) {
    case ValueKind::String:
      delete data->string;
      break;
    case ValueKind::Name:
    case ValueKind::Command:
      MemFree(data->text);
      break;
    case ValueKind::Array:
      if (data->array->DropRef() == 0) {
        delete data->array;
      }
      break;
    case ValueKind::Dictionary:
      if (data->dict->DropRef() == 0) {
        delete data->dict;
      }
      break;
    case ValueKind::Stream:
      if (data->stream->DropRef() == 0) {
        delete data->stream;
      }
      break;
    default:
      break;
  }
  // Makes a second release of the same data harmless.
  data->kind = ValueKind::None;
}

void PdfValue::Release() {
  // The payload is detached before it is freed: freeing a container can run
  // arbitrary releases, and this value must already read as None then.
  detail::ValueData taken = TakeData();
  ReleaseData(&taken);
}

const char* PdfValue::KindName() const {
  int index = static_cast<int>(data_.kind);
  if (index < 0 || index >= static_cast<int>(sizeof(kKindNames) / sizeof(kKindNames[0]))) {
    return "unknown";
  }
  return kKindNames[index];
}

bool PdfValue::IsName(const char* name) const {
  // The kind is checked first, since the text pointer is meaningful only for names and commands.
  return data_.kind == ValueKind::Name && std::strcmp(data_.text, name) == 0;
}

bool PdfValue::IsCommand(const char* text) const {
  return data_.kind == ValueKind::Command && std::strcmp(data_.text, text) == 0;
}

bool PdfValue::IsDict(const char* type) const {
  return data_.kind == ValueKind::Dictionary && data_.dict->HasType(type);
}

// Like DictCount, reads the payload without checking the kind, so the caller must have made sure
// that it is an array.
int PdfValue::ArrayLength() const { return data_.array->Length(); }

int PdfValue::DictCount() const { return data_.dict->Count(); }

// Prints the value close to the object syntax, recursing into direct containers. References are
// printed as 12 0 R and not followed, so objects that refer to each other through the table do not
// cause endless recursion.
void PdfValue::DumpData(const detail::ValueData& data, FILE* file) {
  switch (data.kind) {
    case ValueKind::Boolean:
      std::fputs(data.integer ? "true" : "false", file);
      break;
    case ValueKind::Integer:
      std::fprintf(file, "%d", data.integer);
      break;
    case ValueKind::Real:
      std::fprintf(file, "%g", data.real);
      break;
    case ValueKind::String:
      std::fputc('(', file);
      // Written by length rather than as a zero-terminated text, since a string may contain zero
      // bytes.
      std::fwrite(data.string->Data(), 1, static_cast<size_t>(data.string->Length()), file);
      std::fputc(')', file);
      break;
    case ValueKind::Name:
      std::fprintf(file, "/%s", data.text);
      break;
    case ValueKind::Null:
      std::fputs("null", file);
      break;
    case ValueKind::Array: {
      const PdfArray* array = data.array;
      std::fputc('[', file);
      for (int i = 0; i < array->length_; ++i) {
        if (i > 0) {
          std::fputc(' ', file);
        }
        DumpData(array->elements_[i], file);
      }
      std::fputc(']', file);
      break;
    }
    case ValueKind::Dictionary: {
      const PdfDict* dict = data.dict;
      std::fputs("<<", file);
      for (int i = 0; i < dict->length_; ++i) {
        // Each entry brings its own leading space: a single Type entry prints as << /Type /Page
        // >>, an empty dictionary as << >>.
        std::fprintf(file, " /%s ", dict->entries_[i].key);
        DumpData(dict->entries_[i].value, file);
      }
      std::fputs(" >>", file);
      break;
    }
    case ValueKind::Stream:
      std::fputs("<stream>", file);
      break;
    case ValueKind::Reference:
      std::fprintf(file, "%d %d R", data.ref.number, data.ref.generation);
      break;
    case ValueKind::Command:
      std::fputs(data.text, file);
      break;
    case ValueKind::Error:
      std::fputs("<error>", file);
      break;
    case ValueKind::EndOfData:
      std::fputs("<EOF>", file);
      break;
    case ValueKind::None:
      std::fputs("<none>", file);
      break;
  }
}

void PdfValue::Dump(FILE* file) const { DumpData(data_, file); }

// ---- PdfArray ----

PdfArray::PdfArray(XrefTable* xref) : xref_(xref) {}

// Elements are raw ValueData, not PdfValues, so nothing releases their payloads unless it is done
// here.
PdfArray::~PdfArray() {
  for (int i = 0; i < length_; ++i) {
    PdfValue::ReleaseData(&elements_[i]);
  }
  MemFree(elements_);
}

// Takes the payload over and leaves value as None, so a caller that still needs it pushes a clone.
// Capacity goes 8, 16, 32; the ninth push may move the elements to a new block.
void PdfArray::PushValue(PdfValue* value) {
  if (length_ == capacity_) {
    int capacity = GrownCapacity(capacity_);
    elements_ = static_cast<detail::ValueData*>(
        MemReallocArray(elements_, capacity, static_cast<int>(sizeof(detail::ValueData))));
    capacity_ = capacity;
  }
  elements_[length_++] = value->TakeData();
}

// Follows a reference through xref_. An index out of range gives Null, which a caller cannot tell
// from a stored null.
PdfValue* PdfArray::ValueAt(int index, PdfValue* out) const {
  if (index < 0 || index >= length_) {
    out->SetNull();
    return out;
  }
  return PdfValue::ResolveData(elements_[index], xref_, out);
}

// As ValueAt, but a reference stays a reference, so no object is loaded.
PdfValue* PdfArray::RawValueAt(int index, PdfValue* out) const {
  if (index < 0 || index >= length_) {
    out->SetNull();
    return out;
  }
  return PdfValue::CloneData(elements_[index], out);
}

// ---- PdfDict ----

PdfDict::PdfDict(XrefTable* xref) : xref_(xref) {}

PdfDict::~PdfDict() {
  for (int i = 0; i < length_; ++i) {
    MemFree(entries_[i].key);
    PdfValue::ReleaseData(&entries_[i].value);
  }
  MemFree(entries_);
}

// Takes over both the key, which the destructor frees with MemFree, and the payload of value.
// Equal keys are not looked for: both entries stay, and Find gives the one added first.
void PdfDict::AddEntry(char* key, PdfValue* value) {
  if (length_ == capacity_) {
    int capacity = GrownCapacity(capacity_);
    entries_ =
        static_cast<Entry*>(MemReallocArray(entries_, capacity, static_cast<int>(sizeof(Entry))));
    capacity_ = capacity;
  }
  entries_[length_].key = key;
  entries_[length_].value = value->TakeData();
  ++length_;
}

// A linear search in the order of adding. The pointer holds only until the next AddEntry, which
// may move the entries.
const PdfDict::Entry* PdfDict::Find(const char* key) const {
  for (int i = 0; i < length_; ++i) {
    if (std::strcmp(entries_[i].key, key) == 0) {
      return &entries_[i];
    }
  }
  return nullptr;
}

PdfValue* PdfDict::ValueFor(const char* key, PdfValue* out) const {
  const Entry* entry = Find(key);
  // An absent key reads as Null, just like a key whose value is null.
  if (entry == nullptr) {
    out->SetNull();
    return out;
  }
  return PdfValue::ResolveData(entry->value, xref_, out);
}

PdfValue* PdfDict::RawValueFor(const char* key, PdfValue* out) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) {
    out->SetNull();
    return out;
  }
  return PdfValue::CloneData(entry->value, out);
}

// Looks at the stored value as it is: a Type given by reference does not match, and no object is
// loaded for the test.
bool PdfDict::HasType(const char* name) const {
  const Entry* entry = Find("Type");
  return entry != nullptr && entry->value.kind == ValueKind::Name &&
         std::strcmp(entry->value.text, name) == 0;
}

// Index access has no range check here or in the two methods below: index must lie between 0 and
// length_ - 1. The text remains the dictionary's own.
const char* PdfDict::KeyAt(int index) const { return entries_[index].key; }

PdfValue* PdfDict::RawValueAt(int index, PdfValue* out) const {
  return PdfValue::CloneData(entries_[index].value, out);
}

// Loads the object if the entry is a reference; RawValueAt gives the reference itself.
PdfValue* PdfDict::ValueAt(int index, PdfValue* out) const {
  return PdfValue::ResolveData(entries_[index].value, xref_, out);
}

}  // namespace morvenda::document
