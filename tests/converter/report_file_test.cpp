/*
 * Checks the text report of a conversion run from its lines to its place on disk. AppendReportLine
 * builds the text, ReportFilePath and StateReportFolder name the places, WriteReportFile writes
 * one path, and WriteRunReport joins them, falling back from the executable's folder to the state
 * folder. The write functions take the text by reference and leave it empty on success and on
 * failure alike, so each test fills it again before the next write.
 */
#include "converter/report_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "tests/converter/test_documents.h"
#include "tests/support/scoped_env.h"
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
  // A value outside the enumeration falls back to the bitmap extension instead of an empty one.
  EXPECT_EQ(GetReportExtension(static_cast<OutputFormat>(99)), ".bmp");
}

// Month and day are padded to two digits, so 2027, 3, 5 gives 2027_03_05. A report path in the
// settings replaces the whole name, and the date is then not used.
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
  // Neither r nor r/x exists yet; the write has to create both levels.
  ASSERT_TRUE(WriteReportFile(path, report));
  EXPECT_EQ(testing::ReadWholeFile(path), "[Trovask]\r\nCount=0\r\n");
  EXPECT_TRUE(report.empty());
  // Replaces the earlier file.
  report = "short\r\n";
  // The new text has 7 bytes and the old one 20, so a file that was not cut to length would still
  // show the old tail.
  ASSERT_TRUE(WriteReportFile(path, report));
  EXPECT_EQ(testing::ReadWholeFile(path), "short\r\n");
  // A folder in place of the file: not written, and the text is gone anyway.
  report = "lost\r\n";
  EXPECT_FALSE(WriteReportFile(folder + "/r/x/", report));
  EXPECT_TRUE(report.empty());
  fs::remove_all(folder);
}

// An absolute XDG_STATE_HOME is used with or without a closing slash. A relative, empty or unset
// one is passed over for .local/state under HOME.
TEST(ReportFileTest, StateFolderFollowsXdgStateHomeElseHome) {
  struct Row {
    const char* state;
    const char* folder;
  };
  const testing::ScopedEnv home("HOME", "/home/u");
  for (const Row& row :
       {Row{"/var/st", "/var/st/morvenda/"}, Row{"/var/st/", "/var/st/morvenda/"},
        Row{"rel/st", "/home/u/.local/state/morvenda/"}, Row{"", "/home/u/.local/state/morvenda/"},
        Row{nullptr, "/home/u/.local/state/morvenda/"}}) {
    // Made anew for each row, so one row's value does not reach the next; a null state stands for
    // the unset variable.
    const testing::ScopedEnv state("XDG_STATE_HOME", row.state);
    EXPECT_EQ(StateReportFolder(), row.folder) << (row.state ? row.state : "unset");
  }
}

// A dated report goes to the executable's folder when it can be written
// there, else to the state folder. A folder of the report's name stands in
// for a folder the user cannot write: that stops root as well.
TEST(ReportFileTest, DatedReportMovesToTheStateFolderWhenTheProgramsFolderRefusesIt) {
  const std::string scratch = testing::MakeScratchFolder("state");
  ASSERT_FALSE(scratch.empty());
  const testing::ScopedEnv state("XDG_STATE_HOME", (scratch + "/st").c_str());
  ConversionSettings settings;
  platform::LocalTime date;
  date.year = 2031;
  date.month = 7;
  date.day = 9;
  // This lies in the real folder of the test executable, outside the scratch folder, so the test
  // has to remove it itself.
  const std::string beside = platform::ExecutableFolder() + "/2031_07_09.log";
  const std::string moved = scratch + "/st/morvenda/2031_07_09.log";

  std::string report = "[Trovask]\r\nCount=0\r\n";
  ReportOutcome outcome = WriteRunReport(settings, date, report);
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.path, beside);
  EXPECT_EQ(testing::ReadWholeFile(beside), "[Trovask]\r\nCount=0\r\n");
  EXPECT_TRUE(report.empty());
  EXPECT_FALSE(fs::exists(moved));
  fs::remove(beside);

  // Possible only because the file of the first part was removed: the folder takes the very name
  // the report would be opened under.
  ASSERT_TRUE(fs::create_directory(beside));
  report = "[Trovask]\r\nCount=1\r\n";
  outcome = WriteRunReport(settings, date, report);
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.path, moved);
  EXPECT_EQ(testing::ReadWholeFile(moved), "[Trovask]\r\nCount=1\r\n");
  EXPECT_TRUE(report.empty());
  // The state folder made on the way is open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(scratch + "/st/morvenda").permissions() & fs::perms::all,
            fs::perms::owner_all);

  // Neither place takes it: said with the place tried last.
  fs::remove(moved);
  // The same block is now set at the second place, so both attempts fail and the outcome carries
  // the state folder's path.
  fs::create_directory(moved);
  report = "lost\r\n";
  outcome = WriteRunReport(settings, date, report);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.path, moved);
  EXPECT_TRUE(report.empty());

  // A path given is the only place tried.
  settings.reportPath = beside + "/x/";
  report = "given\r\n";
  outcome = WriteRunReport(settings, date, report);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.path, beside + "/x/");
  // The folder at the fallback path got nothing, so a given path that fails does not lead on to
  // the state folder.
  EXPECT_TRUE(fs::is_empty(moved));

  fs::remove_all(beside);
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace morvenda::converter
