/*
 * Exercises CheckOutputFolder and IsFolder against a real directory tree under /tmp. The fixture
 * makes a fresh root for each test, and its teardown returns to the starting directory before
 * deleting that root. CheckOutputFolder edits its argument in place, so the tests look at the
 * return value, the string afterwards, the text on stderr and what exists on disk.
 */
#include "converter/output_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/morvenda-output-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    previous_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  std::string root_;
  fs::path previous_;
};

TEST_F(OutputFolderTest, AbsoluteFolderIsCompletedAndCreatedLevelByLevel) {
  struct Row {
    std::string given;
    std::string checked;
  };
  // The rows cover missing parents, a closing slash that must not be doubled, and a folder that
  // already exists.
  for (const Row& row :
       {Row{root_ + "/a/b/c", root_ + "/a/b/c/"}, Row{root_ + "/my folder/", root_ + "/my folder/"},
        Row{root_, root_ + "/"}}) {
    std::string folder = row.given;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(CheckOutputFolder(folder)) << row.given;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(folder, row.checked);
    EXPECT_TRUE(fs::is_directory(row.checked)) << row.checked;
  }
}

TEST_F(OutputFolderTest, EmptyFolderPassesUnchanged) {
  std::string folder;
  EXPECT_TRUE(CheckOutputFolder(folder));
  EXPECT_EQ(folder, "");
}

TEST_F(OutputFolderTest, RelativeFolderIsRefusedWithMessage) {
  fs::current_path(root_);
  for (const char* given : {"out", "./out", "x:out", "x:\\out\\", "~/out"}) {
    std::string folder = given;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckOutputFolder(folder)) << given;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Morvenda Command Line: error: Invalid output path.\n");
  }
  // The root was the working directory, so an entry here would mean a refused relative path had
  // still been created.
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(OutputFolderTest, IsFolderNeedsAnExistingFolder) {
  fs::create_directory(root_ + "/sub");
  std::FILE* file = std::fopen((root_ + "/file.pdf").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  fs::current_path(root_);
  EXPECT_TRUE(IsFolder(root_ + "/sub"));
  EXPECT_TRUE(IsFolder("sub"));
  EXPECT_TRUE(IsFolder("sub/../sub/"));
  EXPECT_FALSE(IsFolder("file.pdf"));
  EXPECT_FALSE(IsFolder("missing"));
  EXPECT_FALSE(IsFolder(""));
}

}  // namespace
}  // namespace morvenda::converter
