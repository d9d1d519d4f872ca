/*
 * Drives the converter through its handle-based functions: open a document, set options, convert
 * pages, close. Results are plain ints, a handle above 0 or a ConverterResult code, and
 * FindConverter gives the tests a look at the state behind a handle. Each fixture test works in
 * its own scratch folder with a generated six-page report.pdf, and TearDown checks that no engine
 * settings stay active. The tests cover output names, option limits, bad handles, failed opens,
 * the bytes of an EMF page, unwritable folders and the cancel hooks.
 */
#include "converter/conversion_interface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/document/engine_settings.h"
#include "tests/converter/test_documents.h"
#include "tests/support/metafile_records.h"
#include "tests/support/test_paths.h"

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;
using testing::MakeTestPdf;
using testing::TestPage;

// The functions return int, so the enum values are cast once here to be compared directly.
constexpr int kOk = static_cast<int>(ConverterResult::Ok);
constexpr int kPageFailed = static_cast<int>(ConverterResult::PageFailed);

// Sets an option that is carried by a number; the text argument stays null. The value is an
// intptr_t because the cancel options pass a function's address through it.
int SetValue(ConverterHandle handle, ConverterOption option, intptr_t value) {
  return SetConverterOption(handle, option, nullptr, value, 0);
}

class ConversionInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeScratchFolder("interface");
    // Stops before anything is written: with an empty folder name, docs_ would become "/docs/" at
    // the root of the file system.
    ASSERT_FALSE(folder_.empty());
    // Ends with a slash, so file names can be appended directly; the expected paths below rely on
    // it.
    docs_ = folder_ + "/docs/";
    // Six small pages (page k is 100 + 10 k points wide) at 72 dpi.
    testing::WriteTestFile(docs_ + "report.pdf", MakeTestPdf(testing::NumberedPages(6)));
  }
  void TearDown() override {
    fs::remove_all(folder_);
    // Every test has to close its handles. An open converter would leave the engine settings set
    // and disturb the tests that run after it.
    EXPECT_EQ(document::ActiveEngineSettings, nullptr) << "a converter was left open";
  }

  ConverterHandle OpenReport() {
    ConverterHandle handle = OpenConverter((docs_ + "report.pdf").c_str(), nullptr, nullptr);
    // EXPECT instead of ASSERT, because GoogleTest's ASSERT macros return without a value and do
    // not compile in a function that returns one.
    EXPECT_GT(handle, 0);
    return handle;
  }

  std::string folder_;
  std::string docs_;
};

// Follows one converter through a series of option changes, so each expected path depends on all
// the settings made before it.
TEST_F(ConversionInterfaceTest, OutputPathsFollowFormatNameAndFolder) {
  ConverterHandle handle = OpenReport();
  Converter* converter = FindConverter(handle);
  ASSERT_NE(converter, nullptr);
  // Defaults: next to the input, JPEG, the page number in five digits.
  EXPECT_EQ(converter->OutputPathFor(3, nullptr), docs_ + "report00003.jpg");
  ASSERT_EQ(SetValue(handle, ConverterOption::Format, 4), kOk);
  EXPECT_EQ(converter->OutputPathFor(3, "report0001"), docs_ + "report0001.png");
  // Only the last part of a given name is used and a known extension is replaced: "sub/page.bmp"
  // loses both "sub/" and ".bmp" and gains ".png" in the output folder.
  EXPECT_EQ(converter->OutputPathFor(3, "sub/page.bmp"), docs_ + "page.png");
  // Only a format's extension is cut, so names made from a.b.pdf stay apart.
  EXPECT_EQ(converter->OutputPathFor(3, "a.b0001"), docs_ + "a.b0001.png");
  EXPECT_EQ(converter->OutputPathFor(3, "a.b0002"), docs_ + "a.b0002.png");
  ASSERT_EQ(SetValue(handle, ConverterOption::Format, 6), kOk);
  ASSERT_EQ(SetValue(handle, ConverterOption::MultiPageTiff, 1), kOk);
  EXPECT_EQ(converter->OutputPathFor(1, nullptr), docs_ + "report.tif");
  // With one file for all pages neither the page number nor the given name may enter the path, or
  // page 2 would land in a different file from page 1.
  EXPECT_EQ(converter->OutputPathFor(2, "anything"), docs_ + "report.tif");
  ASSERT_EQ(SetConverterOption(handle, ConverterOption::OutputFolder, "/tmp/elsewhere", 0, 0), kOk);
  ASSERT_EQ(SetConverterOption(handle, ConverterOption::BaseName, "book", 0, 0), kOk);
  // The folder was given without a slash at its end; one is put between it and the name.
  EXPECT_EQ(converter->OutputPathFor(1, nullptr), "/tmp/elsewhere/book.tif");
  // Empty texts change nothing.
  ASSERT_EQ(SetConverterOption(handle, ConverterOption::OutputFolder, "", 0, 0), kOk);
  ASSERT_EQ(SetConverterOption(handle, ConverterOption::BaseName, nullptr, 0, 0), kOk);
  EXPECT_EQ(converter->OutputPathFor(1, nullptr), "/tmp/elsewhere/book.tif");
  EXPECT_EQ(CloseConverter(handle), kOk);
}

