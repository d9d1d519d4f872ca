#include "converter/report_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "tests/converter/test_documents.h"
#include "tests/support/test_paths.h"

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;

TEST(ReportFileTest, LinesEndInCarriageReturnLineFeed) {
  std::string report;
  AppendReportLine(report, "[Trovask]");
  AppendReportLine(report, std::string(3000, 'x'));  // no line limit
  EXPECT_EQ(report, "[Trovask]\r\n" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(GetReportExtension(OutputFormat::Emf), ".emf");
  EXPECT_EQ(GetReportExtension(OutputFormat::Jpeg), ".jpg");
  EXPECT_EQ(GetReportExtension(static_cast<OutputFormat>(99)), ".bmp");
}

TEST(ReportFileTest, DatedNameInTheExecutablesFolder) {
  ConversionSettings settings;
  platform::LocalTime date;
  date.year = 2027;
  date.month = 3;
  date.day = 5;
  EXPECT_EQ(ReportFilePath(settings, date), platform::ExecutableFolder() + "/2027_03_05.log");
  settings.reportPath = "/tmp/r/x/rep.log";
  EXPECT_EQ(ReportFilePath(settings, date), "/tmp/r/x/rep.log");
}

TEST(ReportFileTest, WritesBytesIntoNewFoldersAndEmptiesTheText) {
  const std::string folder = testing::MakeScratchFolder("report");
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/r/x/rep.log";
  std::string report = "[Trovask]\r\nCount=0\r\n";
  ASSERT_TRUE(WriteReportFile(path, report));
  EXPECT_EQ(testing::ReadWholeFile(path), "[Trovask]\r\nCount=0\r\n");
  EXPECT_TRUE(report.empty());
  // Replaces the earlier file.
  report = "short\r\n";
  ASSERT_TRUE(WriteReportFile(path, report));
  EXPECT_EQ(testing::ReadWholeFile(path), "short\r\n");
  // A folder in place of the file: not written, and the text is gone anyway.
  report = "lost\r\n";
  EXPECT_FALSE(WriteReportFile(folder + "/r/x/", report));
  EXPECT_TRUE(report.empty());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace morvenda::converter
