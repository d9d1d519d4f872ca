/*
 * Checks how input text becomes a list of PDF paths: IsPdfFileName goes by the extension in either
 * case, SplitPath takes a path apart, and ExpandInput appends what a file or folder names to the
 * caller's list. The naming tests work on text alone, while the expansion tests run against a
 * small folder tree that the fixture builds anew for each test and removes afterwards.
 */
#include "converter/input_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter/test_documents.h"

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;

TEST(InputFilesTest, PdfNamesByTheirLastExtension) {
  struct Case {
    const char* path;
    bool pdf;
  } cases[] = {
      {"a.pdf", true},         {"/x/A.PDF", true},   {"b.Pdf", true}, {".pdf", true},
      {"a.b.pdf", true},       {"a.pdf.txt", false}, {"pdf", false},  {"a.pdfx", false},
      {"dir.pdf/file", false}, {"dir.pdf/", false},  {"", false},     {"a.pd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPdfFileName(c.path), c.pdf) << c.path;
}

TEST(InputFilesTest, SplitKeepsEveryDotButTheLast) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"/a/b/c.d.pdf", "/a/b/", "c.d"},
      {"x.pdf", "", "x"},
      {"rel/doc.PDF", "rel/", "doc"},
      {"/noext", "/", "noext"},
  };
  // The directory keeps its closing slash and is empty for a bare name, so directory + name can be
  // joined without adding a separator.
  for (const Case& c : cases) {
    const SplitInputPath parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

class InputExpansionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeScratchFolder("inputs");
    ASSERT_FALSE(folder_.empty());
    for (const char* name : {"b.pdf", "A.PDF", "c.txt", "sub/d.pdf"}) {
      testing::WriteTestFile(folder_ + "/in/" + name, "%PDF-1.4\n");
    }
    // A folder that looks like a PDF, and a pipe that would block its reader.
    fs::create_directories(folder_ + "/in/e.pdf");
    testing::WriteTestFile(folder_ + "/in/e.pdf/inner.pdf", "%PDF-1.4\n");
    ASSERT_EQ(::mkfifo((folder_ + "/in/f.pdf").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string folder_;
};

// The folder e.pdf, the pipe f.pdf and sub/d.pdf are all left out here. "A" sorts before "b", and
// a closing slash on the input must not show up as a double slash in the results.
TEST_F(InputExpansionTest, FolderGivesItsOwnPdfFilesSorted) {
  for (const std::string& text : {folder_ + "/in", folder_ + "/in/"}) {
    std::vector<std::string> files;
    ExpandInput(text, files);
    EXPECT_EQ(files, (std::vector<std::string>{folder_ + "/in/A.PDF", folder_ + "/in/b.pdf"}))
        << text;
  }
}

TEST_F(InputExpansionTest, FilesFoldersAndEmptyText) {
  std::vector<std::string> files;
  ExpandInput(folder_ + "/in/./b.pdf", files);  // stored as its full path
  ExpandInput(folder_ + "/in/c.txt", files);
  // Named PDFs that are no regular file stay in the list, to be reported as
  // failed; a folder under a PDF's name is entered as well.
  ExpandInput(folder_ + "/in/missing.pdf", files);
  ExpandInput(folder_ + "/in/f.pdf", files);
  ExpandInput(folder_ + "/in/e.pdf", files);
  // Empty names nothing (not the current folder, not the root).
  ExpandInput("", files);
  // The order is that of the calls, not sorted across them, and c.txt and the empty text add
  // nothing.
  EXPECT_EQ(files, (std::vector<std::string>{folder_ + "/in/b.pdf", folder_ + "/in/missing.pdf",
                                             folder_ + "/in/f.pdf", folder_ + "/in/e.pdf",
                                             folder_ + "/in/e.pdf/inner.pdf"}));
}

TEST_F(InputExpansionTest, RelativeFolderTextStaysAsGiven) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  std::vector<std::string> files;
  ExpandInput("in", files);
  ExpandInput("in/b.pdf", files);
  fs::current_path(previous);
  // The folder's entries keep the relative prefix while the file named directly gets its full
  // path, so b.pdf is listed twice under two spellings.
  EXPECT_EQ(files, (std::vector<std::string>{"in/A.PDF", "in/b.pdf", folder_ + "/in/b.pdf"}));
}

}  // namespace
}  // namespace morvenda::converter
