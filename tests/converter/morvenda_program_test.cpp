// End-to-end runs of the morvenda program: files written, report bytes,
// messages and exit status.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/command_line.h"
#include "platform/local_time.h"
#include "tests/converter/test_documents.h"
#include "tests/support/metafile_records.h"
#include "tests/support/test_paths.h"

namespace morvenda::testing {
namespace {

namespace fs = std::filesystem;

// The status stays -1 when the child could not be started or was ended by a signal, so a crash
// cannot pass for an expected exit status.
struct RunResult {
  int status = -1;
  std::string errors;  // standard error
  std::string output;  // standard output
};

// How the child runs beyond its arguments.
struct RunOptions {
  std::string binary = MORVENDA_BINARY;
  rlim_t addressLimit = 0;  // > 0 caps the child's address space in bytes
  // Variables set for the child; a null value removes the variable.
  std::vector<std::pair<std::string, const char*>> environment;
  // When the test runs as root, the child runs as user and group 65534, for
  // whom permissions count.
  bool asNobody = false;
};

// The environment of this process with the changes of options.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  // Inherited entries that options names are dropped first and the non-null ones appended
  // afterwards, so a changed variable appears once, with its new value. {"HOME", p} gives a single
  // HOME=p, while {"DISPLAY", nullptr} leaves no DISPLAY at all.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // For an entry without '=', find gives npos and the whole text counts as the name.
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& change : options.environment) replaced |= change.first == name;
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : options.environment) {
    if (value != nullptr) entries.push_back(name + "=" + value);
  }
  return entries;
}

