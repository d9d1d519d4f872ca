/*
 * Checks ByteString, a growable byte buffer that counts its length apart from the terminating
 * zero, so zero bytes may sit inside the content. The tests go from the size classes that fix the
 * capacity, through growth, copying and editing, to comparison and formatted append with numbered
 * placeholders. Contents are read back by pointer and length, because a C-string copy would stop
 * at the first zero byte.
 */
#include "engine/document/byte_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace morvenda::document {
namespace {

std::string Bytes(const ByteString& s) { return std::string(s.Data(), s.Length()); }

TEST(ByteStringTest, SizeClasses) {
  struct Row {
    int length;
    int capacity;
  };
  // A class has to hold the length plus one terminating byte, so 7 bytes fit class 8 while 8 bytes
  // move to 16. Classes double up to 1048576 and then grow in steps of 1048576, so 2097152 bytes
  // get 3145728, not 4194304.
  const Row rows[] = {{0, 8},          {7, 8},          {8, 16},          {15, 16},
                      {16, 32},        {31, 32},        {100, 128},       {1000, 1024},
                      {1048575, 1048576}, {1048576, 2097152}, {2097151, 2097152},
                      {2097152, 3145728}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    EXPECT_EQ(ByteString::SizeClass(row.length), row.capacity);
    std::string bytes(static_cast<size_t>(row.length), 'q');
    ByteString s(bytes.data(), row.length);
    EXPECT_EQ(s.Capacity(), row.capacity);
    EXPECT_EQ(s.Data()[row.length], '\0');
  }
}

TEST(ByteStringTest, SizesNearTwoGigabytesThrowInsteadOfWrapping) {
  // The limit is 2146435071: with its terminator it fills 2047 steps of 1048576, or 2146435072
  // bytes. One byte more would need 2147483648, which is past INT_MAX.
  const int64_t limit = INT_MAX - 1048576;
  EXPECT_EQ(ByteString::SizeClass(limit), 2146435072);
  EXPECT_THROW(ByteString::SizeClass(limit + 1), std::bad_alloc);
  EXPECT_THROW(ByteString::SizeClass(INT_MAX), std::bad_alloc);
  // Narrowed to 32 bits this length would become 0 and pass as the smallest class, so the check
  // must see the 64-bit value.
  EXPECT_THROW(ByteString::SizeClass(int64_t{1} << 32), std::bad_alloc);
}

TEST(ByteStringTest, GrowthKeepsTheBufferWithinAClass) {
  ByteString s("abcdef");
  EXPECT_EQ(s.Capacity(), 8);
  // Seven characters and the terminator fill the 8 bytes exactly; the eighth character needs a
  // ninth byte and so class 16.
  s.AppendChar('g');
  EXPECT_EQ(s.Capacity(), 8);
  s.AppendChar('h');
  EXPECT_EQ(s.Capacity(), 16);
  EXPECT_EQ(Bytes(s), "abcdefgh");

  ByteString hundred(std::string(100, 'z').c_str());
  const char* buffer = hundred.Data();
  // Emptying resets the length but keeps the 128-byte buffer, so the append below writes to the
  // same address.
  hundred.MakeEmpty();
  EXPECT_EQ(hundred.Length(), 0);
  EXPECT_EQ(hundred.Data()[0], '\0');
  EXPECT_EQ(hundred.Capacity(), 128);
  hundred.AppendText("12345");
  EXPECT_EQ(hundred.Data(), buffer);
  EXPECT_EQ(Bytes(hundred), "12345");
}

TEST(ByteStringTest, ConstructorsAndCopies) {
  const char raw[] = {'a', '\0', 'b'};
  ByteString withZero(raw, 3);
  EXPECT_EQ(Bytes(withZero), std::string("a\0b", 3));
  ByteString copy(withZero);
  EXPECT_EQ(Bytes(copy), Bytes(withZero));
  EXPECT_NE(copy.Data(), withZero.Data());
  // Takes 5 bytes from offset 6. The capacity follows the part's own length, class 8, although the
  // 11-byte source needs class 16.
  ByteString part(ByteString("hello world"), 6, 5);
  EXPECT_EQ(Bytes(part), "world");
  EXPECT_EQ(part.Capacity(), 8);
  ByteString assigned;
  assigned = part;
  EXPECT_EQ(Bytes(assigned), "world");
  ByteString empty;
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.Capacity(), 8);
  EXPECT_STREQ(empty.Data(), "");
}

