/*
 * Checks the tokenizer by turning each token into a short text and comparing lists of those texts.
 * A table of cases pairs input bytes with the expected texts and the number of error reports,
 * since damaged input is reported and reading goes on. Further tests read several streams as one
 * content array, skip lines, and compare a source that offers runs of bytes with one that gives
 * single bytes. Streams made with new are not deleted here; the tokenizer or array they are handed
 * to takes them over.
 */
#include "engine/document/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/embedded_source.h"
#include "engine/document/error_report.h"
#include "engine/document/file_source.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"

namespace morvenda::document {
namespace {

// One token as a short text: kind letter, colon, payload (strings in hex so
// that binary bytes stay readable in a failure message).
std::string Describe(const PdfValue& token) {
  char number[64];
  switch (token.Kind()) {
    case ValueKind::Boolean:
      return token.GetBool() ? "B:true" : "B:false";
    case ValueKind::Integer:
      std::snprintf(number, sizeof(number), "I:%d", token.GetInt());
      return number;
    case ValueKind::Real:
      // Fifteen digits round away a last-bit error, so that 0.30000000000000004 would still print
      // as 0.3.
      std::snprintf(number, sizeof(number), "R:%.15g", token.GetReal());
      return number;
    case ValueKind::String: {
      std::string text = "S:";
      const ByteString* s = token.GetString();
      for (int i = 0; i < s->Length(); ++i) {
        // Without the cast a byte such as 0xff could be sign-extended and print as ffffffff.
        std::snprintf(number, sizeof(number), "%02x", static_cast<unsigned char>(s->At(i)));
        text += number;
      }
      return text;
    }
    case ValueKind::Name:
      return std::string("N:") + token.GetName();
    case ValueKind::Null:
      return "null";
    case ValueKind::Command:
      return std::string("C:") + token.GetCommand();
    case ValueKind::Error:
      return "ERR";
    case ValueKind::EndOfData:
      return "EOD";
    default:
      return std::string("?") + token.KindName();
  }
}

// Gives the form Describe uses for a String, so Hex("A") is S:41 and cases can be written with
// plain characters.
std::string Hex(const std::string& bytes) {
  std::string text = "S:";
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof(pair), "%02x", c);
    text += pair;
  }
  return text;
}

// All tokens up to and excluding the end of data.
std::vector<std::string> TokensOf(Tokenizer& tokenizer) {
  std::vector<std::string> tokens;
  PdfValue token;
  // The bound lets a tokenizer that never reaches its end fail the comparison instead of hanging
  // the test.
  for (int guard = 0; guard < 10000; ++guard) {
    tokenizer.NextToken(&token);
    if (token.IsEndOfData()) break;
    tokens.push_back(Describe(token));
  }
  return tokens;
}

// The source reads bytes in place, so they have to outlive the tokenizer; the returned texts are
// copies of their own.
std::vector<std::string> TokensOf(const std::string& bytes) {
  Tokenizer tokenizer(nullptr, new MemorySource(bytes.data(), 0, bytes.size(), nullptr));
  return TokensOf(tokenizer);
}

struct TokenCase {
  const char* label;
  // A std::string, because a case may hold a zero byte, at which a C string would end.
  std::string input;
  std::vector<std::string> tokens;
  // Reports expected while reading. Damage does not stop the tokenizer: 1.2-5 gives one report and
  // still reads as 1.25.
  int reports;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.label; }

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, GivesTheTokens) {
  const TokenCase& c = GetParam();
  ErrorReportObserver reports;
  EXPECT_EQ(TokensOf(c.input), c.tokens);
  EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
}

// A name holds at most 127 bytes. Of these 200, 127 are kept, the next one is dropped with a
// report, and the other 72 are read as a command.
const std::string kLongName = "/" + std::string(200, 'x');

