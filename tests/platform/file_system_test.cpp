/*
 * Checks path, environment and file-opening helpers against the real file system. Each test gets
 * its own temporary folder, removed afterwards, and environment variables are changed through
 * ScopedEnv, where a null value means unset. The file tests look at errno or the resulting file
 * type as well as the returned stream, because the reason for a refusal matters as much as the
 * refusal.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "tests/support/scoped_env.h"

namespace morvenda::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/morvenda-platform-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string folder_;
};

TEST_F(FileSystemTest, FullPathIsLexical) {
  const std::string cwd = fs::current_path().string();
  // Longer than the 255 bytes Linux file systems usually allow for a name, so a FullPath that
  // asked the system about the path would fail on it.
  const std::string longName(1000, 'n');
  ASSERT_EQ(symlink("/usr", (folder_ + "/link").c_str()), 0);
  struct Row {
    std::string path;
    std::string expected;
  };
  const Row rows[] = {
      {"/a/./b/../c", "/a/c"},
      {"/a//b/", "/a/b/"},
      {"rel/x", cwd + "/rel/x"},
      {"/does/not/exist", "/does/not/exist"},
      {"/" + longName + "/" + longName, "/" + longName + "/" + longName},
      // The symlink is not resolved: "link/.." is the folder, not "/".
      {folder_ + "/link/..", folder_ + "/"},
      {folder_ + "/link/lib", folder_ + "/link/lib"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(FullPath(row.path), row.expected);
  }
}

TEST_F(FileSystemTest, ExecutableLocation) {
  std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // Ties the test to the name of its binary: renaming the build target breaks this line and the
  // next.
  EXPECT_EQ(fs::path(path).filename(), "file_system_test");
  EXPECT_EQ(ExecutableFolder() + "/file_system_test", path);
}

TEST_F(FileSystemTest, UserAndTemporaryFolders) {
  {
    ScopedEnv home("HOME", "/home/tester");
    EXPECT_EQ(UserDirectory(), "/home/tester");
  }
  {
    ScopedEnv home("HOME", nullptr);
    // With HOME unset the folder has to come from another source, so only its presence can be
    // checked.
    EXPECT_FALSE(UserDirectory().empty());
  }
  struct Row {
    const char* tmpdir;
    std::string expected;
  };
  const Row rows[] = {
      {nullptr, "/tmp"}, {"", "/tmp"}, {"/var/tmp", "/var/tmp"}, {"/x/y//", "/x/y"}, {"/", "/"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tmpdir ? row.tmpdir : "(unset)");
    ScopedEnv tmp("TMPDIR", row.tmpdir);
    EXPECT_EQ(TemporaryFolder(), row.expected);
  }
}

TEST_F(FileSystemTest, EnvironmentValue) {
  ScopedEnv set("MORVENDA_TEST_VALUE", "v=1");
  EXPECT_EQ(EnvironmentValue("MORVENDA_TEST_VALUE"), std::optional<std::string>("v=1"));
  // Set while the first value is still in force; the two objects are destroyed in reverse order at
  // the end of the test.
  ScopedEnv unset("MORVENDA_TEST_VALUE", nullptr);
  EXPECT_EQ(EnvironmentValue("MORVENDA_TEST_VALUE"), std::nullopt);
}

TEST_F(FileSystemTest, ExclusiveCreation) {
  const std::string path = folder_ + "/new";
  std::FILE* file = CreateExclusiveFile(path, "w+b");
  ASSERT_NE(file, nullptr);
  std::fputs("abc", file);
  // C requires a repositioning call between writing and reading on the same stream.
  std::rewind(file);
  char text[4] = {};
  EXPECT_EQ(std::fread(text, 1, 3, file), 3u);
  EXPECT_STREQ(text, "abc");
  std::fclose(file);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the owner may read or write the new file, whatever wider rights the usual umask would
  // leave.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Cleared before each attempt so that an old error code cannot satisfy the check that follows.
  errno = 0;
  EXPECT_EQ(CreateExclusiveFile(path, "wb"), nullptr);
  EXPECT_EQ(errno, EEXIST);

  // A dangling symlink counts as taken and its target is never created.
  const std::string target = folder_ + "/target";
  const std::string link = folder_ + "/dangling";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  errno = 0;
  EXPECT_EQ(CreateExclusiveFile(link, "wb"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  // symlink_status does not follow links, so this would notice anything created at the target name
  // itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));

  errno = 0;
  EXPECT_EQ(CreateExclusiveFile(folder_ + "/missing/file", "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileSystemTest, OpensOnlyRegularFilesForReading) {
  const std::string regular = folder_ + "/font.t1";
  std::FILE* made = std::fopen(regular.c_str(), "wb");
  ASSERT_NE(made, nullptr);
  std::fputs("xyz", made);
  std::fclose(made);
  std::FILE* file = OpenRegularFileForReading(regular.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fgetc(file), 'x');
  std::fclose(file);

  // A FIFO has no writer: a plain open would wait for ever.
  const std::string fifo = folder_ + "/fifo.t1";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenRegularFileForReading(fifo.c_str()), nullptr);
  // Linux can open a folder for reading, so the refusal has to rest on the file type and not on a
  // failed open.
  EXPECT_EQ(OpenRegularFileForReading(folder_.c_str()), nullptr);
  EXPECT_EQ(OpenRegularFileForReading((folder_ + "/missing").c_str()), nullptr);
}

}  // namespace
}  // namespace morvenda::platform