TEST(ByteStringTest, AppendingFromItselfAcrossAGrowth) {
  ByteString s("abcdefg");  // 7 bytes: the next append leaves the 8-byte class
  // Source and destination are one object: 7 + 7 bytes need class 16, so the buffer is replaced
  // while it is still the source. The old bytes must stay readable until they are copied.
  s.AppendString(s);
  EXPECT_EQ(Bytes(s), "abcdefgabcdefg");

  ByteString t("abcdefg");
  t.AppendText(t.Data() + 4);
  EXPECT_EQ(Bytes(t), "abcdefgefg");

  ByteString u("0123456789abcde");  // 15 bytes, class 16
  u.AppendBytes(u.Data() + 1, 3);
  EXPECT_EQ(Bytes(u), "0123456789abcde123");
}

TEST(ByteStringTest, Edits) {
  ByteString s("hello");
  int capacity = s.Capacity();
  s.EraseRange(2, 100);
  EXPECT_EQ(Bytes(s), "he");
  EXPECT_EQ(s.Capacity(), capacity);
  s.EraseRange(1, 0)->EraseRange(1, -3);
  EXPECT_EQ(Bytes(s), "he");
  // Each insert works on the result of the one before: "he" becomes "he!", then "<he!", then
  // "<h-e!". A position equal to the length appends.
  s.InsertChar(s.Length(), '!')->InsertChar(0, '<')->InsertChar(2, '-');
  EXPECT_EQ(Bytes(s), "<h-e!");
  s.EraseRange(1, 2);
  EXPECT_EQ(Bytes(s), "<e!");
  EXPECT_EQ(s.Data()[3], '\0');

  ByteString insertGrow("1234567");
  insertGrow.InsertChar(3, 'x');
  EXPECT_EQ(Bytes(insertGrow), "123x4567");
  EXPECT_EQ(insertGrow.Capacity(), 16);
}

TEST(ByteStringTest, CaseChangesTouchOnlyAsciiLetters) {
  // 0xE9 is a letter in Latin-1 but must pass unchanged, and the zero byte must not stop the
  // conversion before 'q'.
  const char raw[] = "aZ\xe9\x00q1";
  ByteString s(raw, 6);
  s.ToUpper();
  EXPECT_EQ(Bytes(s), std::string("AZ\xe9\x00Q1", 6));
  s.ToLower();
  EXPECT_EQ(Bytes(s), std::string("az\xe9\x00q1", 6));
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ByteStringTest, Comparisons) {
  struct Row {
    std::string a, b;
    int sign;
  };
  // Bytes compare as signed values: 0x80 counts as -128 and sorts before 'a' (97), 0xFF counts as
  // -1 and sorts before 1. When one string is the start of the other, the shorter is the smaller.
  const Row compareRows[] = {
      {"ab", "abc", -1}, {"abc", "ab", 1},   {"abc", "abc", 0}, {"b", "a", 1},
      {"\x80", "a", -1}, {"\xff", "\x01", -1}, {"", "", 0},     {"", "a", -1},
  };
  for (const Row& row : compareRows) {
    SCOPED_TRACE(row.a + " vs " + row.b);
    ByteString a(row.a.data(), static_cast<int>(row.a.size()));
    ByteString b(row.b.data(), static_cast<int>(row.b.size()));
    EXPECT_EQ(Sign(a.CompareTo(b)), row.sign);
  }
  EXPECT_EQ(ByteString("ab").CompareTo(ByteString("abc")), -1);

  struct TextRow {
    std::string s;
    const char* text;
    int result;
  };
  // These results are compared exactly. 'a', zero, 'b' against "a" gives 1, because the text ends
  // while the string still has two counted bytes.
  const TextRow textRows[] = {
      {"abc", "ab", 1},
      {"ab", "abc", -1},
      {"abc", "abc", 0},
      {std::string("a\0b", 3), "a", 1},
      {"", "", 0},
  };
  for (const TextRow& row : textRows) {
    SCOPED_TRACE(row.text);
    ByteString s(row.s.data(), static_cast<int>(row.s.size()));
    EXPECT_EQ(s.CompareToText(row.text), row.result);
  }
  EXPECT_LT(ByteString("\x80").CompareToText("a"), 0);
}

