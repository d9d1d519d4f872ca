/*
 * Parses small pieces of PDF text with ObjectParser and compares both the resulting value and the
 * token at which the parser then stands, so a value that is right but leaves the parser in the
 * wrong place still fails. ParserOver sets up a parser on bytes in memory, by default with no xref
 * table, while the tests that need a table build a file and load objects by number. Text and
 * ReadAll turn values and stream data into strings to compare, and ErrorReportObserver counts the
 * problems reported on the way.
 */
#include "engine/document/object_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/ciphers.h"
#include "engine/document/error_report.h"
#include "engine/document/file_source.h"
#include "engine/document/memory_source.h"
#include "engine/document/tokenizer.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::document {
namespace {

// A parser over bytes held by the caller, with no table.
std::unique_ptr<ObjectParser> ParserOver(const std::string& bytes, bool allowStreams,
                                         XrefTable* xref = nullptr) {
  // The source goes to the tokenizer and the tokenizer to the parser, and the tests delete
  // neither. The bytes stay with the caller and must outlive the parser.
  auto* source = new MemorySource(bytes.data(), 0, bytes.size(), nullptr);
  return std::make_unique<ObjectParser>(xref, new Tokenizer(xref, source), allowStreams);
}

// The value in object syntax, compact: what the tests compare against.
std::string Text(const PdfValue& value) {
  char number[64];
  switch (value.Kind()) {
    case ValueKind::Boolean:
      return value.GetBool() ? "true" : "false";
    case ValueKind::Integer:
      std::snprintf(number, sizeof(number), "%d", value.GetInt());
      return number;
    case ValueKind::Real:
      // %g drops trailing zeros, so a Real of 2.0 would print like the Integer 2; expected texts
      // can tell the two apart only through values such as 2.5.
      std::snprintf(number, sizeof(number), "%g", value.GetReal());
      return number;
    case ValueKind::String:
      // Takes the length from the string, so zero bytes survive. Parentheses inside are not
      // escaped.
      return "(" + std::string(value.GetString()->Data(), value.GetString()->Length()) + ")";
    case ValueKind::Name:
      return std::string("/") + value.GetName();
    case ValueKind::Null:
      return "null";
    case ValueKind::Reference:
      std::snprintf(number, sizeof(number), "%d %d R", value.GetRefNumber(),
                    value.GetRefGeneration());
      return number;
    case ValueKind::Command:
      // The backquote sets a command such as obj apart from names and strings.
      return std::string("`") + value.GetCommand();
    case ValueKind::Array: {
      std::string text = "[";
      for (int i = 0; i < value.GetArray()->Length(); ++i) {
        PdfValue element;
        // Raw access leaves an indirect element as its reference, so [4 5 R] prints as written and
        // no table is needed.
        value.GetArray()->RawValueAt(i, &element);
        text += (i ? " " : "") + Text(element);
      }
      return text + "]";
    }
    case ValueKind::Dictionary: {
      std::string text = "<<";
      // Walks the entries by index rather than by key, so a repeated key shows up twice.
      for (int i = 0; i < value.GetDict()->Count(); ++i) {
        PdfValue entry;
        value.GetDict()->RawValueAt(i, &entry);
        text += std::string("/") + value.GetDict()->KeyAt(i) + " " + Text(entry) +
                (i + 1 < value.GetDict()->Count() ? " " : "");
      }
      return text + ">>";
    }
    case ValueKind::Stream:
      return "stream";
    case ValueKind::Error:
      return "ERR";
    case ValueKind::EndOfData:
      return "EOD";
    default:
      return "?";
  }
}

// Every byte a stream value decodes to.
std::string ReadAll(const PdfValue& stream) {
  std::string bytes;
  ByteStream* s = stream.GetStream();
  // Rewinding first makes the result independent of earlier reads of the same stream.
  s->Rewind();
  for (int c = s->ReadByte(); c >= 0; c = s->ReadByte()) bytes += static_cast<char>(c);
  s->StopReading();
  return bytes;
}

// One row of the table test. The parser always stands on the token after the object it returned,
// which is what following checks.
struct ParseCase {
  const char* label;
  std::string input;
  std::string object;     // the first object, in Text form
  std::string following;  // Text of the current token after it
  int reports;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.label; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheObject) {
  const ParseCase& c = GetParam();
  ErrorReportObserver reports;
  auto parser = ParserOver(c.input, true);
  PdfValue object;
  parser->ParseObject(&object);
  EXPECT_EQ(Text(object), c.object);
  EXPECT_EQ(Text(parser->CurrentToken()), c.following);
  EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
}

// A reference takes two tokens of lookahead: in "1 0 obj" the third token is not R, so the object
// is 1 and 0 stays current. A value in a key's place is skipped with one report. A bad value ends
// the dictionary and drops its key, so "/B )" leaves just /A, with /C as the current token. At the
// end of the data each open array adds its own report, hence 2 for "[1 [2".
INSTANTIATE_TEST_SUITE_P(
    ObjectParser, ParseTable,
    ::testing::Values(
        ParseCase{"Reference", "1 0 R x", "1 0 R", "`x", 0},
        ParseCase{"ObjectHeaderStays", "1 0 obj", "1", "0", 0},
        ParseCase{"LoneR", "1 R", "1", "`R", 0},
        ParseCase{"NegativeReferenceNumbers", "-1 -2 R", "-1 -2 R", "EOD", 0},
        ParseCase{"NestedArrays", "[1 [2.5 [/N (s)]] [] true null] 9",
                  "[1 [2.5 [/N (s)]] [] true null]", "9", 0},
        ParseCase{"DictionaryWithEverything", "<< /K [4 5 R] /D << /E (x) /F 3 0 R >> /G /H >> end",
                  "<</K [4 5 R] /D <</E (x) /F 3 0 R>> /G /H>>", "`end", 0},
        ParseCase{"DuplicateKeysKept", "<</A 1 /A 2>>", "<</A 1 /A 2>>", "EOD", 0},
        ParseCase{"NonNameKeySkipped", "<< /A 1 2 /B 3 >>", "<</A 1 /B 3>>", "EOD", 1},
        ParseCase{"DictionaryAtEnd", "<< /A 1", "<</A 1>>", "EOD", 1},
        ParseCase{"KeyBeforeErrorDropped", "<< /A 1 /B ) /C 2 >>", "<</A 1>>", "/C", 2},
        ParseCase{"ArrayAtEnd", "[1 [2", "[1 [2]]", "EOD", 2},
        ParseCase{"StrayClosers", "] >>", "`]", "`>>", 0},
        ParseCase{"EmptyInput", "  % only a comment", "EOD", "EOD", 0}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

// The line end after the stream keyword, here two bytes, is not part of the data. The parser also
// consumes endstream, so endobj is the current token.
TEST(ObjectParser, StreamWithDirectLength) {
  const std::string file = "<< /Length 5 >>\r\nstream\r\nhello\r\nendstream\nendobj";
  ErrorReportObserver reports;
  auto parser = ParserOver(file, true);
  PdfValue object;
  parser->ParseObject(&object);
  ASSERT_TRUE(object.IsStream());
  EXPECT_TRUE(parser->CurrentToken().IsCommand("endobj"));
  EXPECT_EQ(ReadAll(object), "hello");
  // The stream keeps its dictionary.
  PdfValue length;
  object.GetStream()->FetchDict()->ValueFor("Length", &length);
  EXPECT_EQ(Text(length), "5");
  EXPECT_EQ(reports.Count(), 0);
}

// The document reads through a FileSource: the stream's slice and the seek
// past its data use absolute file offsets, here away from the file's start.
TEST(ObjectParser, StreamFromAFileSlice) {
  const std::string bytes = "junk 1 0 obj <</Length 5>>\nstream\nhello\nendstream endobj 2";
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The slice starts after "junk ". The data lies at offset 34 of the file but 29 of the slice, so
  // mixing up the two would read the wrong bytes.
  auto* source = new FileSource(file, 5, false, 0, nullptr);
  auto parser = std::make_unique<ObjectParser>(nullptr, new Tokenizer(nullptr, source), true);
  PdfValue object;
  // The first three calls give 1, 0 and the obj command; the fourth gives the stream.
  for (int i = 0; i < 4; ++i) parser->ParseObject(&object);
  ASSERT_TRUE(object.IsStream());
  EXPECT_EQ(ReadAll(object), "hello");
  EXPECT_TRUE(parser->CurrentToken().IsCommand("endobj"));
  EXPECT_EQ(Text(parser->NextToken()), "2");
  // The stream and the parser both read through the file, so they go before it is closed.
  object.Release();
  parser.reset();
  std::fclose(file);
}

TEST(ObjectParser, StreamDecodesThroughItsFilters) {
  // The 7 bytes of data include the space and the closing bracket. The space is ignored and the
  // odd last digit is filled up with a zero: 68, 69, 70 give "hip".
  const std::string file = "<< /Length 7 /Filter /AHx >>\nstream\n6869 7>\nendstream";
  auto parser = ParserOver(file, true);
  PdfValue object;
  parser->ParseObject(&object);
  ASSERT_TRUE(object.IsStream());
  EXPECT_EQ(ReadAll(object), "hip");
}

TEST(ObjectParser, MissingEndstreamLengthensTheStreamBy5000) {
  const std::string data(100, 'd');
  std::string junk;
  // 6000 bytes of junk, more than the 5000 added, so the stream ends at that limit and not at the
  // end of the input: 100 + 5000 bytes.
  for (int i = 0; i < 3000; ++i) junk += "j ";
  const std::string file = "<</Length 100>>\nstream\n" + data + junk;
  ErrorReportObserver reports;
  auto parser = ParserOver(file, true);
  PdfValue object;
  parser->ParseObject(&object);
  ASSERT_TRUE(object.IsStream());
  EXPECT_EQ(ReadAll(object), data + junk.substr(0, 5000));
  EXPECT_EQ(reports.Count(), 1);
}

TEST(ObjectParser, StreamWithoutUsableLengthIsError) {
  // A real number is refused even when it is whole, and 7 0 R cannot be looked up because this
  // parser has no table.
  for (const char* length : {"-5", "(5)", "2.0", "7 0 R"}) {
    const std::string file = std::string("<</Length ") + length + ">>\nstream\nabcde\nendstream";
    ErrorReportObserver reports;
    auto parser = ParserOver(file, true);
    PdfValue object;
    parser->ParseObject(&object);
    EXPECT_TRUE(object.IsError()) << length;
    EXPECT_EQ(reports.Count(), 1) << length;
  }
}

// With a table to search the file, a stream without a usable Length runs up
// to the next endstream keyword (the end-of-line before it not included);
// it is reported once and the file reads on.
TEST(ObjectParser, StreamWithoutUsableLengthRunsToEndstream) {
  // The filter row shows that data found by searching is still decoded. In "endstrendstream" the
  // search has to recover from a partial match and keep the first six letters as data. Line ends
  // inside the data stay, as in "hel\nlo".
  struct Case {
    const char* body;
    const char* data;
  } cases[] = {
      {"<< >>\nstream\nhello\nendstream", "hello"},
      {"<< /Length /Five >>\nstream\r\nhel\nlo\r\nendstream", "hel\nlo"},
      {"<< /Length -5 /Filter /ASCIIHexDecode >>\nstream\n68 65 6C 6C 6F>\nendstream", "hello"},
      {"<< /Length 2.5 >>\nstream\nendstrendstream", "endstr"},
      {"<< >>\nstream\nendstream", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    testing::TestPdf pdf = testing::PagesOnly("", "0");
    pdf.objects[3] = c.body;
    // A second stream behind the first, loaded afterwards to show that the search left the table
    // usable.
    pdf.objects[4] = "<< >>\nstream\nsecond\nendstream";
    const std::string file = pdf.Build();
    MemorySource source(file.data(), 0, file.size(), nullptr);
    XrefTable table(&source);
    ASSERT_TRUE(table.IsOk());
    ErrorReportObserver reports;
    PdfValue first, second;
    table.LoadObject(3, 0, &first);
    ASSERT_TRUE(first.IsStream());
    EXPECT_EQ(ReadAll(first), c.data);
    // Counted after the data was read, so loading and reading together give a single report.
    EXPECT_EQ(reports.Count(), 1) << reports.LastMessage();
    table.LoadObject(4, 0, &second);
    ASSERT_TRUE(second.IsStream());
    EXPECT_EQ(ReadAll(second), "second");
  }
}

// The search for endstream reads the file in blocks: a keyword is found
// wherever it lies, also across the end of one block (somewhere in the range
// of data sizes below, whatever the file's first bytes).
TEST(ObjectParser, StreamWithoutLengthFindsEndstreamAfterLongData) {
  // Each step moves the keyword by one byte, so a block edge within the range cuts it at each of
  // its letters in turn.
  for (size_t size = 16100; size <= 16400; ++size) {
    const std::string data(size, 'x');
    testing::TestPdf pdf = testing::PagesOnly("", "0");
    pdf.objects[3] = "<< >>\nstream\n" + data + "\nendstream";
    const std::string file = pdf.Build();
    MemorySource source(file.data(), 0, file.size(), nullptr);
    XrefTable table(&source);
    ASSERT_TRUE(table.IsOk());
    ErrorReportObserver reports;
    PdfValue stream;
    table.LoadObject(3, 0, &stream);
    ASSERT_TRUE(stream.IsStream()) << size;
    // Compared as a bool, so a failure prints the size and not two strings of 16 KB.
    EXPECT_TRUE(ReadAll(stream) == data) << size;
  }
}

// An array or dictionary of the file structure whose closing bracket is
// missing ends at the keyword that begins the next part of the file, which
// is left for the caller.
TEST(ObjectParser, UnclosedObjectsEndAtTheNextObject) {
  // In the second row 7 has already been taken as the value of /B, and the 0 after it is passed
  // over as no key, so the parser stops at obj rather than at the object's number. In the third
  // row trailer stands where a value belongs, so /A is dropped with it.
  struct Case {
    const char* input;
    const char* object;
    const char* following;
  } cases[] = {
      {"<< /A [1 2 endobj 3", "<</A [1 2]>>", "`endobj"},
      {"<< /A 1 /B 7 0 obj << /C 2 >>", "<</A 1 /B 7>>", "`obj"},
      {"<< /A trailer << /Root 1 0 R >>", "<<>>", "`trailer"},
      {"[1 [2 << /D startxref 99", "[1 [2 <<>>]]", "`startxref"},
      {"<< /E 5 xref 0 1", "<</E 5>>", "`xref"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // A named string, because the parser reads from it on the lines below; a temporary made from
    // c.input would be gone once ParserOver returned.
    const std::string input = c.input;
    auto parser = ParserOver(input, true);
    // Has to be set before parsing; the other tests here run without it.
    parser->StopAtObjectBoundaries();
    PdfValue object;
    parser->ParseObject(&object);
    EXPECT_EQ(Text(object), c.object);
    EXPECT_EQ(Text(parser->CurrentToken()), c.following);
  }
}

// With allowStreams false the dictionary is returned as it is, and the stream keyword stays behind
// as an ordinary command.
TEST(ObjectParser, ContentModeMakesNoStream) {
  const std::string file = "<</Length 5>> stream\nhello\nendstream";
  auto parser = ParserOver(file, false);
  PdfValue object;
  parser->ParseObject(&object);
  EXPECT_EQ(Text(object), "<</Length 5>>");
  EXPECT_TRUE(parser->CurrentToken().IsCommand("stream"));
}

// A stream whose Length is an indirect object, loaded through the table.
TEST(ObjectParser, StreamWithIndirectLength) {
  std::string file = "%PDF-1.4\n";
  std::string offsets[4];
  auto object = [&](int number, const std::string& body) {
    char entry[32];
    // An xref entry has a fixed width of 20 bytes, line end included. The offset is taken before
    // the body is appended, so it points at the object's number.
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", file.size());
    offsets[number] = entry;
    file += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<</Type /Catalog /Content 2 0 R>>");
  // The length is in object 3, further on in the file, so the parser must fetch it from there and
  // still find the data here.
  object(2, "<</Length 3 0 R>>\nstream\nsecret data\nendstream");
  object(3, "11");
  size_t xrefAt = file.size();
  file += "xref\n0 4\n0000000000 65535 f \n" + offsets[1] + offsets[2] + offsets[3];
  file += "trailer\n<</Size 4 /Root 1 0 R>>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";

  MemorySource source(file.data(), 0, file.size(), nullptr);
  XrefTable table(&source);
  ASSERT_TRUE(table.IsOk());
  PdfValue stream;
  table.LoadObject(2, 0, &stream);
  ASSERT_TRUE(stream.IsStream());
  EXPECT_EQ(ReadAll(stream), "secret data");
}

// Strings and streams of an encrypted object come out decrypted with the
// object's key (file key + object number + generation).
TEST(ObjectParser, DecryptsStringsAndStreamsWithTheObjectKey) {
  const uint8_t fileKey[5] = {1, 2, 3, 4, 5};
  const int number = 7, generation = 0;
  // The object key's input is the 5 bytes of the file key, then the number in three bytes and the
  // generation in two, low byte first.
  uint8_t keyInput[10] = {1, 2, 3, 4, 5, number, 0, 0, generation, 0};
  uint8_t objectKey[16];
  Md5Digest(keyInput, sizeof(keyInput), objectKey);
  auto encrypt = [&](std::string text) {
    // The RC4 key is the first 5 + 5 = 10 bytes of the digest. RC4 is its own inverse, so the same
    // call encrypts here and would decrypt.
    Rc4Crypt(objectKey, 10, reinterpret_cast<uint8_t*>(text.data()), text.size());
    return text;
  };
  const std::string plainString = "a (secret)";
  const std::string plainStream = "stream data";
  // Written in hex because the encrypted bytes could hold parentheses or backslashes, which a
  // literal string would have to escape.
  std::string hexString = "<";
  for (unsigned char c : encrypt(plainString)) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02x", c);
    hexString += pair;
  }
  hexString += ">";
  const std::string cipherStream = encrypt(plainStream);
  const std::string file = "<</S " + hexString + " /Length " + std::to_string(cipherStream.size()) +
                           ">>\nstream\n" + cipherStream + "\nendstream";

  auto parser = ParserOver(file, true);
  PdfValue object;
  parser->ParseObject(&object, fileKey, CipherKind::Rc4, 5, number, generation);
  ASSERT_TRUE(object.IsStream());
  EXPECT_EQ(ReadAll(object), plainStream);
  PdfValue s;
  object.GetStream()->FetchDict()->ValueFor("S", &s);
  ASSERT_TRUE(s.IsString());
  EXPECT_EQ(std::string(s.GetString()->Data(), s.GetString()->Length()), plainString);
}

// Content with an inline image: after ID the tokenizer stands at the first
// data byte, and parsing resumes wherever the image reader stopped.
TEST(ObjectParser, InlineImageDataIsLeftForTheReader) {
  // The length is given explicitly, since the zero byte would otherwise end the text at once.
  const std::string content = "BI /W 2 ID " + std::string("\x00\xff", 2) + " EI Q";
  auto parser = ParserOver(content, false);
  PdfValue object;
  std::string seen;
  // After ID the parser must not read a token ahead, or it would consume image bytes; the two
  // reads below find both of them still there.
  for (int i = 0; i < 4; ++i) seen += Text(*parser->ParseObject(&object)) + " ";
  EXPECT_EQ(seen, "`BI /W 2 `ID ");
  ByteStream* data = parser->GetTokenizer()->CurrentStream();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->ReadByte(), 0x00);
  EXPECT_EQ(data->ReadByte(), 0xff);
  EXPECT_EQ(Text(*parser->ParseObject(&object)), "`EI");
  EXPECT_EQ(Text(*parser->ParseObject(&object)), "`Q");
}

std::string Nested(int levels, const char* open, const char* inner, const char* close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// The innermost array sits exactly at kMaxNesting and is still built, without a report. The input
// holds no spaces before " 7", so cutting off those two characters gives the expected text.
TEST(ObjectParser, NestingUpToTheLimitIsBuilt) {
  const std::string text = Nested(ObjectParser::kMaxNesting, "[", "1", "]") + " 7";
  ErrorReportObserver reports;
  auto parser = ParserOver(text, true);
  PdfValue object;
  parser->ParseObject(&object);
  EXPECT_EQ(Text(object), text.substr(0, text.size() - 2));
  EXPECT_EQ(reports.Count(), 0);
}

// One level deeper than the limit becomes Error; the tokens after the
// refused run still line up.
TEST(ObjectParser, NestingPastTheLimitIsError) {
  // With kMaxNesting - 1 arrays around it, the outer dictionary is the last level allowed. The
  // inner one is a level too deep and becomes a single Error together with its [1].
  const std::string inner = Nested(2, "<</K ", "[1]", ">>");
  const std::string text = Nested(ObjectParser::kMaxNesting - 1, "[", inner.c_str(), "]") + " 7";
  ErrorReportObserver reports;
  auto parser = ParserOver(text, true);
  PdfValue object;
  parser->ParseObject(&object);
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_EQ(Text(object), Nested(ObjectParser::kMaxNesting - 1, "[", "<</K ERR>>", "]"));
  EXPECT_EQ(Text(parser->CurrentToken()), "7");
}

TEST(ObjectParser, HundredThousandOpenBracketsDoNotOverflow) {
  for (const char* open : {"[", "<</A "}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    ErrorReportObserver reports;
    auto parser = ParserOver(text, true);
    PdfValue object;
    parser->ParseObject(&object);
    // A lower bound, because the levels left open at the end of the data may add reports of their
    // own.
    EXPECT_GE(reports.Count(), 1) << open;
    EXPECT_TRUE(parser->CurrentToken().IsEndOfData()) << open;
    // The innermost built level holds the Error of the refused run.
    const PdfValue* level = &object;
    // Two slots used in turn: level points into one while the next value is written to the other,
    // so the container being read is not overwritten. A loop also avoids the recursion that Text
    // would need.
    PdfValue inner[2];
    int depth = 0;
    while (level->IsArray() || level->IsDict()) {
      PdfValue& next = inner[depth % 2];
      if (level->IsArray()) {
        level->GetArray()->RawValueAt(0, &next);
      } else {
        level->GetDict()->RawValueAt(0, &next);
      }
      level = &next;
      ++depth;
    }
    EXPECT_EQ(depth, ObjectParser::kMaxNesting) << open;
    EXPECT_TRUE(level->IsError()) << open;
  }
}

}  // namespace
}  // namespace morvenda::document
