/*
 * Checks folder listing, folder creation, type tests and deletion inside a temporary root that is
 * removed after each test. Names given to Touch and in the table rows are relative to that root.
 * The listing tests start with a list that already has an entry, to show that old content is
 * thrown away on success and on failure.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace morvenda::platform {
namespace {

namespace fs = std::filesystem;

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvenda-folders-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates an empty file. A failed ASSERT returns from this helper only, so the calling test
  // carries on, marked as failed.
  void Touch(const std::string& name) {
    std::FILE* file = std::fopen((root_ + "/" + name).c_str(), "w");
    ASSERT_NE(file, nullptr) << name;
    std::fclose(file);
  }
  std::string root_;
};

TEST_F(FoldersTest, ListsRegularFilesSortedByName) {
  for (const char* name : {"c.txt", "b.pdf", "A.PDF", "a.pdf", "B.pdf"}) Touch(name);
  fs::create_directory(root_ + "/sub.pdf");
  Touch("sub.pdf/d.pdf");
  ASSERT_EQ(symlink("b.pdf", (root_ + "/link.pdf").c_str()), 0);
  ASSERT_EQ(symlink("missing.pdf", (root_ + "/dead.pdf").c_str()), 0);
  ASSERT_EQ(mkfifo((root_ + "/pipe.pdf").c_str(), 0600), 0);

  std::vector<std::string> names = {"left over"};
  ASSERT_TRUE(ListFolderFiles(root_, names));
  // Order is by byte value, so capitals come before small letters. A link to a regular file is
  // listed, while the folder, its content, the dead link and the FIFO are not.
  EXPECT_EQ(names,
            (std::vector<std::string>{"A.PDF", "B.pdf", "a.pdf", "b.pdf", "c.txt", "link.pdf"}));
  ASSERT_TRUE(ListFolderFiles(root_ + "/", names));
  // Six and not twelve: the second listing replaces the first.
  EXPECT_EQ(names.size(), 6u);
}

TEST_F(FoldersTest, ListingAMissingFolderFails) {
  Touch("file");
  std::vector<std::string> names = {"left over"};
  EXPECT_FALSE(ListFolderFiles(root_ + "/missing", names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(ListFolderFiles(root_ + "/file", names));
}

TEST_F(FoldersTest, CreatesEveryLevelInFrontOfASlash) {
  struct Row {
    std::string path;
    bool result;
    std::vector<std::string> folders;
    std::vector<std::string> absent;
  };
  Touch("file");
  // The rows share one tree and run in order, so the second meets "a/b" already in place and must
  // accept it. Text after the last slash is taken as a file name and not created, which is why
  // "report.log" and "new" stay absent.
  for (const Row& row : {
           Row{root_ + "/a/b/c/", true, {"a", "a/b", "a/b/c"}, {}},
           Row{root_ + "/a/b/x/report.log", true, {"a/b/x"}, {"a/b/x/report.log"}},
           Row{root_ + "/a//e/", true, {"a/e"}, {}},
           Row{root_ + "/my folder/", true, {"my folder"}, {}},
           Row{root_ + "/file/sub/", false, {}, {"file/sub"}},
           Row{root_ + "/new", true, {}, {"new"}},
       }) {
    EXPECT_EQ(CreateFolderLevels(row.path), row.result) << row.path;
    for (const std::string& folder : row.folders) {
      EXPECT_TRUE(IsFolder(root_ + "/" + folder)) << row.path << ": " << folder;
    }
    for (const std::string& name : row.absent) {
      EXPECT_FALSE(fs::exists(root_ + "/" + name)) << row.path << ": " << name;
    }
  }
  // Without a slash there is no level to create, and that counts as success.
  EXPECT_TRUE(CreateFolderLevels("no-slash"));
  EXPECT_FALSE(fs::exists("no-slash"));
}

TEST_F(FoldersTest, FileTestsAndDeletion) {
  Touch("f.pdf");
  EXPECT_TRUE(IsRegularFile(root_ + "/f.pdf"));
  EXPECT_FALSE(IsFolder(root_ + "/f.pdf"));
  EXPECT_TRUE(IsFolder(root_));
  EXPECT_FALSE(IsRegularFile(root_));
  EXPECT_FALSE(IsFolder(""));
  EXPECT_FALSE(IsRegularFile(""));
  EXPECT_TRUE(DeleteFile(root_ + "/f.pdf"));
  EXPECT_FALSE(fs::exists(root_ + "/f.pdf"));
  // The file is already gone, so a repeated deletion reports failure.
  EXPECT_FALSE(DeleteFile(root_ + "/f.pdf"));
  EXPECT_FALSE(DeleteFile(""));
}

}  // namespace
}  // namespace morvenda::platform
