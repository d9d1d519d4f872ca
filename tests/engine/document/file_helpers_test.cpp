/*
 * Checks the path helpers, the line reader and the temporary file creator by running them against
 * the real file system and environment. Path and line cases sit in tables whose rows hold an input
 * and the exact bytes expected back. The temporary file tests share a fixture that points TMPDIR
 * at a fresh folder and fixes the clock, so that the names to be tried can be worked out
 * beforehand. Strings handed back by pointer are deleted by the test that asked for them.
 */
#include "engine/document/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "tests/support/scoped_env.h"

namespace morvenda::document {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// Takes the stored length rather than stopping at a NUL, so a stray zero byte inside the result
// makes a comparison fail.
std::string Bytes(const ByteString& s) { return std::string(s.Data(), s.Length()); }

TEST(FileHelpersTest, DirectoryOfPath) {
  struct Row {
    const char* path;
    const char* directory;
  };
  // The separator is dropped with the file name, so "/y" leaves an empty string and not "/". A
  // drive's colon stays: "C:b.pdf" gives "C:". Where both kinds of slash occur the cut is at the
  // forward one, so "C:/a\\b.pdf" gives "C:" although a backslash follows later.
  const Row rows[] = {
      {"C:\\a\\b.pdf", "C:\\a"}, {"/x/y", "/x"},     {"/y", ""},      {"b.pdf", ""},
      {"C:b.pdf", "C:"},         {"C:/a\\b.pdf", "C:"}, {"C:\\file", "C:"}, {"", ""},
      {"/usr/lib/", "/usr/lib"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    ByteString* directory = DirectoryOfPath(row.path);
    EXPECT_EQ(Bytes(*directory), row.directory);
    delete directory;
  }
}

TEST(FileHelpersTest, CombinePathResolvesInPlace) {
  ByteString directory("/tmp/a/../b");
  // The argument itself is rewritten and its address returned. The ".." cancels "a" before the
  // name is appended: "/tmp/a/../b" with "f.txt" becomes "/tmp/b/f.txt".
  EXPECT_EQ(CombinePath(&directory, "f.txt"), &directory);
  EXPECT_EQ(Bytes(directory), "/tmp/b/f.txt");

  struct Row {
    std::string directory;
    std::string name;
    std::string expected;
  };
  // A relative directory is resolved against the working directory, so the expected text has to be
  // built at run time.
  const std::string cwd = fs::current_path().string();
  const std::string deep = "/" + std::string(300, 'd');
  const Row rows[] = {
      {"/tmp/", "x", "/tmp/x"},
      {"/a/./b", "../c", "/a/c"},
      {"rel", "f", cwd + "/rel/f"},
      {"/no/such/dir", "file", "/no/such/dir/file"},
      {deep, "font.pfb", deep + "/font.pfb"},  // longer than 256 bytes, not cut
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.directory);
    ByteString dir(row.directory.c_str());
    CombinePath(&dir, row.name.c_str());
    EXPECT_EQ(Bytes(dir), row.expected);
  }
}

TEST(FileHelpersTest, FindUserDirectory) {
  {
    // The inner block ends this override before the next one for HOME begins.
    ScopedEnv home("HOME", "/home/someone");
    ByteString* directory = FindUserDirectory();
    EXPECT_EQ(Bytes(*directory), "/home/someone");
    delete directory;
  }
  ScopedEnv home("HOME", nullptr);
  ByteString* directory = FindUserDirectory();
  EXPECT_GT(directory->Length(), 0);  // the password database, or "."
  delete directory;
}

// Reads every line of content with a buffer of size bytes.
std::vector<std::string> ReadLines(const std::string& content, int size) {
  std::FILE* file = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), file);
  std::rewind(file);
  std::vector<std::string> lines;
  // The 'X' filling makes a terminator written too late show up as extra characters in the
  // collected line.
  std::vector<char> buffer(static_cast<size_t>(size) + 1, 'X');
  while (char* line = ReadFileLine(buffer.data(), size, file)) {
    EXPECT_EQ(line, buffer.data());
    lines.emplace_back(line);
    // Ends the loop if the reader never returns null; the 101 lines gathered by then match no row,
    // so the test fails instead of hanging.
    if (lines.size() > 100) break;
  }
  std::fclose(file);
  return lines;
}

