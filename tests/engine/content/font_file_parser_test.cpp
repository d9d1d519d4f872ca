/*
 * Checks the big-endian readers and range test of FontFileParser on a five-byte array, then its
 * whole-file reader on real paths. The readers share one success flag, which has to survive the
 * valid reads and be false after the failing ones. The file reader hands back a buffer that the
 * caller frees, or null together with a length of 0.
 */
#include "engine/content/font_file_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/document/memory.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

// The base class is abstract in use; a bare subclass reaches its readers.
class BareParser : public FontFileParser {
 public:
  BareParser(const uint8_t* bytes, int length) : FontFileParser(bytes, length, false) {}
};

TEST(FontFileParserTest, ReadersAreBigEndianAndStopAtTheEnd) {
  const uint8_t bytes[] = {0x12, 0x34, 0xFF, 0xFE, 0x80};
  BareParser parser(bytes, sizeof(bytes));
  bool ok = true;
  EXPECT_EQ(parser.ReadByte(0, &ok), 0x12);
  EXPECT_EQ(parser.ReadUInt16(0, &ok), 0x1234);
  EXPECT_EQ(parser.ReadInt16(2, &ok), -2);
  EXPECT_EQ(parser.ReadUInt32(1, &ok), 0x34FFFE80u);
  EXPECT_EQ(parser.ReadUIntN(2, 3, &ok), 0xFFFE80u);
  // A width of 0 reads nothing, yet counts as a success: it gives 0 and leaves the flag true.
  EXPECT_EQ(parser.ReadUIntN(4, 0, &ok), 0u);
  EXPECT_TRUE(ok);
  struct Miss {
    const char* label;
    uint32_t value;
  };
  // A failed read must return 0 as well as clear the flag. The last row would overflow a signed
  // 64-bit sum if four were added to its position.
  const Miss misses[] = {
      {"byte at length", static_cast<uint32_t>(parser.ReadByte(5, &ok))},
      {"byte before start", static_cast<uint32_t>(parser.ReadByte(-1, &ok))},
      {"16 bits over the end", static_cast<uint32_t>(parser.ReadUInt16(4, &ok))},
      {"32 bits over the end", parser.ReadUInt32(2, &ok)},
      {"5-byte read", parser.ReadUIntN(0, 5, &ok)},
      {"huge position", parser.ReadUInt32(INT64_MAX - 1, &ok)},
  };
  for (const Miss& miss : misses) {
    EXPECT_EQ(miss.value, 0u) << miss.label;
  }
  EXPECT_FALSE(ok);
  EXPECT_TRUE(parser.CheckRange(0, 5));
  // An empty range may begin exactly at the length, although no byte can be read there.
  EXPECT_TRUE(parser.CheckRange(5, 0));
  EXPECT_FALSE(parser.CheckRange(1, 5));
  EXPECT_FALSE(parser.CheckRange(-1, 1));
  EXPECT_FALSE(parser.CheckRange(4, INT64_MAX));
}

TEST(FontFileParserTest, ReadWholeFileTakesRegularFilesOnly) {
  std::string fixture = testing::FixturePath("fonts/nimbus_sans_subset.cff");
  int length = 0;
  uint8_t* bytes = FontFileParser::ReadWholeFile(fixture.c_str(), &length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), testing::ReadWholeFile(fixture));
  document::MemFree(bytes);

  // mkdtemp writes the final name over the X's, so this must be a writable array; afterwards it
  // holds the directory's path.
  char fifo[] = "/tmp/font_file_parser_test_XXXXXX";
  ASSERT_NE(mkdtemp(fifo), nullptr);
  std::string pipe = std::string(fifo) + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a FIFO would block for ever; it must be refused before that.
  for (const char* path :
       {pipe.c_str(), static_cast<const char*>(fifo), "/dev/null", "/no/such/file"}) {
    EXPECT_EQ(FontFileParser::ReadWholeFile(path, &length), nullptr) << path;
    // On the first pass length still holds the fixture's size, so the 0 shows that a refusal
    // resets it.
    EXPECT_EQ(length, 0);
  }
  unlink(pipe.c_str());
  rmdir(fifo);
}

}  // namespace
}  // namespace morvenda::content
