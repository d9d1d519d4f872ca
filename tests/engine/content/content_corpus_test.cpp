// Every page of every corpus file runs through the interpreter on the
// recording device: no crash, no hang, and every page starts and finishes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/pdf_document.h"
#include "tests/support/recording_device.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

TEST(ContentCorpusTest, EveryPageRunsToItsEnd) {
  const std::vector<std::string> files = testing::CorpusPdfFiles();
  // Stops with the directory in the message, so a missing corpus is not mistaken for an
  // interpreter fault.
  ASSERT_GT(files.size(), 50u) << "corpus not found under " << testing::CorpusDir();
  size_t pagesDrawn = 0;
  size_t paints = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
    // A file that does not open is skipped without failing; the totals after the loop keep the
    // test from passing if too many are skipped.
    if (!doc.IsOk()) continue;
    for (int number = 1; number <= doc.PageCount(); ++number) {
      testing::RecordingDevice device;
      device.maxEntries = 100000;
      doc.GetPage(number)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr,
                                nullptr);
      ASSERT_FALSE(device.log.empty());
      // rfind from position 0 tests for a prefix, since the entry can carry arguments after the
      // name.
      EXPECT_EQ(device.log.front().rfind("AcceptPageSlice", 0), 0u);
      // A log that has reached the cap may lack the last calls, so its end proves nothing about
      // the page.
      if (device.log.size() < device.maxEntries) {
        EXPECT_EQ(device.log.back(), "FinishPage");
      }
      paints += device.Matching("FillPath").size() + device.Matching("StrokePath").size();
      ++pagesDrawn;
    }
  }
  std::printf("%zu pages, %zu paints\n", pagesDrawn, paints);
  EXPECT_GT(pagesDrawn, 100u);
  EXPECT_GT(paints, 1000u);
}

}  // namespace
}  // namespace morvenda::content
