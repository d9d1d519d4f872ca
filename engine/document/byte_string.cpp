#include "engine/document/byte_string.h"

#include <cassert>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/document/memory.h"

namespace morvenda::document {

namespace {

constexpr int64_t kMegabyte = 1048576;
// Past this the size-class sum n + d would no longer fit an int.
constexpr int64_t kMaxLength = INT_MAX - kMegabyte;

// Digits and point take the last 64 positions, the sign the first.
constexpr int kFieldSize = 65;

// Reals are clamped so that every digit of the largest accepted value and
// precision fits the field; past this a double carries no real digits anyway.
constexpr double kMaxRealMagnitude = 1e30;
constexpr int kMaxRealPrecision = 30;

// Widths beyond this are cut so the width arithmetic cannot overflow.
constexpr int kMaxFormatNumber = 1000000000;

const char kSignedDigits[] = "0123456789abcdef";
const char kUnsignedDigits[] = "0123456789abcdef";

bool PointsInto(const char* p, const char* block, int size) {
  auto address = reinterpret_cast<uintptr_t>(p);
  auto start = reinterpret_cast<uintptr_t>(block);
  return address >= start && address < start + static_cast<uintptr_t>(size);
}

// How an argument is fetched from the variable list. Each kind reads with
// va_arg of its own C type, so pointers keep all 64 bits.
enum class FetchKind : uint8_t { Integer, Real, Text, String };

struct ArgumentSlot {
  FetchKind kind;
  union {
    unsigned integer;  // int, unsigned and promoted characters alike
    double real;
    const char* text;
    const ByteString* string;
  };
};

enum class Conversion : uint8_t { Signed, Unsigned, Real, Char, Text, String, Padding };

struct TypeName {
  const char* name;
  Conversion conversion;
  int radix;     // integers
  bool trimmed;  // reals
};

// Table order matters: the first name that matches is taken, so no name may
// begin with an earlier one.
const TypeName kTypeNames[22] = {
    {"d", Conversion::Signed, 10, false},     {"x", Conversion::Signed, 16, false},
    {"o", Conversion::Signed, 8, false},      {"b", Conversion::Signed, 2, false},
    {"ud", Conversion::Unsigned, 10, false},  {"ux", Conversion::Unsigned, 16, false},
    {"uo", Conversion::Unsigned, 8, false},   {"ub", Conversion::Unsigned, 2, false},
    {"ld", Conversion::Signed, 10, false},    {"lx", Conversion::Signed, 16, false},
    {"lo", Conversion::Signed, 8, false},     {"lb", Conversion::Signed, 2, false},
    {"uld", Conversion::Unsigned, 10, false}, {"ulx", Conversion::Unsigned, 16, false},
    {"ulo", Conversion::Unsigned, 8, false},  {"ulb", Conversion::Unsigned, 2, false},
    {"f", Conversion::Real, 0, false},        {"g", Conversion::Real, 0, true},
    {"c", Conversion::Char, 0, false},        {"s", Conversion::Text, 0, false},
    {"t", Conversion::String, 0, false},      {"w", Conversion::Padding, 0, false},
};

FetchKind FetchKindOf(Conversion conversion) {
  switch (conversion) {
    case Conversion::Real:
      return FetchKind::Real;
    case Conversion::Text:
      return FetchKind::Text;
    case Conversion::String:
      return FetchKind::String;
    default:
      return FetchKind::Integer;
  }
}

// Frees the argument slots however the formatted append ends.
struct SlotArray {
  ArgumentSlot* slots = nullptr;
  int capacity = 0;
  int count = 0;
  ~SlotArray() { MemFree(slots); }