// Some values worked through: \777 is 511, which modulo 256 is 0xff; \0053 takes three octal
// digits and leaves the 3 as a character. A missing second hex digit counts as 0, so <41 4> ends
// in 0x40, and #4 before a space gives 0x40 too but uses up the space. A second point starts a new
// number, so 1.2.3 is 1.2 and 0.3. Integers wrap in 32 bits: 4294967297 is 2^32 + 1 and reads as
// 1.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, TokenTable,
    ::testing::Values(
        TokenCase{"NestedParens", "(a(b)c)", {Hex("a(b)c")}, 0},
        TokenCase{"EscapedParenContinues", "(a\\) b)", {Hex("a) b")}, 0},
        TokenCase{"OctalEscape", "(\\101)", {Hex("A")}, 0},
        TokenCase{"OctalStopsAtThree", "(\\0053)", {Hex(std::string("\x05") + "3")}, 0},
        TokenCase{"OctalWrapsModulo256", "(\\777)", {Hex("\xff")}, 0},
        TokenCase{"LetterEscapesAndContinuation",
                  "(\\n\\t\\b\\f\\r\\\\\\q\\\r\nz\\\nw)",
                  {Hex("\n\t\b\f\r\\qzw")},
                  0},
        TokenCase{"UnterminatedString", "(abc\\", {Hex("abc")}, 1},
        TokenCase{"HexStringOddDigit", "<41 4>", {Hex("A\x40")}, 0},
        TokenCase{"HexStringBadDigit", "<4G>", {Hex("\x40")}, 1},
        TokenCase{"HexStringAtEnd", "<616", {Hex("a\x60")}, 1},
        TokenCase{"NameEscape", "/A#42", {"N:AB"}, 0},
        TokenCase{"NameBadEscapeEatsSpace", "/A#4 /B", {"N:A\x40", "N:B"}, 1},
        TokenCase{"NamePlainHash", "/a#zb", {"N:a#zb"}, 0},
        TokenCase{"EmptyNames", "/ /[/", {"N:", "N:", "C:[", "N:"}, 0},
        TokenCase{"LongNameSplits",
                  kLongName,
                  {"N:" + std::string(127, 'x'), "C:" + std::string(72, 'x')},
                  1},
        TokenCase{
            "Reals", "-.5 3. 1.2.3 . -", {"R:-0.5", "R:3", "R:1.2", "R:0.3", "R:0", "I:0"}, 0},
        TokenCase{"MinusInFraction", "1.2-5", {"R:1.25"}, 1},
        TokenCase{"Integers", "0 -17 007 2147483647", {"I:0", "I:-17", "I:7", "I:2147483647"}, 0},
        TokenCase{"IntegerWraps",
                  "2147483648 4294967297 -2147483649",
                  {"I:-2147483648", "I:1", "I:2147483647"},
                  0},
        TokenCase{"RealWithLongIntegerPart", "12345678901.5", {"R:12345678901.5"}, 0},
        TokenCase{"PlusAndTruexAreCommands",
                  "+5 truex true false null nullx",
                  {"C:+5", "C:truex", "B:true", "B:false", "null", "C:nullx"},
                  0},
        TokenCase{"Delimiters", "[]<<>>{", {"C:[", "C:]", "C:<<", "C:>>", "ERR"}, 1},
        TokenCase{"StrayClosers", ") } > x", {"ERR", "ERR", "ERR", "C:x"}, 3},
        TokenCase{"CommentsAndWhiteSpace",
                  std::string("%c1\r1%c2\n\t\f\0 2 %tail", 20),
                  {"I:1", "I:2"},
                  0},
        TokenCase{"KeywordEndsAtDelimiter",
                  "obj<</R 0 R>>endobj",
                  {"C:obj", "C:<<", "N:R", "I:0", "C:R", "C:>>", "C:endobj"},
                  0}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return info.param.label; });

// 127 kept + 1 dropped + 2 left over = 130, and the drop is the one report.
TEST(Tokenizer, LongKeywordDropsOneByteAndKeepsTheRest) {
  ErrorReportObserver reports;
  EXPECT_EQ(TokensOf(std::string(130, 'k')),
            (std::vector<std::string>{"C:" + std::string(127, 'k'), "C:kk"}));
  EXPECT_EQ(reports.Count(), 1);
}

TEST(Tokenizer, LongStringIsKeptWhole) {
  std::string body(1000, 'q');
  EXPECT_EQ(TokensOf("(" + body + ")"), std::vector<std::string>{Hex(body)});
}