// Runs the program to its end and gives back its exit status and both output streams. The streams
// go to stderr.txt and stdout.txt in scratch rather than to pipes, so a long output cannot block
// the child while the parent waits. A later run in the same folder overwrites both files, but
// their text is already in the earlier result.
RunResult RunMorvenda(const std::string& scratch, const std::vector<std::string>& args,
                      const RunOptions& options = {}) {
  const std::string errorsPath = scratch + "/stderr.txt";
  const std::string outputPath = scratch + "/stdout.txt";
  std::vector<std::string> words = {options.binary};
  words.insert(words.end(), args.begin(), args.end());
  // argv and envp hold pointers into the strings of words and environment, so neither vector may
  // change once they are filled. execve needs both arrays to end with a null pointer. They are
  // built before fork, which leaves the child little to do but system calls.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(options);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Only root may switch to another user; for anybody else the child simply keeps the current
  // user, to whom permissions apply already.
  const bool dropRoot = options.asNobody && geteuid() == 0;
  const pid_t child = fork();
  if (child == 0) {
    // Opened before the user is switched: the scratch folder belongs to the user of the test, and
    // user 65534 may not be allowed to create files in it. The open descriptors stay usable after
    // the switch.
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(errors, 2);
    dup2(output, 1);
    // The limit survives execve and so applies to the program itself. Setting the hard limit along
    // with the soft one keeps an ordinary user's process from raising it again.
    if (options.addressLimit > 0) {
      rlimit limit{options.addressLimit, options.addressLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    // The groups must be changed while the process is still root, since setuid gives up the right
    // to do so. If a step fails the child exits with 126 instead of running the program with
    // root's rights.
    if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(126);
    }
    // execve returns only when it fails. _exit then ends the child without running the exit
    // handlers or flushing the buffers it copied from the test process.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.errors = ReadWholeFile(errorsPath);
  result.output = ReadWholeFile(outputPath);
  return result;
}

// Gives files and folders alike, without entering folders. The names are sorted because
// directory_iterator promises no order. A missing folder gives an empty list, so "nothing was
// written" can be checked whether or not the output folder was made.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Width and height of the page bitmap an EMF holds; 0, 0 when it is not a
// well-formed EMF.
std::pair<int, int> EmfBitmapSize(const std::string& path) {
  const std::string emf = ReadWholeFile(path);
  std::vector<MetafileRecord> records;
  if (!WalkEmfRecords(emf, records)) return {0, 0};
  // The first record of type 81 decides. The value at its byte 48 is an offset counted from the
  // start of that record, and the width and height lie 4 and 8 bytes past the place it leads to. A
  // file without such a record also gives 0, 0.
  for (const MetafileRecord& record : records) {
    if (record.type != 81) continue;
    const size_t info = record.offset + Le32(emf, record.offset + 48);
    return {LeS32(emf, info + 4), LeS32(emf, info + 8)};
  }
  return {0, 0};
}

// Builds the report lines expected for one input file, with an index that counts from 0. An empty
// output leaves out the Output line, as the report does for a file that could not be opened.
std::string Section(int index, const std::string& input, const std::string& output,
                    const std::string& status) {
  // Large enough for any index: the longest positive int makes 14 characters with brackets and
  // line end, plus the terminator.
  char header[16];
  std::snprintf(header, sizeof(header), "[%04d]\r\n", index);
  std::string text = header + ("Input=" + input + "\r\n");
  if (!output.empty()) text += "Output=" + output + "\r\n";
  return text + "Status=" + status + "\r\n";
}

// Gives the whole expected report, so comparing with it also catches extra lines, a wrong order or
// a line end other than CR LF. The count is passed separately and must match the number of
// sections.
std::string Report(int count, const std::string& sections) {
  return "[Trovask]\r\nCount=" + std::to_string(count) + "\r\n" + sections;
}

// The summary tells whether all, some or none of the files were converted. The exit status is
// coarser: both kinds of failure give 1.
const char kCompleted[] = "Morvenda Command Line: information: Completed.\n";
const char kSomeFailed[] = "Morvenda Command Line: exclamation: One or more file false.\n";
const char kAllFailed[] = "Morvenda Command Line: exclamation: False.\n";

class MorvendaProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("program");
    ASSERT_FALSE(dir_.empty());
    // These two are only names at this point. The program creates the output folder and the
    // report, and tests that expect neither check that they are still absent.
    out_ = dir_ + "/out";
    log_ = dir_ + "/report.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A document of count numbered pages (page k is 100 + 10 k points wide).
  std::string Numbered(const std::string& name, int count) {
    const std::string path = dir_ + "/" + name;
    WriteTestFile(path, MakeTestPdf(NumberedPages(count)));
    return path;
  }
  std::string Copy(const std::string& fixture, const std::string& name) {
    // The name may contain folders; they are made first because copy_file does not create them.
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(FixturePath(fixture), path, fs::copy_options::overwrite_existing);
    return path;
  }

  // The run uses dir_ as its scratch folder, so stderr.txt and stdout.txt appear there beside the
  // test's documents.
  RunResult Run(std::vector<std::string> args, rlim_t addressLimit = 0) {
    RunOptions options;
    options.addressLimit = addressLimit;
    return RunMorvenda(dir_, args, options);
  }
  std::string ReportText() const { return ReadWholeFile(log_); }

  std::string dir_, out_, log_;
};

TEST_F(MorvendaProgramTest, OneDocumentGivesOneEmfPerPageAndTheReport) {
  const std::string doc = Copy("document/outline.pdf", "doc.pdf");
  RunResult run = Run({"-i", doc, "-o", out_, "-l", log_});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, kCompleted);
  EXPECT_EQ(FileNames(out_),
            (std::vector<std::string>{"doc0001.emf", "doc0002.emf", "doc0003.emf"}));
  // The Output line joins the first page's path without its extension and the last page's bare
  // file name with it, as in "/out/doc0001 - doc0003.emf".
  EXPECT_EQ(ReportText(),
            Report(1, Section(0, doc, out_ + "/doc0001 - doc0003.emf", "Completed.")));
  // A4 pages (595.28 x 841.89 points) at the default 100 dpi.
  for (const char* name : {"doc0001.emf", "doc0003.emf"}) {
    // 595.28 x 100 / 72 = 826.8 and 841.89 x 100 / 72 = 1169.3, each rounded to the nearest pixel.
    EXPECT_EQ(EmfBitmapSize(out_ + "/" + name), (std::pair<int, int>{827, 1169})) << name;
  }
  // Where this converter is installed, a second reader also has to accept the file; elsewhere the
  // check is left out and the test still passes.
  if (ProgramOnPath("emf2svg-conv")) {
    EXPECT_EQ(RunCommand("emf2svg-conv -i '" + out_ + "/doc0002.emf' -o '" + dir_ +
                         "/p.svg' >/dev/null 2>&1"),
              0);
  }
}