// One row of the formatted append: the format, how it is called, the result.
struct FormatRow {
  const char* format;
  std::function<void(ByteString*, const char*)> append;
  std::string expected;
};

// Arguments are taken by value, so string literals decay to const char* and the lambda keeps
// copies. A pointer is copied as a pointer, so its target must live until the row has run.
template <typename... Args>
std::function<void(ByteString*, const char*)> With(Args... args) {
  return [=](ByteString* s, const char* format) { s->AppendFormatted(format, args...); };
}

TEST(ByteStringTest, FormattedAppend) {
  static const ByteString kWithZero(std::string("t\0z", 3).data(), 3);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Numbers are right-aligned and '-' moves them left; for texts and characters it is the reverse.
  // A zero flag wins over '-'. Signed values print as sign and magnitude, so INT_MIN in hex is
  // -80000000. The f form keeps its point ("3."), g drops trailing zeros. A malformed placeholder
  // ends the output but keeps what came before: "x{0d}y" gives "x". The same happens when an
  // argument is first used out of order or reused as another kind.
  const FormatRow rows[] = {
      // Integers, widths and flags.
      {"{0:5d}", With(42), "   42"},
      {"{0:-5d}", With(42), "42   "},
      {"{0:05d}", With(42), "00042"},
      {"{0:-05d}", With(42), "00042"},
      {"{0:04d}", With(-5), "-005"},
      {"{0:1d}", With(12345), "12345"},
      {"{0:b}", With(-1), "-1"},
      {"{0:b}", With(5), "101"},
      {"{0:o}", With(8), "10"},
      {"{0:x}", With(255), "ff"},
      {"{0:d}", With(0), "0"},
      {"{0:d}", With(INT_MIN), "-2147483648"},
      {"{0:x}", With(INT_MIN), "-80000000"},
      {"{0:b}", With(INT_MIN), "-1" + std::string(31, '0')},
      {"{0:ld}{0:lx}{0:lo}{0:lb}", With(9), "99111001"},
      {"{0:ub}", With(0xFFFFFFFFu), std::string(32, '1')},
      {"{0:ud}", With(4294967295u), "4294967295"},
      {"{0:ux}", With(0xDEADBEEFu), "deadbeef"},
      {"{0:08ux}", With(255u), "000000ff"},
      {"{0:uo}", With(8u), "10"},
      {"{0:uld}{0:ulx}{0:ulo}{0:ulb}", With(10u), "10a121010"},
      // Zeros stop when the 65-byte field is full; spaces make up the rest.
      {"{0:070d}", With(-1), "     -" + std::string(63, '0') + "1"},
      // Padding kind.
      {"[{0:w}]", With(3), "[   ]"},
      {"[{0:-w}]", With(3), "[   ]"},
      {"[{0:w}]", With(-2), "[]"},
      // Texts, characters and strings.
      {"{0:6s}", With("abc"), "abc   "},
      {"{0:-6s}", With("abc"), "   abc"},
      {"{0:2s}", With("abc"), "abc"},
      {"{0:c}{1:3c}|", With('A', 'b'), "Ab  |"},
      {"{0:-3c}", With(0x141), "  A"},
      {"<{0:t}>", With(&kWithZero), std::string("<t\0z>", 5)},
      {"<{0:5t}>", With(&kWithZero), std::string("<t\0z  >", 7)},
      {"<{0:s}>", With(static_cast<const char*>(nullptr)), "<>"},
      // Reals.
      {"{0:.2f}", With(2.5), "2.50"},
      {"{0:.2g}", With(2.5), "2.5"},
      {"{0:.2g}", With(3.0), "3"},
      {"{0:f}", With(3.0), "3."},
      {"{0:g}", With(3.0), "3"},
      {"{0:.2f}", With(0.125), "0.13"},
      {"{0:.2f}", With(-0.001), "-0.00"},
      {"{0:.2g}", With(-0.001), "-0"},
      {"{0:.3g}", With(10.5), "10.5"},
      {"{0:.2g}", With(100.0), "100"},
      {"{0:6.1f}", With(1.25), "   1.3"},
      {"{0:-6.1f}", With(-1.25), "-1.3  "},
      {"{0:.2f}", With(inf), "0.00"},
      {"{0:.2f}", With(-inf), "0.00"},
      {"{0:.2g}", With(nan), "0"},
      // Braces and malformed placeholders.
      {"{{", With(), "{"},
      {"}}", With(), "}"},
      {"a}b", With(), "a}b"},
      {"{{0:d}}", With(), "{0:d}"},
      {"x{1:d}y{0:d}", With(1, 2), "x"},
      {"x{0d}y", With(1), "x"},
      {"x{a}y", With(1), "x"},
      {"x{0:q}y", With(1), "x"},
      {"x{0:dd}y", With(1), "x"},
      {"x{0:d", With(1), "x"},
      {"x{", With(), "x"},
      {"x{4294967296:d}", With(1), "x"},
      // Reuse, order and many arguments.
      {"{0:d}-{0:x}-{0:c}", With(65), "65-41-A"},
      {"{0:d}{0:s}", With(5), "5"},
      {"{0:s}{0:f}", With("p"), "p"},
      {"{0:d} {1:s} {2:t} {3:.1f} {1:s}", With(7, "txt", &kWithZero, 2.25),
       std::string("7 txt t\0z 2.3 txt", 17)},
      {"{0:d}{1:d}{2:d}{3:d}{4:d}{5:d}{6:d}{7:d}{8:d}{9:d}{10:.1f}{11:s}{9:d}",
       With(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5, "!"), "01234567890.5!9"},
  };
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.format);
    ByteString s("=");
    row.append(&s, row.format);
    EXPECT_EQ(Bytes(s), "=" + row.expected);
    EXPECT_EQ(s.Data()[s.Length()], '\0');
  }
}

