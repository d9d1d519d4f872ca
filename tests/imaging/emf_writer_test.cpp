/*
 * Writes small enhanced metafiles and checks the object handles, the totals in the header and the
 * clean-up after failures. Drawing calls report no error at once: a bad call makes the later Close
 * return false, and the file is then removed. Each test works in a temporary folder of its own.
 */
#include "imaging/emf_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/metafile_records.h"
#include "tests/support/test_paths.h"

namespace morvenda::imaging {
namespace {

using testing::Le32;
using testing::MetafileRecord;

class EmfWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvenda-emf-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/out.emf";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
  std::string path_;
};

TEST_F(EmfWriterTest, HandlesAreReusedAndCountedAndStockObjectsComeBack) {
  EmfWriter emf;
  ASSERT_TRUE(emf.Create(path_, EmfRect{0, 0, 100, 100}, "app", "pic"));
  const ObjectHandle pen = emf.CreatePen(kPenSolid, 1, kWhite);
  const ObjectHandle brush = emf.CreateSolidBrush(kWhite);
  // Slot 0 of an EMF handle table is reserved for the metafile itself, so created objects start at
  // 1.
  EXPECT_EQ(pen, 1u);
  EXPECT_EQ(brush, 2u);
  // SelectObject returns the object it replaces, which at first is the stock default of that kind.
  EXPECT_EQ(emf.SelectObject(pen), kStockBlackPen);
  EXPECT_EQ(emf.SelectObject(brush), kStockWhiteBrush);
  // Puts the stock pen back first, so that the pen is no longer selected when it is deleted.
  EXPECT_EQ(emf.SelectObject(kStockBlackPen), pen);
  emf.DeleteObject(pen);
  // The freed slot is the lowest, so the next object takes it.
  EXPECT_EQ(emf.CreatePen(kPenSolid, 2, 0), 1u);
  ASSERT_TRUE(emf.Close());

  const std::string bytes = testing::ReadWholeFile(path_);
  std::vector<MetafileRecord> records;
  ASSERT_TRUE(testing::WalkEmfRecords(bytes, records));
  EXPECT_EQ(records.size(), 9u);  // header, 7 calls, end
  EXPECT_EQ(Le32(bytes, 48), bytes.size());
  EXPECT_EQ(Le32(bytes, 52), records.size());
  // The count includes the reserved slot 0: pen, brush and that slot make 3.
  EXPECT_EQ(bytes[56], 3);  // the table never held more than two objects
  // Nothing was drawn: the bounds are empty.
  EXPECT_EQ(testing::LeS32(bytes, 16), -1);
}

TEST_F(EmfWriterTest, FailuresRemoveTheFile) {
  {
    EmfWriter emf;
    ASSERT_TRUE(emf.Create(path_, EmfRect{}, "app", "pic"));
    emf.SelectObject(7);  // no such object
    EXPECT_FALSE(emf.Close());
    EXPECT_FALSE(std::filesystem::exists(path_));
  }
  {
    EmfWriter emf;
    ASSERT_TRUE(emf.Create(path_, EmfRect{}, "app", "pic"));
    emf.StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, DibView{}, kDibRgbColors, kRasterOpSourceCopy);
    EXPECT_FALSE(emf.Close());
    EXPECT_FALSE(std::filesystem::exists(path_));
  }
  {
    EmfWriter emf;
    ASSERT_TRUE(emf.Create(path_, EmfRect{}, "app", "pic"));
    // Destroyed without Close.
  }
  // The destructor has run at the end of the block above and must have removed the unfinished
  // file.
  EXPECT_FALSE(std::filesystem::exists(path_));
  EmfWriter emf;
  EXPECT_FALSE(emf.Create(folder_ + "/missing/out.emf", EmfRect{}, "app", "pic"));
  EXPECT_FALSE(emf.Close());
}

TEST_F(EmfWriterTest, AFullDeviceFailsAndSurvives) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  EmfWriter emf;
  // The device opens normally, but writes to it fail for lack of space, so the error shows up by
  // Close.
  ASSERT_TRUE(emf.Create("/dev/full", EmfRect{}, "app", "pic"));
  EXPECT_FALSE(emf.Close());
  struct stat info {};
  ASSERT_EQ(stat("/dev/full", &info), 0);
  // Clean-up after a failure must not delete a path that is no regular file; the device node has
  // to be there still.
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace morvenda::imaging