// Two content streams read as one: a string runs across the boundary, a
// keyword or number collected by peeking ends at it.
TEST(Tokenizer, ContentArrayReadsStreamsBackToBack) {
  const std::string first = "(ab";
  const std::string second = "cd) q";
  const std::string third = "12";
  const std::string fourth = "3 Q";
  PdfValue content;
  content.SetNewArray(nullptr);
  for (const std::string* part : {&first, &second, &third, &fourth}) {
    PdfValue stream;
    stream.SetStream(new MemorySource(part->data(), 0, part->size(), nullptr));
    content.GetArray()->PushValue(&stream);
  }
  Tokenizer tokenizer(nullptr, content);
  // 12 and 3 stay two numbers instead of joining to 123; only the open string carries over.
  EXPECT_EQ(TokensOf(tokenizer),
            (std::vector<std::string>{Hex("abcd"), "C:q", "I:12", "I:3", "C:Q"}));
}

TEST(Tokenizer, ContentArrayPassesOverNonStreams) {
  const std::string data = "q Q";
  PdfValue content;
  content.SetNewArray(nullptr);
  PdfValue element;
  element.SetInt(5);
  // PushValue takes the payload and leaves element None, so the same variable can be filled again.
  content.GetArray()->PushValue(&element);
  element.SetStream(new MemorySource(data.data(), 0, data.size(), nullptr));
  content.GetArray()->PushValue(&element);
  element.SetName("NotAStream");
  content.GetArray()->PushValue(&element);

  ErrorReportObserver reports;
  Tokenizer tokenizer(nullptr, content);
  EXPECT_EQ(TokensOf(tokenizer), (std::vector<std::string>{"C:q", "C:Q"}));
  EXPECT_EQ(reports.Count(), 2);
  // Past the last element no stream is current, and the position is -1, not the end of the last
  // stream.
  EXPECT_EQ(tokenizer.CurrentStream(), nullptr);
  EXPECT_EQ(tokenizer.Position(), -1);
}

TEST(Tokenizer, EmptyArrayAndNonStreamValueGiveEndOfData) {
  PdfValue empty;
  empty.SetNewArray(nullptr);
  Tokenizer fromEmpty(nullptr, empty);
  PdfValue token;
  EXPECT_TRUE(fromEmpty.NextToken(&token)->IsEndOfData());
  EXPECT_EQ(fromEmpty.ReadChar(), -1);

  ErrorReportObserver reports;
  PdfValue number;
  number.SetInt(3);
  Tokenizer fromNumber(nullptr, number);
  EXPECT_TRUE(fromNumber.NextToken(&token)->IsEndOfData());
  EXPECT_EQ(reports.Count(), 1);
}

TEST(Tokenizer, SkipLineTakesEachLineEnd) {
  // CR LF is one line end, a lone CR or LF is one too, and the last line
  // runs to the end of the data.
  const std::string data = "a\r\nb\rc\nd rest";
  Tokenizer tokenizer(nullptr, new MemorySource(data.data(), 0, data.size(), nullptr));
  std::string firsts;
  // Were CR LF taken as two line ends, the LF would come back as the first byte after a, and
  // firsts would be wrong.
  for (int c = tokenizer.ReadChar(); c >= 0; c = tokenizer.ReadChar()) {
    firsts += static_cast<char>(c);
    tokenizer.SkipLine();
  }
  EXPECT_EQ(firsts, "abcd");
}

TEST(Tokenizer, WhiteSpaceClass) {
  std::string white;
  // -1 and 256 lie outside the byte range; -1 is the end of the data, and a loop skipping white
  // space would never stop if it counted as such.
  for (int c = -1; c <= 256; ++c) {
    if (Tokenizer::IsWhiteSpaceByte(c)) white += std::to_string(c) + " ";
  }
  EXPECT_EQ(white, "0 9 10 12 13 32 ");
}