// Every value is accepted with Ok, even one out of range; the rule shows only in what is stored.
// Zoom is kept within 10 to 200 and resolutions within 72 to 1200, wider than the command line
// allows. Formats 0 and 23 become 1. JPEG quality 150, rotation -450 and 5 bits per pixel are
// stored unchanged.
TEST_F(ConversionInterfaceTest, OptionRules) {
  ConverterHandle handle = OpenReport();
  Converter* converter = FindConverter(handle);
  ASSERT_NE(converter, nullptr);
  struct Case {
    ConverterOption option;
    int value;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    int (*read)(const Converter&);
    int expected;
  } cases[] = {
      {ConverterOption::Zoom, 5, [](const Converter& c) { return c.ZoomPercent(); }, 10},
      {ConverterOption::Zoom, 500, [](const Converter& c) { return c.ZoomPercent(); }, 200},
      {ConverterOption::XResolution, 50, [](const Converter& c) { return c.XResolution(); }, 72},
      {ConverterOption::XResolution, 2000, [](const Converter& c) { return c.XResolution(); },
       1200},
      {ConverterOption::YResolution, 50, [](const Converter& c) { return c.YResolution(); }, 72},
      {ConverterOption::YResolution, 2000, [](const Converter& c) { return c.YResolution(); },
       1200},
      {ConverterOption::Format, 0, [](const Converter& c) { return static_cast<int>(c.Format()); },
       1},
      {ConverterOption::Format, 23, [](const Converter& c) { return static_cast<int>(c.Format()); },
       1},
      {ConverterOption::Format, 20, [](const Converter& c) { return static_cast<int>(c.Format()); },
       20},
      {ConverterOption::OutputWidth, 640, [](const Converter& c) { return c.OutputWidth(); }, 640},
      {ConverterOption::OutputWidth, 0, [](const Converter& c) { return c.OutputWidth(); }, 640},
      {ConverterOption::OutputHeight, 480, [](const Converter& c) { return c.OutputHeight(); },
       480},
      {ConverterOption::OutputHeight, -3, [](const Converter& c) { return c.OutputHeight(); }, 480},
      {ConverterOption::MultiPageTiff, 7, [](const Converter& c) { return c.MultiPageTiff(); }, 1},
      {ConverterOption::Grayscale, -1, [](const Converter& c) { return c.Grayscale(); }, 1},
      {ConverterOption::Grayscale, 0, [](const Converter& c) { return c.Grayscale(); }, 0},
      {ConverterOption::JpegQuality, 150, [](const Converter& c) { return c.JpegQuality(); }, 150},
      {ConverterOption::Rotation, -450, [](const Converter& c) { return c.Rotation(); }, -450},
      {ConverterOption::BitsPerPixel, 5, [](const Converter& c) { return c.BitsPerPixel(); }, 5},
      {ConverterOption::DrawText, 0, [](const Converter& c) { return c.DrawText(); }, 0},
      {ConverterOption::Compression, 4,
       [](const Converter& c) { return static_cast<int>(c.Compression()); }, 4},
  };
  // The rows share one converter and their order counts: width 0 and height -3 are ignored, so
  // they must read back the 640 and 480 set by the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    EXPECT_EQ(SetValue(handle, c.option, c.value), kOk);
    EXPECT_EQ(c.read(*converter), c.expected);
  }
  // These numbers are accepted, some of them without a named option in this test; the list after
  // it holds neighbours that must be refused.
  for (int accepted : {4, 40, 93, 91, 92}) {
    EXPECT_EQ(SetValue(handle, static_cast<ConverterOption>(accepted), 0), kOk) << accepted;
  }
  for (int unknown : {0, 17, 39, 41, 90, 94, -1}) {
    EXPECT_EQ(SetValue(handle, static_cast<ConverterOption>(unknown), 1),
              static_cast<int>(ConverterResult::UnknownOption))
        << unknown;
  }
  EXPECT_EQ(CloseConverter(handle), kOk);
}