// Past 1e30 the magnitude is clamped, so every digit still fits and nothing
// leading is lost; the low digits are whatever double arithmetic gives.
TEST(ByteStringTest, HugeRealsAreClampedNotCut) {
  // 1e30 has 31 digits before the point, and .0f still writes the point, so 32 characters remain
  // once the sign is removed. The first non-digit must then stand at index 31.
  for (double value : {1e30, 1e300, -1e300, 1.7e308}) {
    SCOPED_TRACE(value);
    ByteString s;
    s.AppendFormatted("{0:.0f}", value);
    std::string text = Bytes(s);
    if (value < 0) text.erase(0, 1);
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.front(), '1');
    EXPECT_EQ(text.back(), '.');
    EXPECT_EQ(text.find_first_not_of("0123456789", 0), 31u);
    EXPECT_EQ(s.Data()[0] == '-', value < 0);
  }
}

TEST(ByteStringTest, HugePrecisionStaysInsideTheField) {
  ByteString s;
  // The requested precision does not even fit 32 bits, so it has to be limited before it can size
  // anything. Of the text itself, just the leading "1." is compared.
  s.AppendFormatted("{0:.999999999999f}", 1.5);
  EXPECT_EQ(s.Length(), 32);  // "1." and 30 digits
  EXPECT_EQ(std::string(s.Data(), 2), "1.");
}

}  // namespace
}  // namespace morvenda::document