  void Add(const ArgumentSlot& slot) {
    if (count == capacity) {
      int grown = capacity ? capacity * 2 : 8;
      slots = static_cast<ArgumentSlot*>(MemReallocArray(slots, grown, sizeof(ArgumentSlot)));
      capacity = grown;
    }
    slots[count++] = slot;
  }
};

// Writes into field from its end; returns the start of the text.
const char* FormatUnsignedInt(unsigned magnitude, int radix, bool zeroPad, int width,
                              bool negative, const char* digits, char* field, int* length) {
  int pos = kFieldSize;
  const int firstFree = negative ? 1 : 0;  // the sign's place stays free
  if (magnitude == 0) {
    field[--pos] = '0';
  } else {
    while (magnitude != 0 && pos > firstFree) {
      field[--pos] = digits[magnitude % static_cast<unsigned>(radix)];
      magnitude /= static_cast<unsigned>(radix);
    }
  }
  if (zeroPad) {
    while (kFieldSize - pos + firstFree < width && pos > firstFree) field[--pos] = '0';
  }
  if (negative) field[--pos] = '-';
  *length = kFieldSize - pos;
  return field + pos;
}

const char* FormatSignedInt(int value, int radix, bool zeroPad, int width, char* field,
                            int* length) {
  bool negative = value < 0;
  // Negating in unsigned arithmetic keeps INT_MIN defined: 2147483648.
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  return FormatUnsignedInt(magnitude, radix, zeroPad, width, negative, kSignedDigits, field,
                           length);
}

// One decimal digit of x (a whole number held in a double); x becomes the rest.
int NextDigit(double* x) {
  double q = std::floor((*x + 0.5) * 0.1);
  double digit = std::floor(*x - 10.0 * q + 0.5);
  *x = q;
  // Rounding of very large values can step outside 0..9.
  if (!(digit >= 0.0)) return 0;
  if (digit > 9.0) return 9;
  return static_cast<int>(digit);
}

const char* FormatReal(double value, int precision, bool trim, char* field, int* length) {
  // Infinity and NaN would write nonsense into generated content; write 0.
  if (!std::isfinite(value)) value = 0.0;
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  if (magnitude > kMaxRealMagnitude) magnitude = kMaxRealMagnitude;
  if (precision > kMaxRealPrecision) precision = kMaxRealPrecision;
  if (precision < 0) precision = 0;

  double x = std::floor(magnitude * std::pow(10.0, precision) + 0.5);
  int pos = kFieldSize;
  bool wroteFraction = false;
  for (int i = 0; i < precision; ++i) {
    int digit = NextDigit(&x);
    if (trim && digit == 0 && !wroteFraction) continue;
    if (pos <= 1) break;
    field[--pos] = static_cast<char>('0' + digit);
    wroteFraction = true;
  }
  if ((wroteFraction || !trim) && pos > 1) field[--pos] = '.';
  do {
    if (pos <= 1) break;
    field[--pos] = static_cast<char>('0' + NextDigit(&x));
  } while (x != 0.0);
  if (negative) field[--pos] = '-';
  *length = kFieldSize - pos;
  return field + pos;
}

int TextLength(const char* text) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(kMaxLength)) throw std::bad_alloc();
  return static_cast<int>(n);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits, saturating instead of overflowing.
int ReadNumber(const char** p) {
  int64_t value = 0;
  while (IsDigit(**p)) {
    value = value * 10 + (**p - '0');
    if (value > kMaxFormatNumber) value = kMaxFormatNumber;
    ++*p;
  }
  return static_cast<int>(value);
}

}  // namespace

int ByteString::SizeClass(int64_t length) {
  if (length > kMaxLength) throw std::bad_alloc();
  if (length < 0) length = 0;
  int64_t d = 8;
  while (d < length && d < kMegabyte) d *= 2;
  return static_cast<int>((length + d) / d * d);
}

ByteString::ByteString() : length_(0), capacity_(SizeClass(0)), buffer_(new char[capacity_]) {
  buffer_[0] = '\0';
}

ByteString::ByteString(const char* text) : ByteString(text, TextLength(text)) {}

ByteString::ByteString(const char* bytes, int length)
    : length_(length < 0 ? 0 : length), capacity_(SizeClass(length_)),
      buffer_(new char[capacity_]) {
  assert(length >= 0);
  if (length_ > 0) std::memcpy(buffer_, bytes, static_cast<size_t>(length_));
  buffer_[length_] = '\0';
}