// A file source offers its bytes in runs (windows of 512 bytes and more), an
// embedded source over memory one at a time. Tokens that straddle the
// windows, and the stream's own position after each token (which a caller
// reading the stream itself sees), are the same both ways.
TEST(Tokenizer, RunsAndSingleBytesGiveTheSameTokensAndPositions) {
  std::string content;
  for (int i = 0; i < 300; ++i) {
    content += std::to_string(i * 37 - 500) + " /Name" + std::to_string(i) + " (str\\ing " +
               std::to_string(i) + ") <4a6b> % note\n" + (i % 7 == 0 ? "[1.5 -.25] " : "Tj ");
  }
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
  // C asks for a flush or a reposition between writing a stream and reading it.
  std::fflush(file);

  std::vector<std::string> tokens[2];
  std::vector<int64_t> positions[2];
  for (int runs : {0, 1}) {
    // The embedded source leaves its stream to its owner, here the test.
    MemorySource memory(content.data(), 0, content.size(), nullptr);
    ByteStream* stream =
        runs ? static_cast<ByteStream*>(new FileSource(file, 0, false, 0, nullptr))
             : new EmbeddedSource(&memory, nullptr, false, 0);
    const uint8_t* offered = nullptr;
    stream->Rewind();
    // Makes sure that the two sources really take the two paths; otherwise the comparison below
    // would prove nothing.
    EXPECT_EQ(stream->PeekRun(&offered) > 0, runs == 1);
    Tokenizer tokenizer(nullptr, stream);
    PdfValue token;
    for (int i = 0; i < 100000; ++i) {
      tokenizer.NextToken(&token);
      if (token.IsEndOfData()) break;
      tokens[runs].push_back(Describe(token));
      // The tokenizer may not leave the stream ahead at the end of a run: its position has to be
      // just where single reads would leave it.
      positions[runs].push_back(tokenizer.CurrentStream()->Tell());
      // Every fiftieth token the caller takes a byte itself.
      if (i % 50 == 0) positions[runs].push_back(tokenizer.CurrentStream()->ReadByte());
    }
  }
  // The 300 rounds write 4 tokens each, 43 of them add 4 for an array and 257 add Tj: 1629 in all,
  // before the bytes the caller takes are counted out.
  EXPECT_GT(tokens[1].size(), 1500u);
  EXPECT_EQ(tokens[0], tokens[1]);
  EXPECT_EQ(positions[0], positions[1]);
  std::fclose(file);
}

// The count of bytes read on the thread takes in every byte that tokens are
// read from, whether the stream offers them in runs (a file) or one at a time.
TEST(Tokenizer, CountsEveryByteItReadsInRunsOrOneAtATime) {
  const std::string content = "1 0 obj << /A [1 2 (x\\)y)] /B <4a> >> endobj % note\n7";
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
  std::fflush(file);
  for (int runs : {0, 1}) {
    SCOPED_TRACE(runs ? "runs" : "single bytes");
    MemorySource memory(content.data(), 0, content.size(), nullptr);
    ByteStream* stream = runs ? static_cast<ByteStream*>(new FileSource(file, 0, false, 0, nullptr))
                              : new EmbeddedSource(&memory, nullptr, false, 0);
    Tokenizer tokenizer(nullptr, stream);
    // The count runs on for the whole thread, so earlier tests may be in it and only the
    // difference means something.
    const int64_t before = Tokenizer::BytesReadOnThisThread();
    EXPECT_EQ(TokensOf(tokenizer).size(), 15u);
    // Blanks, the comment and the byte that ends a token count as well, each once.
    EXPECT_EQ(Tokenizer::BytesReadOnThisThread() - before, static_cast<int64_t>(content.size()));
  }
  std::fclose(file);
}

TEST(Tokenizer, ReportsCarryTheStreamPosition) {
  const std::string data = "abc )";
  Tokenizer tokenizer(nullptr, new MemorySource(data.data(), 0, data.size(), nullptr));
  ErrorReportObserver reports;
  PdfValue token;
  tokenizer.NextToken(&token);
  tokenizer.NextToken(&token);
  EXPECT_TRUE(token.IsError());
  // The ) is at offset 4; the report gives 5, the position after it was read.
  EXPECT_EQ(reports.LastPosition(), 5);
}

}  // namespace
}  // namespace morvenda::document
