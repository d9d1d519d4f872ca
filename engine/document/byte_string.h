// The engine's string: any bytes (zeros included) with a zero kept after the
// last one, a buffer that grows in size classes, and a formatted append with
// numbered placeholders.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace morvenda::document {

// Lengths are signed 32-bit. A string that would pass INT_MAX - 1 MiB bytes
// throws std::bad_alloc instead of wrapping its size arithmetic.
class ByteString {
 public:
  ByteString();
  explicit ByteString(const char* text);
  ByteString(const char* bytes, int length);
  ByteString(const unsigned char* bytes, int length)
      : ByteString(reinterpret_cast<const char*>(bytes), length) {}
  // Copies length bytes of other from start; the range must lie inside other.
  ByteString(const ByteString& other, int start, int length);
  ByteString(const ByteString& other);
  ByteString& operator=(const ByteString& other);
  ~ByteString();

  int Length() const { return length_; }
  // The bytes, followed by a zero at index Length().
  const char* Data() const { return buffer_; }
  char* Data() { return buffer_; }
  char At(int index) const { return buffer_[index]; }
  char operator[](int index) const { return buffer_[index]; }
  // Bytes allocated for the buffer (test seam; never below Length() + 1).
  int Capacity() const { return capacity_; }

  // Keeps the buffer.
  ByteString* MakeEmpty();
  ByteString* AppendChar(char byte);
  // other may be this string itself.
  ByteString* AppendString(const ByteString& other);
  ByteString* AppendText(const char* text);
  ByteString* AppendBytes(const char* bytes, int length);
  ByteString* AppendBytes(const unsigned char* bytes, int length) {
    return AppendBytes(reinterpret_cast<const char*>(bytes), length);
  }

  // Placeholders: {index:[-][0][width][.precision]type}. Types: d x o b
  // (signed int), ud ux uo ub (unsigned), ld lx lo lb and uld ulx ulo ulb
  // (second names of the same), f (real, fixed), g (real, trailing zeros
  // trimmed), c (character), s (const char* text), t (const ByteString*),
  // w (int: that many spaces). {{ and }} give one brace. A malformed
  // placeholder ends the output quietly.
  ByteString* AppendFormatted(const char* format, ...);
  ByteString* AppendFormattedList(const char* format, va_list args);

  // index from 0 to Length().
  ByteString* InsertChar(int index, char byte);
  // index from 0 to Length(); a count reaching past the end is cut; keeps the buffer.
  ByteString* EraseRange(int index, int count);
  // ASCII letters only (the "C" locale).
  ByteString* ToUpper();
  ByteString* ToLower();

  // Bytes compare as signed 8-bit values; only the sign of the result counts.
  int CompareTo(const ByteString& other) const;
  // 1 when the text ends inside this string, -1 when it is longer.
  int CompareToText(const char* text) const;

  // Buffer size for a length: powers of two of at least 8 below 1 MiB, then
  // the next multiple of 1 MiB. Throws std::bad_alloc past the length limit.
  static int SizeClass(int64_t length);

 private:
  // Makes room for newLength bytes and the zero; may move the buffer.
  void GrowTo(int64_t newLength);

  int length_;
  int capacity_;
  char* buffer_;
};

}  // namespace morvenda::document