TEST_F(ConversionInterfaceTest, HandlesThatNameNoConverter) {
  const int noHandle = static_cast<int>(ConverterResult::NoHandle);
  // Zero, a negative number and a number not handed out: all calls must answer NoHandle instead of
  // reaching a converter.
  for (ConverterHandle handle : {ConverterHandle{0}, ConverterHandle{-3}, ConverterHandle{9999}}) {
    EXPECT_EQ(ConvertPageToFile(handle, 1, nullptr), noHandle);
    EXPECT_EQ(CloseConverter(handle), noHandle);
    EXPECT_EQ(SetValue(handle, ConverterOption::Zoom, 50), noHandle);
    EXPECT_EQ(GetConverterPageCount(handle), noHandle);
  }
  // A closed handle is no handle any more.
  ConverterHandle handle = OpenReport();
  EXPECT_EQ(GetConverterPageCount(handle), 6);
  EXPECT_EQ(CloseConverter(handle), kOk);
  EXPECT_EQ(GetConverterPageCount(handle), noHandle);
  // A second close is an ordinary error code, so closing twice is harmless to the caller.
  EXPECT_EQ(CloseConverter(handle), noHandle);
}

// Each failure has its own code, and a folder named like a PDF counts as missing, not as damaged.
// After each one the engine settings must be null again, so a failed open needs no close and does
// not block the next one.
TEST_F(ConversionInterfaceTest, FailedOpensLeaveNothingBehind) {
  const std::string encrypted = testing::FixturePath("document/rc4_128.pdf");
  testing::WriteTestFile(docs_ + "text.pdf", "no PDF at all\n");
  fs::create_directories(docs_ + "folder.pdf");
  struct Case {
    std::string path;
    const char* owner;
    const char* user;
    ConverterResult result;
  } cases[] = {
      {docs_ + "missing.pdf", nullptr, nullptr, ConverterResult::FileMissing},
      {docs_ + "folder.pdf", nullptr, nullptr, ConverterResult::FileMissing},
      {"", nullptr, nullptr, ConverterResult::FileMissing},
      {docs_ + "text.pdf", nullptr, nullptr, ConverterResult::DocumentDamaged},
      {encrypted, "wrong", "bad", ConverterResult::PasswordRefused},
      {testing::FixturePath("document/aes_256.pdf"), "own", "usr",
       ConverterResult::PasswordRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(OpenConverter(c.path.c_str(), c.owner, c.user), static_cast<int>(c.result));
    EXPECT_EQ(document::ActiveEngineSettings, nullptr);
  }
  EXPECT_EQ(OpenConverter(nullptr, nullptr, nullptr),
            static_cast<int>(ConverterResult::FileMissing));
  // The second text reaches the document as the owner password, the third
  // as the user password; either opens it.
  for (auto [owner, user] : {std::pair{"own", ""}, std::pair{"", "usr"}}) {
    // One right password is enough, with the other left empty. The order is owner first, then
    // user; swapping them would go unnoticed with equal texts, hence "own" and "usr".
    ConverterHandle handle = OpenConverter(encrypted.c_str(), owner, user);
    ASSERT_GT(handle, 0) << owner << user;
    EXPECT_EQ(GetConverterPageCount(handle), 3);
    EXPECT_EQ(CloseConverter(handle), kOk);
  }
}

// Converts one page to EMF and checks the file byte by byte from the outside in: the record list,
// the bitmap's size, the header's totals and finally the pixels.
TEST_F(ConversionInterfaceTest, EmfPageThroughTheInterface) {
  ConverterHandle handle = OpenReport();
  const std::string out = folder_ + "/out/a/b/";
  ASSERT_EQ(SetConverterOption(handle, ConverterOption::OutputFolder, out.c_str(), 0, 0), kOk);
  ASSERT_EQ(SetValue(handle, ConverterOption::Format, 20), kOk);
  ASSERT_EQ(SetValue(handle, ConverterOption::XResolution, 72), kOk);
  ASSERT_EQ(SetValue(handle, ConverterOption::YResolution, 72), kOk);
  // Pages count from 1 and the report has six, so 0 and 7 are the nearest numbers outside on
  // either side.
  for (int page : {0, 7}) {
    EXPECT_EQ(ConvertPageToFile(handle, page, nullptr), kPageFailed) << page;
  }
  EXPECT_FALSE(fs::exists(out)) << "a refused page made the folder";
  // The folder does not exist yet: it is made level by level.
  ASSERT_EQ(ConvertPageToFile(handle, 3, "report0001"), kOk);
  EXPECT_EQ(CloseConverter(handle), kOk);
  // Compares the whole folder listing, so a leftover temporary file or a page written under a
  // second name would fail here too.
  ASSERT_EQ(std::vector<std::string>{"report0001.emf"}, [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }());
  const std::string emf = testing::ReadWholeFile(out + "report0001.emf");
  std::vector<testing::MetafileRecord> records;
  ASSERT_TRUE(testing::WalkEmfRecords(emf, records));
  std::vector<uint32_t> types;
  for (const auto& record : records) types.push_back(record.type);
  // The list starts with the header record (1) and ends with the end-of-file record (14). Record
  // 81, StretchDIBits, carries the page and sits at index 11, which the checks below use.
  EXPECT_EQ(types, (std::vector<uint32_t>{1, 38, 37, 39, 37, 43, 37, 37, 40, 40, 21, 81, 14}));
  // Page 3 is 130 x 100 points: 130 x 100 pixels at 72 dpi, in the bitmap
  // info header of the StretchDIBits record.
  const testing::MetafileRecord& stretch = records[11];
  // The field at byte 48 of the record gives the distance to the bitmap header, counted from the
  // start of the record and not of the file, so the record's own offset is added. Width and height
  // follow at bytes 4 and 8 of that header.
  const size_t info = stretch.offset + testing::Le32(emf, stretch.offset + 48);
  EXPECT_EQ(testing::LeS32(emf, info + 4), 130);
  EXPECT_EQ(testing::LeS32(emf, info + 8), 100);
  // The header counts the whole file and every record.
  EXPECT_EQ(testing::Le32(emf, 48), emf.size());
  EXPECT_EQ(testing::Le32(emf, 52), records.size());
  // The bits: 100 rows of 392 bytes (130 x 3 padded to 4), every pixel the
  // page's fill (200, 40, 40) as blue, green, red.
  const size_t bits = stretch.offset + testing::Le32(emf, stretch.offset + 56);
  // 130 pixels of 3 bytes are 390 bytes, rounded up to 392 for a multiple of 4; 100 rows make
  // 39200 bytes. This must hold before the loop, which computes its positions from these numbers.
  ASSERT_EQ(testing::Le32(emf, stretch.offset + 60), 100u * 392u);
  // Mismatches are counted and checked once, as one EXPECT per pixel could print 13000 failures.
  int wrong = 0;
  for (size_t row = 0; row < 100; ++row) {
    for (size_t x = 0; x < 130; ++x) {
      // Steps by whole rows of 392 bytes, so the two padding bytes at each row's end are passed
      // over and not compared.
      const size_t at = bits + row * 392 + x * 3;
      if (emf.compare(at, 3, "\x28\x28\xC8") != 0) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // An extra check with an outside reader when it is installed. Without it the test still passes,
  // because the byte checks above have already run.
  if (testing::ProgramOnPath("emf2svg-conv")) {
    EXPECT_EQ(testing::RunCommand("emf2svg-conv -i '" + out + "report0001.emf' -o '" + folder_ +
                                  "/page.svg' >/dev/null 2>&1"),
              0);
  }
}

TEST_F(ConversionInterfaceTest, WmfPageOpensInAnIndependentReader) {
  ConverterHandle handle = OpenReport();
  ASSERT_EQ(SetValue(handle, ConverterOption::Format, 10), kOk);
  ASSERT_EQ(ConvertPageToFile(handle, 1, nullptr), kOk);
  EXPECT_EQ(CloseConverter(handle), kOk);
  const std::string wmf = docs_ + "report00001.wmf";
  ASSERT_TRUE(fs::exists(wmf));
  // GTEST_SKIP leaves the test at this point, so the conversion and the file's existence are
  // checked on every machine and only the outside reader is optional.
  if (!testing::ProgramOnPath("wmf2svg")) GTEST_SKIP() << "wmf2svg not installed";
  EXPECT_EQ(
      testing::RunCommand("wmf2svg -o '" + folder_ + "/page.svg' '" + wmf + "' >/dev/null 2>&1"),
      0);
}

TEST_F(ConversionInterfaceTest, PageThatCannotBeWrittenFails) {
  ConverterHandle handle = OpenReport();
  // A file where the output folder should be: nothing can be created in it,
  // not even by root.
  testing::WriteTestFile(folder_ + "/blocker", "x");
  const std::string out = folder_ + "/blocker/sub/";
  // Setting the folder succeeds although it can't be created: the path is not tried until a page
  // is written, and the failure appears there as PageFailed.
  ASSERT_EQ(SetConverterOption(handle, ConverterOption::OutputFolder, out.c_str(), 0, 0), kOk);
  ASSERT_EQ(SetValue(handle, ConverterOption::Format, 20), kOk);
  EXPECT_EQ(ConvertPageToFile(handle, 1, nullptr), kPageFailed);
  // The handle stays usable.
  ASSERT_EQ(SetConverterOption(handle, ConverterOption::OutputFolder, docs_.c_str(), 0, 0), kOk);
  // The same handle converts the same page once the folder is usable, so a failed page must not
  // leave a half-finished state behind.
  EXPECT_EQ(ConvertPageToFile(handle, 1, nullptr), kOk);
  EXPECT_EQ(CloseConverter(handle), kOk);
}

// The hooks are passed as bare function addresses and cannot carry data of their own, so they keep
// their counts in these globals.
int cancelQueries = 0;
std::vector<int> cancelNotices;
// Answers 0 to let the conversion go on and 2 on the fourth call to stop it.
int StopAfterFourth() { return ++cancelQueries == 4 ? 2 : 0; }
void RecordNotice(int value) { cancelNotices.push_back(value); }

TEST_F(ConversionInterfaceTest, CancelHookStopsAfterTheWrittenPage) {
  // The globals outlive a test, so they are cleared first; a repeated run in the same process
  // would otherwise start with old counts.
  cancelQueries = 0;
  cancelNotices.clear();
  ConverterHandle handle = OpenReport();
  ASSERT_EQ(SetValue(handle, ConverterOption::Format, 20), kOk);
  // Only the query: it is never asked.
  ASSERT_EQ(
      SetValue(handle, ConverterOption::CancelQuery, reinterpret_cast<intptr_t>(&StopAfterFourth)),
      kOk);
  EXPECT_EQ(ConvertPageToFile(handle, 1, nullptr), kOk);
  // The query needs its notify partner. Since it was not asked here, the count still stands at 0
  // when the three pages below begin.
  EXPECT_EQ(cancelQueries, 0);
  ASSERT_EQ(
      SetValue(handle, ConverterOption::CancelNotify, reinterpret_cast<intptr_t>(&RecordNotice)),
      kOk);
  // 0 changes nothing.
  ASSERT_EQ(SetValue(handle, ConverterOption::CancelQuery, 0), kOk);
  for (int page = 1; page <= 3; ++page) EXPECT_EQ(ConvertPageToFile(handle, page, nullptr), kOk);
  // Pages 1 to 3 use up the first three queries, and the fourth answers 2. The question comes
  // after the page is written, so the file of page 4 exists although the call reports Cancelled.
  EXPECT_EQ(ConvertPageToFile(handle, 4, nullptr), static_cast<int>(ConverterResult::Cancelled));
  EXPECT_TRUE(fs::exists(docs_ + "report00004.emf"));
  // The notify function runs once, with 0, and not for the pages that went through.
  EXPECT_EQ(cancelNotices, std::vector<int>{0});
  EXPECT_EQ(CloseConverter(handle), kOk);
}

TEST(ConverterHelpersTest, ExtensionsAndFileTests) {
  EXPECT_EQ(GetFormatExtension(OutputFormat::Jpeg), "jpg");
  EXPECT_EQ(GetFormatExtension(OutputFormat::Wbmp), "wbmp");
  EXPECT_EQ(GetFormatExtension(OutputFormat::Emf), "emf");
  EXPECT_EQ(GetFormatExtension(OutputFormat::Psd), "psd");
  EXPECT_EQ(GetFormatExtension(static_cast<OutputFormat>(0)), "bmp");
  EXPECT_EQ(GetFormatExtension(static_cast<OutputFormat>(23)), "bmp");
  EXPECT_TRUE(IsFormatExtension("BMP"));
  EXPECT_FALSE(IsFormatExtension("b0001"));
  EXPECT_FALSE(IsFormatExtension("pdf"));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("/"));
  EXPECT_TRUE(FileExists(testing::FixturePath("document/outline.pdf").c_str()));
}

}  // namespace
}  // namespace morvenda::converter