ByteString::ByteString(const ByteString& other, int start, int length)
    : ByteString(other.buffer_ + start, length) {
  assert(start >= 0 && length >= 0 && start <= other.length_ && length <= other.length_ - start);
}

ByteString::ByteString(const ByteString& other) : ByteString(other.buffer_, other.length_) {}

ByteString& ByteString::operator=(const ByteString& other) {
  if (this == &other) return *this;
  char* copy = new char[SizeClass(other.length_)];
  std::memcpy(copy, other.buffer_, static_cast<size_t>(other.length_) + 1);
  delete[] buffer_;
  buffer_ = copy;
  length_ = other.length_;
  capacity_ = SizeClass(length_);
  return *this;
}

ByteString::~ByteString() { delete[] buffer_; }

void ByteString::GrowTo(int64_t newLength) {
  int newClass = SizeClass(newLength);
  // The buffer is never smaller than the class of the current length, so an
  // equal class means the bytes fit where they are.
  if (newClass == SizeClass(length_)) return;
  char* grown = new char[newClass];
  std::memcpy(grown, buffer_, static_cast<size_t>(length_) + 1);
  delete[] buffer_;
  buffer_ = grown;
  capacity_ = newClass;
}

ByteString* ByteString::MakeEmpty() {
  length_ = 0;
  buffer_[0] = '\0';
  return this;
}

ByteString* ByteString::AppendChar(char byte) {
  GrowTo(static_cast<int64_t>(length_) + 1);
  buffer_[length_++] = byte;
  buffer_[length_] = '\0';
  return this;
}

ByteString* ByteString::AppendString(const ByteString& other) {
  return AppendBytes(other.buffer_, other.length_);
}

ByteString* ByteString::AppendText(const char* text) {
  return AppendBytes(text, TextLength(text));
}

ByteString* ByteString::AppendBytes(const char* bytes, int length) {
  assert(length >= 0);
  if (length <= 0) return this;
  // The source may be this string's own buffer, which growing frees: keep its
  // offset and copy from wherever the bytes are after the growth.
  bool own = PointsInto(bytes, buffer_, capacity_);
  ptrdiff_t offset = own ? bytes - buffer_ : 0;
  GrowTo(static_cast<int64_t>(length_) + length);
  const char* source = own ? buffer_ + offset : bytes;
  std::memmove(buffer_ + length_, source, static_cast<size_t>(length));
  length_ += length;
  buffer_[length_] = '\0';
  return this;
}

ByteString* ByteString::AppendFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormattedList(format, args);
  va_end(args);
  return this;
}

