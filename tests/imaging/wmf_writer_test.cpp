/*
 * Writes small metafiles into a fresh temporary folder and checks them after Close, either by
 * walking the records in the file or by confirming that no file is left. Errors in drawing calls
 * are not looked at when they happen; they surface as a false result from Close.
 */
#include "imaging/wmf_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/metafile_records.h"
#include "tests/support/test_paths.h"

namespace morvenda::imaging {
namespace {

using testing::Le16;
using testing::Le32;
using testing::MetafileRecord;

class WmfWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvenda-wmf-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/out.wmf";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
  std::string path_;
};

TEST_F(WmfWriterTest, ObjectTableSlotsAreReusedAndCounted) {
  WmfWriter wmf;
  ASSERT_TRUE(wmf.Create(path_));
  const ObjectHandle pen = wmf.CreatePen(kPenSolid, 1, kWhite);
  const ObjectHandle brush = wmf.CreateSolidBrush(kWhite);
  EXPECT_EQ(wmf.SelectObject(pen), kNoObject);  // no stock objects to name
  wmf.DeleteObject(pen);
  const ObjectHandle again = wmf.CreatePen(kPenSolid, 1, 0);
  EXPECT_EQ(again, pen);
  wmf.SelectObject(again);
  wmf.DeleteObject(brush);
  ASSERT_TRUE(wmf.Close());

  const std::string bytes = testing::ReadWholeFile(path_);
  std::vector<MetafileRecord> records;
  ASSERT_TRUE(testing::WalkWmfRecords(bytes, records));
  // The header counts sizes in 16-bit words. A pen record has a 4-byte size, a 2-byte function
  // number and 10 bytes of pen data, which makes 16 bytes or 8 words.
  EXPECT_EQ(Le32(bytes, 6) * 2, bytes.size());
  EXPECT_EQ(Le16(bytes, 10), 2);   // objects at most
  EXPECT_EQ(Le32(bytes, 12), 8u);  // the pen records are the largest
  // The second pen took slot 0 again; the brush kept slot 1.
  ASSERT_EQ(records.size(), 8u);
  // The seven calls above give one record each and the end record makes eight. Record 5 is the
  // second select and record 6 the brush deletion; the slot number follows their 6-byte prefix.
  EXPECT_EQ(Le16(bytes, records[5].offset + 6), 0);
  EXPECT_EQ(Le16(bytes, records[6].offset + 6), 1);
}

TEST_F(WmfWriterTest, CoordinatesBeyondSixteenBitsFailInsteadOfWrapping) {
  const uint8_t header[40] = {40};
  const uint8_t bits[4] = {};
  const struct {
    const char* label;
    int x, width;
  } cases[] = {{"wide", 0, 32768}, {"left_of_range", -32769, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WmfWriter wmf;
    ASSERT_TRUE(wmf.Create(path_));
    wmf.StretchDIBits(c.x, 0, c.width, 1, 0, 0, 1, 1, DibView{header, 40, bits, 4}, kDibRgbColors,
                      kRasterOpSourceCopy);
    EXPECT_FALSE(wmf.Close());
    EXPECT_FALSE(std::filesystem::exists(path_));
  }
  WmfWriter wmf;
  ASSERT_TRUE(wmf.Create(path_));
  // Cut to 16 bits, 40000 would turn into -25536.
  wmf.Rectangle(0, 0, 40000, 10);
  EXPECT_FALSE(wmf.Close());
}

}  // namespace
}  // namespace morvenda::imaging