TEST(FileHelpersTest, ReadFileLine) {
  struct Row {
    const char* what;
    std::string content;
    int size;
    std::vector<std::string> lines;
  };
  const std::string hundred(100, 'x');
  // The size includes the terminator: with 64, a line of 100 characters comes as 63 and then 37
  // plus its newline. With 8, "abcdef\r" fills the seven usable bytes, so the LF that belongs to
  // it is delivered as a line of its own.
  const Row rows[] = {
      {"long line", hundred + "\n", 64, {std::string(63, 'x'), std::string(37, 'x') + "\n"}},
      {"CR as the last byte that fits", "abcdef\r\nz", 8, {"abcdef\r", "\n", "z"}},
      {"CR LF that fits", "ab\r\ncd\n", 8, {"ab\r\n", "cd\n"}},
      {"lone CR", "ab\rcd", 8, {"ab\r", "cd"}},
      {"CR at the end", "ab\r", 8, {"ab\r"}},
      {"LF only", "a\n\nb\n", 8, {"a\n", "\n", "b\n"}},
      {"no line end", "x\ny", 8, {"x\n", "y"}},
      {"empty file", "", 8, {}},
      {"size 2", "abc", 2, {"a", "b", "c"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ReadLines(row.content, row.size), row.lines);
  }
}

TEST(FileHelpersTest, ReadFileLineOfSizeOneReadsNothing) {
  std::FILE* file = std::tmpfile();
  std::fputs("abc\n", file);
  std::rewind(file);
  char buffer[4] = {'X', 'X', 'X', 'X'};
  // One byte has room for the terminator alone. The call stores it, returns null and consumes
  // nothing, which the file position of 0 confirms.
  EXPECT_EQ(ReadFileLine(buffer, 1, file), nullptr);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
}

int64_t FixedClock() { return 1700000000; }

// A private temporary folder with the clock fixed, so the names are known.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array, and the folder name is
    // copied from it afterwards.
    char pattern[] = "/tmp/morvenda-temp-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    env_.emplace("TMPDIR", folder_.c_str());
    previous_ = SetTempFileClockForTesting(FixedClock);
  }
  void TearDown() override {
    SetTempFileClockForTesting(previous_);
    env_.reset();
    fs::remove_all(folder_);
  }
  // Name expected for attempt i without an extension: the seconds are raised by one per attempt,
  // so Candidate(1) ends in 1700000001.
  std::string Candidate(int i) const {
    return folder_ + "/morvenda" + std::to_string(FixedClock() + i);
  }

  std::string folder_;
  // Optional so that the override can start once the folder name is known and end in TearDown
  // before the folder is removed.
  std::optional<ScopedEnv> env_;
  SecondsClock previous_ = nullptr;
};

TEST_F(TempFileTest, TwoCallsGiveTwoPrivateFiles) {
  ByteString* names[2] = {nullptr, nullptr};
  std::FILE* files[2] = {nullptr, nullptr};
  // The clock stands still, so the second call finds the first name taken and has to move on to
  // Candidate(1).
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(CreateUniqueTempFile(&names[i], &files[i], "wb", nullptr));
    EXPECT_EQ(Bytes(*names[i]), Candidate(i));
    EXPECT_EQ(std::fputs("font", files[i]), 1);
    std::fclose(files[i]);
    struct stat info;
    ASSERT_EQ(stat(names[i]->Data(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask keeps the permission bits: reading and writing for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 4);
  }
  delete names[0];
  delete names[1];
}

TEST_F(TempFileTest, PlantedSymlinksAreNotFollowed) {
  const std::string victim = folder_ + "/victim";
  const std::string missing = folder_ + "/would-be-created";
  {
    std::FILE* f = std::fopen(victim.c_str(), "wb");
    std::fputs("keep", f);
    std::fclose(f);
  }
  // One link leads to an existing file, the other to a path that does not exist. An ordinary open
  // for writing would empty the first target and create the second.
  ASSERT_EQ(symlink(victim.c_str(), Candidate(0).c_str()), 0);
  ASSERT_EQ(symlink(missing.c_str(), Candidate(1).c_str()), 0);

  ByteString* name = nullptr;
  std::FILE* file = nullptr;
  ASSERT_TRUE(CreateUniqueTempFile(&name, &file, "wb", ".ttf"));
  std::fputs("hostile", file);
  std::fclose(file);
  // The symlinks carry no extension, so the first candidate is free here.
  EXPECT_EQ(Bytes(*name), Candidate(0) + ".ttf");
  delete name;

  // Without an extension both links occupy their names, the dangling one included, so the third
  // candidate is used.
  ASSERT_TRUE(CreateUniqueTempFile(&name, &file, "wb", nullptr));
  std::fputs("hostile", file);
  std::fclose(file);
  EXPECT_EQ(Bytes(*name), Candidate(2));
  delete name;

  std::FILE* f = std::fopen(victim.c_str(), "rb");
  char text[16] = {};
  std::fread(text, 1, sizeof(text) - 1, f);
  std::fclose(f);
  EXPECT_STREQ(text, "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
}

TEST_F(TempFileTest, FailuresLeaveTheOutArgumentsAlone) {
  // Both out arguments hold the address of this local object purely as a mark to compare with; the
  // file pointer is never used as a stream.
  ByteString sentinelName("untouched");
  ByteString* name = &sentinelName;
  std::FILE* file = reinterpret_cast<std::FILE*>(&sentinelName);

  // Occupies Candidate(0) to Candidate(999), after which the creator must give up and return
  // false.
  for (int i = 0; i < 1000; ++i) {
    std::FILE* f = std::fopen(Candidate(i).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_FALSE(CreateUniqueTempFile(&name, &file, "wb", nullptr));
  EXPECT_EQ(name, &sentinelName);

  // Declared inside the test body, so it is undone before TearDown resets the fixture's own TMPDIR
  // override.
  ScopedEnv missingFolder("TMPDIR", (folder_ + "/no/such/folder").c_str());
  EXPECT_FALSE(CreateUniqueTempFile(&name, &file, "wb", nullptr));
  EXPECT_EQ(name, &sentinelName);
  EXPECT_EQ(file, reinterpret_cast<std::FILE*>(&sentinelName));
}

}  // namespace
}  // namespace morvenda::document