TEST_F(MorvendaProgramTest, FolderInputTakesOnlyItsOwnPdfFiles) {
  Numbered("in/A.PDF", 1);
  Numbered("in/b.pdf", 2);
  Numbered("in/sub/d.pdf", 1);
  WriteTestFile(dir_ + "/in/c.txt", "not a document\n");
  RunResult run = Run({"-i", dir_ + "/in", "-o", out_, "-l", log_, "-x", "72", "-y", "72", "-a"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");  // -a: no summary
  // Page numbers start again at 0001 for each document. A document with a single page is reported
  // under its one file name, without a range.
  EXPECT_EQ(FileNames(out_), (std::vector<std::string>{"A0001.emf", "b0001.emf", "b0002.emf"}));
  EXPECT_EQ(
      ReportText(),
      Report(2, Section(0, dir_ + "/in/A.PDF", out_ + "/A0001.emf", "Completed.") +
                    Section(1, dir_ + "/in/b.pdf", out_ + "/b0001 - b0002.emf", "Completed.")));
}

TEST_F(MorvendaProgramTest, OutputGoesNextToTheInputWithoutFolder) {
  const std::string doc = Numbered("next/a.b.pdf", 2);
  RunResult run = Run({"-i", doc, "-l", log_, "-x", "72", "-y", "72"});
  EXPECT_EQ(run.status, 0);
  // Every dot but the last stays, so the pages keep their own files.
  EXPECT_EQ(FileNames(dir_ + "/next"),
            (std::vector<std::string>{"a.b.pdf", "a.b0001.emf", "a.b0002.emf"}));
  EXPECT_EQ(ReportText(),
            Report(1, Section(0, doc, dir_ + "/next/a.b0001 - a.b0002.emf", "Completed.")));
}

TEST_F(MorvendaProgramTest, BadInputsFailAloneAndTheBatchGoesOn) {
  const std::string good = Numbered("good.pdf", 1);
  const std::string missing = dir_ + "/missing.pdf";
  const std::string folder = dir_ + "/x.pdf";
  fs::create_directories(folder);
  const std::string corrupt = dir_ + "/corrupt.pdf";
  WriteTestFile(corrupt, "%PDF-1.4\nthis is no document at all\n%%EOF\n");
  const std::string locked = Copy("document/rc4_128.pdf", "locked.pdf");
  // 14400 points a side at 600 dpi and 200 %: far beyond a BMP image.
  TestPage huge;
  // 14400 x 600 / 72 x 2 makes 240000 pixels a side, or 57.6 billion pixels, while the size fields
  // of a BMP header hold 32 bits.
  huge.width = huge.height = 14400;
  const std::string big = dir_ + "/big.pdf";
  WriteTestFile(big, MakeTestPdf({huge}));
  // A folder where this file's page would go: that page cannot be written.
  const std::string blocked = Numbered("blocked.pdf", 2);
  // This makes out_ as well. Opening a path for writing fails when a folder has that name, even
  // for root.
  fs::create_directories(out_ + "/blocked0001.emf");
  const std::string last = Numbered("last.pdf", 1);

  // The options hold for every input: the password is also offered to documents that need none,
  // which must still open, and "-e 1" limits the two-page blocked.pdf to its first page. The good
  // files stand among and after the bad ones, so a batch that stopped early would lack their
  // sections.
  RunResult run = Run({"-i", missing, "-i", good,    "-i", folder,
                       "-i", corrupt, "-i", locked,  "-u", "not-the-password",
                       "-i", big,     "-i", blocked, "-i", last,
                       "-o", out_,    "-l", log_,    "-x", "600",
                       "-y", "600",   "-z", "200",   "-e", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, kSomeFailed);
  // Two kinds of failure are told apart. A file that does not open has no Output line; one that
  // opens but loses a page still names the output planned for it, though no such file was written.
  EXPECT_EQ(
      ReportText(),
      Report(8, Section(0, missing, "", "False, damaged or restricted.") +
                    Section(1, good, out_ + "/good0001.emf", "Completed.") +
                    Section(2, folder, "", "False, damaged or restricted.") +
                    Section(3, corrupt, "", "False, damaged or restricted.") +
                    Section(4, locked, "", "False, damaged or restricted.") +
                    Section(5, big, out_ + "/big0001.emf", "One or more pages false.") +
                    Section(6, blocked, out_ + "/blocked0001.emf", "One or more pages false.") +
                    Section(7, last, out_ + "/last0001.emf", "Completed.")));
  // blocked0001.emf is the folder made above, not a page, and big0001.emf must be absent.
  EXPECT_EQ(FileNames(out_),
            (std::vector<std::string>{"blocked0001.emf", "good0001.emf", "last0001.emf"}));
  // The wrong password must not be repeated in a message or in the report, both of which outlive
  // the run.
  EXPECT_EQ(run.errors.find("not-the-password"), std::string::npos);
  EXPECT_EQ(ReportText().find("not-the-password"), std::string::npos);
}

TEST_F(MorvendaProgramTest, PageTooLargeForTheMemoryFailsAlone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer needs far more address space than the limit leaves";
#endif
  // 1000 points a side at 1200 dpi: a 16667-pixel square bitmap of about
  // 1.1 GB, within what a BMP image can state but not within 768 MB.
  TestPage large;
  large.width = large.height = 1000;
  const std::string big = dir_ + "/large.pdf";
  WriteTestFile(big, MakeTestPdf({large}));
  TestPage small;
  small.width = small.height = 20;
  const std::string next = dir_ + "/next.pdf";
  WriteTestFile(next, MakeTestPdf({small}));
  // The limit counts everything the process maps, its libraries included. next.pdf comes second on
  // purpose: at 20 points a side it needs only about 333 x 333 pixels, so its success shows that
  // the process outlived the failed page and can still allocate memory.
  RunResult run =
      Run({"-i", big, "-i", next, "-o", out_, "-l", log_, "-x", "600", "-y", "600", "-z", "200"},
          rlim_t{768} << 20);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, kSomeFailed);
  EXPECT_EQ(ReportText(),
            Report(2, Section(0, big, out_ + "/large0001.emf", "One or more pages false.") +
                          Section(1, next, out_ + "/next0001.emf", "Completed.")));
  EXPECT_EQ(FileNames(out_), std::vector<std::string>{"next0001.emf"});
}

TEST_F(MorvendaProgramTest, EncryptedDocumentOpensWithEitherPassword) {
  const std::string locked = Copy("document/rc4_128.pdf", "locked.pdf");
  struct Case {
    std::vector<std::string> passwords;
    int status;
    const char* line;
  } cases[] = {
      {{"-u", "usr"}, 0, "Completed."},
      {{"-n", "usr"}, 0, "Completed."},
      {{"-u", "own"}, 0, "Completed."},
      {{"-n", "own"}, 0, "Completed."},
      {{"-u", "secret-guess", "-n", "other-guess"}, 1, "False, damaged or restricted."},
      {{}, 1, "False, damaged or restricted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passwords.empty() ? "none" : c.passwords[1]);
    // Output of the case before would otherwise be counted below and hide a document that no
    // longer opens.
    fs::remove_all(out_);
    std::vector<std::string> args = {"-i", locked, "-o", out_, "-l", log_, "-x", "72", "-y", "72"};
    args.insert(args.end(), c.passwords.begin(), c.passwords.end());
    RunResult run = Run(args);
    EXPECT_EQ(run.status, c.status);
    const bool opened = c.status == 0;
    EXPECT_EQ(run.errors, opened ? kCompleted : kAllFailed);
    EXPECT_EQ(
        ReportText(),
        Report(1, Section(0, locked, opened ? out_ + "/locked0001 - locked0003.emf" : "", c.line)));
    EXPECT_EQ(FileNames(out_).size(), opened ? 3u : 0u);
    // Skips the option names and looks for the passwords alone. The report also holds the input
    // and output paths, so a password in this table must not be part of the scratch folder's path.
    for (const std::string& word : c.passwords) {
      if (word[0] == '-') continue;
      EXPECT_EQ(ReportText().find(word), std::string::npos);
      EXPECT_EQ(run.errors.find(word), std::string::npos);
    }
  }
}

TEST_F(MorvendaProgramTest, PageRangeNumbersTheFilesInListOrder) {
  const std::string doc = Numbered("doc.pdf", 10);
  // Files are numbered by their place in the list, not by page: page 4 becomes doc0001.emf, 140
  // pixels wide.
  RunResult run = Run({"-i", doc, "-o", out_, "-l", log_, "-x", "72", "-y", "72", "-e", "4-6"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReportText(),
            Report(1, Section(0, doc, out_ + "/doc0001 - doc0003.emf", "Completed.")));
  // Page k is 100 + 10 k pixels wide at 72 dpi.
  EXPECT_EQ(EmfBitmapSize(out_ + "/doc0001.emf").first, 140);
  EXPECT_EQ(EmfBitmapSize(out_ + "/doc0002.emf").first, 150);
  EXPECT_EQ(EmfBitmapSize(out_ + "/doc0003.emf").first, 160);
  EXPECT_EQ(FileNames(out_).size(), 3u);

  // Repeated pages are kept; a range past the end stops at the last page.
  fs::remove_all(out_);
  // In a document of ten pages "9-,2,2" stands for pages 9, 10, 2, 2. The second file is therefore
  // page 10, 200 pixels wide, and the fourth is page 2, 120 pixels wide.
  run = Run({"-i", doc, "-o", out_, "-l", log_, "-x", "72", "-y", "72", "-e", "9-,2,2"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReportText(),
            Report(1, Section(0, doc, out_ + "/doc0001 - doc0004.emf", "Completed.")));
  EXPECT_EQ(EmfBitmapSize(out_ + "/doc0002.emf").first, 200);
  EXPECT_EQ(EmfBitmapSize(out_ + "/doc0004.emf").first, 120);
}

TEST_F(MorvendaProgramTest, RangeThatDoesNotParseStopsTheRun) {
  const std::string doc = Numbered("doc.pdf", 3);
  RunResult run = Run({"-i", doc, "-o", out_, "-l", log_, "-e", "2-x"});
  // Status 2 marks a run that converted nothing because of its arguments, as opposed to 1 for
  // files that failed. The range is rejected before the report or any page is written, and the
  // message quotes the text as given.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "Morvenda Command Line: error: Analysis syntax error,near by '2-x'\n");
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_TRUE(FileNames(out_).empty());
}

TEST_F(MorvendaProgramTest, ReportPlaceDefaultGivenAndOff) {
  const std::string doc = Numbered("doc.pdf", 1);
  // -l naming a file in folders that do not exist yet.
  const std::string nested = dir_ + "/r/x/rep.log";
  RunResult run = Run({"-i", doc, "-o", out_, "-l", nested, "-x", "72", "-y", "72", "-a"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadWholeFile(nested), Report(1, Section(0, doc, out_ + "/doc0001.emf", "Completed.")));

  // Without -l: the local date's name in the program's folder.
  const std::string programFolder = fs::path(MORVENDA_BINARY).parent_path().string();
  // Month and day are padded to two digits, so month 3 and day 7 end the name in "_03_07.log". The
  // name starts with a slash because it is appended to the folder.
  auto datedReport = [&] {
    const platform::LocalTime now = platform::CurrentLocalTime();
    char name[32];
    std::snprintf(name, sizeof(name), "/%d_%02d_%02d.log", now.year, now.month, now.day);
    return programFolder + name;
  };
  // A report left by an earlier run on the same day would otherwise be taken for this one's. It is
  // removed again after the check, which also lets the "off" case below prove that no new report
  // appears.
  fs::remove(datedReport());
  run = Run({"-i", doc, "-o", out_, "-x", "72", "-y", "72", "-a"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadWholeFile(datedReport()),
            Report(1, Section(0, doc, out_ + "/doc0001.emf", "Completed.")));
  fs::remove(datedReport());

  // -l off: no report anywhere, and the run still succeeds.
  run = Run({"-i", doc, "-o", out_, "-l", "off", "-x", "72", "-y", "72", "-a"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists(datedReport()));
  // "off" must not be taken for a file name either; the child shares the test's current folder, so
  // such a file would be found here.
  EXPECT_FALSE(fs::exists("off"));
}

TEST_F(MorvendaProgramTest, ReportThatCannotBeWrittenIsSaid) {
  const std::string doc = Numbered("doc.pdf", 1);
  fs::create_directories(log_);  // a folder where the report should go
  // The page itself is converted, so the summary still says Completed. The lost report is told in
  // a line of its own after it and turns the exit status into 1.
  RunResult run = Run({"-i", doc, "-o", out_, "-l", log_, "-x", "72", "-y", "72"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, std::string(kCompleted) +
                            "Morvenda Command Line: error: The report file could not be written: " +
                            log_ + "\n");
  EXPECT_EQ(FileNames(out_), std::vector<std::string>{"doc0001.emf"});
}

TEST_F(MorvendaProgramTest, OutputFolderNobodyCanWriteFailsEveryFile) {
  const std::string a = Numbered("a.pdf", 1);
  const std::string b = Numbered("b.pdf", 1);
  // The kernel lets nobody create a folder under /proc, not even root, so this fails whoever runs
  // the test, which a folder with its write permission removed would not. The report goes
  // elsewhere and can be written.
  RunResult run = Run({"-i", a, "-i", b, "-o", "/proc/morvenda-nowhere", "-l", log_});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, kAllFailed);
  EXPECT_EQ(
      ReportText(),
      Report(2, Section(0, a, "/proc/morvenda-nowhere/a0001.emf", "One or more pages false.") +
                    Section(1, b, "/proc/morvenda-nowhere/b0001.emf", "One or more pages false.")));
}

TEST_F(MorvendaProgramTest, NoPdfInputDoesNothing) {
  WriteTestFile(dir_ + "/notes.txt", "text\n");
  // Neither a text file nor an empty name adds to the list of inputs. An empty list ends the run
  // with status 2, without a summary and without a report.
  RunResult run = Run({"-i", dir_ + "/notes.txt", "-i", "", "-o", out_, "-l", log_});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(fs::exists(log_));
}

// Without a desktop (no display, or no xdg-open) the help is printed: the
// usage and where the help file is. A fake xdg-open leaves a mark if it is
// ever started.
TEST_F(MorvendaProgramTest, HelpWithoutADesktopIsPrinted) {
  fs::create_directories(dir_ + "/bin");
  fs::create_directories(dir_ + "/nothing");
  WriteTestFile(dir_ + "/bin/xdg-open", "#!/bin/sh\ntouch '" + dir_ + "/opened'\n");
  fs::permissions(dir_ + "/bin/xdg-open", fs::perms::owner_all);
  const std::string expected = std::string(converter::CommandLineUsage()) +
                               "Help file: " + fs::path(MORVENDA_BINARY).parent_path().string() +
                               "/help.html\n";
  struct Row {
    std::vector<std::string> args;
    const char* display;
    const char* pathFolder;
  };
  // Each reason for printing is tested alone. The first two rows have an xdg-open in PATH but no
  // display; the last two have a display but an empty PATH folder. Both a run without arguments
  // and "-?" ask for the help.
  for (const Row& row : {Row{{}, nullptr, "/bin"}, Row{{"-?"}, nullptr, "/bin"},
                         Row{{}, ":0", "/nothing"}, Row{{"-?"}, ":0", "/nothing"}}) {
    SCOPED_TRACE(std::to_string(row.args.size()) + " " + row.pathFolder);
    const std::string path = dir_ + row.pathFolder;
    RunOptions options;
    // PATH is replaced as a whole, so an xdg-open installed on the machine cannot be found. The
    // program itself still starts, since execve does not search PATH. The options keep bare
    // pointers, so path must live until the run is over.
    options.environment = {
        {"DISPLAY", row.display}, {"WAYLAND_DISPLAY", nullptr}, {"PATH", path.c_str()}};
    RunResult run = RunMorvenda(dir_, row.args, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(fs::exists(dir_ + "/opened"));
  }
}

// Every argument reaches the parser whole: a folder name with a blank and a
// double quote is the folder written to, and a range that starts with a dash
// is no value (every page is converted).
TEST_F(MorvendaProgramTest, ArgumentsWithBlanksAndQuotesStayWhole) {
  const std::string doc = Numbered("in \"q\" x.pdf", 2);
  const std::string folder = dir_ + "/x \"y";
  // execve hands the words over without a shell, so the blanks and quotes need no escaping here
  // and any splitting would be the program's own doing.
  RunResult run = Run({"-i", doc, "-o", folder, "-l", log_, "-x", "72", "-y", "72", "-e", "-1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, kCompleted);
  EXPECT_EQ(FileNames(folder),
            (std::vector<std::string>{"in \"q\" x0001.emf", "in \"q\" x0002.emf"}));
  EXPECT_EQ(ReportText(), Report(1, Section(0, doc, folder + "/in \"q\" x0001 - in \"q\" x0002.emf",
                                            "Completed.")));
  // The listing of the whole scratch folder shows that nothing was created under a part of the
  // name, such as "x". stderr.txt and stdout.txt come from RunMorvenda.
  EXPECT_EQ(FileNames(dir_), (std::vector<std::string>{"in \"q\" x.pdf", "report.log", "stderr.txt",
                                                       "stdout.txt", "x \"y"}));
}

// Text that no font can draw is said on standard error, one line for each
// file that lost text, when its conversion ends; its report lines and the
// exit status stay those of converted pages. A CID font without a program
// has nothing to stand in for it in a normal run.
TEST_F(MorvendaProgramTest, TextNoFontCanDrawIsWarnedOfPerFile) {
  const std::string lost = dir_ + "/lost.pdf";
  // There is one flag for each page, and true gives the page text that cannot be drawn: here pages
  // 2 and 4.
  WriteTestFile(lost, MakeTextPdf({false, true, false, true}));
  const std::string drawn = dir_ + "/drawn.pdf";
  WriteTestFile(drawn, MakeTextPdf({false}));
  RunResult run = Run({"-i", lost, "-i", drawn, "-o", out_, "-l", log_, "-x", "72", "-y", "72"});
  EXPECT_EQ(run.status, 0);
  // The warning comes before the summary, which follows the last file. drawn.pdf lost nothing and
  // gets no line.
  EXPECT_EQ(run.errors, "Morvenda Command Line: warning: " + lost +
                            ": text on pages 2, 4 could not be drawn (no usable font)\n" +
                            kCompleted);
  EXPECT_EQ(ReportText(),
            Report(2, Section(0, lost, out_ + "/lost0001 - lost0004.emf", "Completed.") +
                          Section(1, drawn, out_ + "/drawn0001.emf", "Completed.")));
  EXPECT_EQ(FileNames(out_),
            (std::vector<std::string>{"drawn0001.emf", "lost0001.emf", "lost0002.emf",
                                      "lost0003.emf", "lost0004.emf"}));
}

// A simple font always finds a standard font to stand in for it, unless the
// configuration names for that standard font a file that is no font: then a
// font whose own program does not load cannot be drawn either.
TEST_F(MorvendaProgramTest, TextOfAFontWithoutAUsableStandInIsWarnedOf) {
  const std::string home = dir_ + "/home";
  WriteTestFile(home + "/junk.pfb", "not a font program at all\n");
  WriteTestFile(home + "/.morvendarc", "fontFileType1 Helvetica " + home + "/junk.pfb\n");
  const std::string junk = "also not a font program";
  // The codes of A and B, 65 and 66, are the FirstChar and LastChar of the font below, which gives
  // exactly one width for each.
  const std::string content = "BT /F1 40 Tf 10 50 Td (AB) Tj ET";
  const std::string doc = dir_ + "/junk.pdf";
  // The references count the objects by their place in this list, from 1: the page is 3, its
  // content 4, the font 5, its descriptor 6 and the font program 7. An object put in between would
  // shift those behind it. Both stream lengths are computed, so the two texts can change freely.
  WriteTestFile(
      doc,
      PdfFromObjects(
          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 "
           "R >> >> /Contents 4 0 R >>",
           "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Junk /FirstChar 65 /LastChar 66 /Widths "
           "[667 722] /FontDescriptor 6 0 R >>",
           "<< /Type /FontDescriptor /FontName /Junk /Flags 32 /FontBBox [0 0 1000 1000] "
           "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>",
           "<< /Length " + std::to_string(junk.size()) + " >>\nstream\n" + junk + "\nendstream"}));
  RunOptions options;
  // With HOME in the scratch folder the program reads the .morvendarc written above instead of the
  // one of the user running the test.
  options.environment = {{"HOME", home.c_str()}};
  RunResult run = RunMorvenda(dir_, {"-i", doc, "-o", out_, "-l", log_, "-a"}, options);
  EXPECT_EQ(run.status, 0);
  // With -a there is no summary, but the warning is still given. The page counts as converted, so
  // the status stays 0.
  EXPECT_EQ(run.errors, "Morvenda Command Line: warning: " + doc +
                            ": text on page 1 could not be drawn (no usable font)\n");
  EXPECT_EQ(ReportText(), Report(1, Section(0, doc, out_ + "/junk0001.emf", "Completed.")));
}

// Installed as Linux programs are, into a folder its user cannot write: the
// report goes to the state folder, the run succeeds, and the help is found
// under share/doc. As root the program runs as user 65534, for whom the
// read-only bin/ counts.
TEST(InstalledProgram, ReportGoesToTheStateFolderAndHelpIsFound) {
  const std::string root = MakeScratchFolder("install");
  ASSERT_FALSE(root.empty());
  const std::string prefix = root + "/prefix";
  // Goes through the project's own install rules, so a program or help file missing from them
  // fails the checks that follow.
  ASSERT_EQ(
      RunCommand("cmake --install '" MORVENDA_BUILD_DIR "' --prefix '" + prefix + "' >/dev/null"),
      0);
  const std::string bin = prefix + "/bin";
  ASSERT_TRUE(fs::is_regular_file(bin + "/morvenda"));
  ASSERT_TRUE(fs::is_regular_file(prefix + "/share/doc/morvenda/help.html"));
  const std::string state = root + "/state";
  const std::string out = root + "/out";
  fs::create_directories(state);
  fs::create_directories(out);
  const std::string doc = root + "/doc.pdf";
  WriteTestFile(doc, MakeTestPdf(NumberedPages(2)));
  // User 65534 has to pass through this folder to reach the program, the document and both target
  // folders.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // These two belong to the user of the test, while the program may run as another one and has to
  // write in both.
  fs::permissions(state, fs::perms::all);
  fs::permissions(out, fs::perms::all);
  // Nobody has write permission, not even the owner, so the folder is read-only for the program
  // also when the test does not run as root.
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  RunOptions options;
  options.binary = bin + "/morvenda";
  options.asNobody = true;
  // Without a display the second run below prints the help instead of opening it.
  options.environment = {
      {"XDG_STATE_HOME", state.c_str()}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}};
  // The date is taken before and after the run because midnight may pass in between; the report
  // may carry either day's name.
  const platform::LocalTime before = platform::CurrentLocalTime();
  RunResult run = RunMorvenda(root, {"-i", doc, "-o", out, "-x", "72", "-y", "72"}, options);
  const platform::LocalTime after = platform::CurrentLocalTime();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, kCompleted);
  EXPECT_EQ(FileNames(out), (std::vector<std::string>{"doc0001.emf", "doc0002.emf"}));
  // The program is alone in its folder: no report was written beside it, and the help page is not
  // there either, so it has to be found under share/doc.
  EXPECT_EQ(FileNames(bin), std::vector<std::string>{"morvenda"});
  std::vector<std::string> reports = FileNames(state + "/morvenda");
  // Stops the test here if no report was written, since reports[0] is read below.
  ASSERT_EQ(reports.size(), 1u);
  auto dated = [](const platform::LocalTime& t) {
    char name[32];
    std::snprintf(name, sizeof(name), "%d_%02d_%02d.log", t.year, t.month, t.day);
    return std::string(name);
  };
  EXPECT_TRUE(reports[0] == dated(before) || reports[0] == dated(after)) << reports[0];
  EXPECT_EQ(ReadWholeFile(state + "/morvenda/" + reports[0]),
            Report(1, Section(0, doc, out + "/doc0001 - doc0002.emf", "Completed.")));

  // No arguments ask for the help, and the path printed must be that of the installed page.
  run = RunMorvenda(root, {}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, std::string(converter::CommandLineUsage()) + "Help file: " + prefix +
                            "/share/doc/morvenda/help.html\n");

  // Deleting a file needs write permission on its folder, so without this an ordinary user could
  // not remove the scratch tree.
  fs::permissions(bin, fs::perms::owner_all);
  fs::remove_all(root);
}

}  // namespace
}  // namespace morvenda::testing