ByteString* ByteString::AppendFormattedList(const char* format, va_list args) {
  SlotArray arguments;
  const char* p = format;
  while (*p) {
    if (*p != '{' && *p != '}') {
      const char* run = p;
      while (*p && *p != '{' && *p != '}') ++p;
      AppendBytes(run, static_cast<int>(p - run));
      continue;
    }
    if (*p == '}') {
      AppendChar('}');
      p += (p[1] == '}') ? 2 : 1;
      continue;
    }
    if (p[1] == '{') {
      AppendChar('{');
      p += 2;
      continue;
    }
    ++p;
    if (!IsDigit(*p)) break;
    int index = ReadNumber(&p);
    if (*p != ':') break;
    ++p;
    bool leftFlag = false;
    if (*p == '-') {
      leftFlag = true;
      ++p;
    }
    bool zeroPad = (*p == '0');
    int width = ReadNumber(&p);
    int precision = 0;
    if (*p == '.') {
      ++p;
      precision = ReadNumber(&p);
    }
    const TypeName* type = nullptr;
    for (const TypeName& candidate : kTypeNames) {
      size_t n = std::strlen(candidate.name);
      if (std::strncmp(p, candidate.name, n) == 0) {
        type = &candidate;
        p += n;
        break;
      }
    }
    if (!type || *p != '}') break;
    ++p;

    FetchKind kind = FetchKindOf(type->conversion);
    if (index > arguments.count) break;
    if (index == arguments.count) {
      ArgumentSlot slot;
      slot.kind = kind;
      switch (kind) {
        case FetchKind::Integer:
          slot.integer = type->conversion == Conversion::Unsigned
                             ? va_arg(args, unsigned)
                             : static_cast<unsigned>(va_arg(args, int));
          break;
        case FetchKind::Real:
          slot.real = va_arg(args, double);
          break;
        case FetchKind::Text:
          slot.text = va_arg(args, const char*);
          break;
        case FetchKind::String:
          slot.string = va_arg(args, const ByteString*);
          break;
      }
      arguments.Add(slot);
    }
    const ArgumentSlot& slot = arguments.slots[index];
    // Reusing an argument as another kind (an int read as a pointer) would
    // be a bad format; it ends the output like any malformed placeholder.
    if (slot.kind != kind) break;

    char field[kFieldSize];
    const char* text = field;
    int textLength = 0;
    bool textKind = false;
    switch (type->conversion) {
      case Conversion::Signed:
        text = FormatSignedInt(static_cast<int>(slot.integer), type->radix, zeroPad, width, field,
                               &textLength);
        break;
      case Conversion::Unsigned:
        text = FormatUnsignedInt(slot.integer, type->radix, zeroPad, width, false,
                                 kUnsignedDigits, field, &textLength);
        break;
      case Conversion::Real:
        text = FormatReal(slot.real, precision, type->trimmed, field, &textLength);
        break;
      case Conversion::Char:
        field[0] = static_cast<char>(slot.integer & 0xFF);
        textLength = 1;
        textKind = true;
        break;
      case Conversion::Text:
        text = slot.text ? slot.text : "";
        textLength = static_cast<int>(std::strlen(text));
        textKind = true;
        break;
      case Conversion::String:
        text = slot.string ? slot.string->Data() : "";
        textLength = slot.string ? slot.string->Length() : 0;
        textKind = true;
        break;
      case Conversion::Padding:
        width = static_cast<int>(slot.integer);
        break;
    }
    int spaces = width > textLength ? width - textLength : 0;
    bool spacesFirst = textKind ? leftFlag : !leftFlag;
    if (spacesFirst) {
      for (int i = 0; i < spaces; ++i) AppendChar(' ');
    }
    AppendBytes(text, textLength);
    if (!spacesFirst) {
      for (int i = 0; i < spaces; ++i) AppendChar(' ');
    }
  }
  return this;
}

ByteString* ByteString::InsertChar(int index, char byte) {
  assert(index >= 0 && index <= length_);
  GrowTo(static_cast<int64_t>(length_) + 1);
  std::memmove(buffer_ + index + 1, buffer_ + index, static_cast<size_t>(length_ - index) + 1);
  buffer_[index] = byte;
  ++length_;
  return this;
}

ByteString* ByteString::EraseRange(int index, int count) {
  assert(index >= 0 && index <= length_);
  if (count <= 0) return this;
  if (count > length_ - index) count = length_ - index;
  std::memmove(buffer_ + index, buffer_ + index + count,
               static_cast<size_t>(length_ - index - count) + 1);
  length_ -= count;
  return this;
}

ByteString* ByteString::ToUpper() {
  // The program never calls setlocale, so this is the "C" locale's a to z.
  for (int i = 0; i < length_; ++i) {
    buffer_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer_[i])));
  }
  return this;
}

ByteString* ByteString::ToLower() {
  for (int i = 0; i < length_; ++i) {
    buffer_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer_[i])));
  }
  return this;
}

int ByteString::CompareTo(const ByteString& other) const {
  int n = length_ < other.length_ ? length_ : other.length_;
  for (int i = 0; i < n; ++i) {
    int a = static_cast<signed char>(buffer_[i]);
    int b = static_cast<signed char>(other.buffer_[i]);
    if (a != b) return a - b;
  }
  return length_ - other.length_;
}

int ByteString::CompareToText(const char* text) const {
  for (int i = 0; i < length_; ++i) {
    if (text[i] == '\0') return 1;
    int a = static_cast<signed char>(buffer_[i]);
    int b = static_cast<signed char>(text[i]);
    if (a != b) return a - b;
  }
  return text[length_] != '\0' ? -1 : 0;
}

}  // namespace morvenda::document
