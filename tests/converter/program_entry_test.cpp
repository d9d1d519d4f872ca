/*
 * Checks how RunProgram turns a command line, given as one text or as separate words, into
 * settings, a status and paths to open. FakeRun supplies the services: its callbacks store the
 * settings handed to the run and every path opened, so a test sets the outcome, calls RunProgram
 * once and then compares the status with those records. The last test swaps in the default command
 * line services and puts a script named xdg-open on PATH, so the help path crosses a real process
 * boundary and comes back through a file.
 */
#include "converter/program_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"

namespace morvenda::converter {
namespace {

// Stands in for the conversion run and the shell, and records what reached them.
struct FakeRun {
  // Read when the run callback is called, not when Services() is, so a test may set it at any time
  // before RunProgram.
  RunOutcome outcome = RunOutcome::Completed;
  // Stays empty until the run callback is called, which is how the tests tell "no run" from a run
  // with default settings.
  std::optional<ConversionSettings> received;
  std::vector<std::string> opened;

  // The callbacks capture this, so the fake has to stay in place and outlive the services made
  // from it.
  ProgramServices Services() {
    ProgramServices services;
    services.commandLine.outputVariant = 0;
    services.commandLine.openInShell = [this](const std::string& path) { opened.push_back(path); };
    // A copy of the same callback: a help file shown and a folder opened land in one list, in call
    // order.
    services.commandLine.showHelp = services.commandLine.openInShell;
    services.runConversions = [this](const ConversionSettings& settings) {
      received = settings;
      return outcome;
    };
    return services;
  }
};

TEST(RunProgram, EmptyCommandLineOnlyOpensHelp) {
  for (const char* text : {"", "    "}) {
    FakeRun fake;
    EXPECT_EQ(RunProgram(text, fake.Services()), 0);
    EXPECT_FALSE(fake.received.has_value());
    EXPECT_EQ(fake.opened, std::vector<std::string>{MakeExeFolderPath("help.html")});
  }
}

TEST(RunProgram, HandsTheParsedSettingsToTheRun) {
  FakeRun fake;
  EXPECT_EQ(RunProgram("  -i /in/a.pdf -x 300 -a  ", fake.Services()), 0);
  ASSERT_TRUE(fake.received.has_value());
  EXPECT_EQ(fake.received->inputTexts, std::vector<std::string>{"/in/a.pdf"});
  EXPECT_EQ(fake.received->xResolution, 300);
  EXPECT_FALSE(fake.received->showSummary);
  EXPECT_TRUE(fake.opened.empty());
}

// The folder is opened only when -v and -o are both given and the outcome is not NothingDone; a
// failure of some files still opens it. The path arrives with exactly one closing slash, whether
// or not the text had it. Completed, SomeFilesFailed and NothingDone map to 0, 1 and 2.
TEST(RunProgram, OpensTheOutputFolderAfterARunThatDidSomething) {
  struct Row {
    const char* text;
    RunOutcome outcome;
    int status;
    std::vector<std::string> opened;
  };
  for (const Row& row : {
           Row{"-v -o /tmp/x", RunOutcome::Completed, 0, {"/tmp/x/"}},
           Row{"-v -o /tmp/x/", RunOutcome::SomeFilesFailed, 1, {"/tmp/x/"}},
           Row{"-v -o /tmp/x", RunOutcome::NothingDone, 2, {}},
           Row{"-v", RunOutcome::Completed, 0, {}},
           Row{"-o /tmp/x", RunOutcome::Completed, 0, {}},
       }) {
    FakeRun fake;
    fake.outcome = row.outcome;
    EXPECT_EQ(RunProgram(row.text, fake.Services()), row.status) << row.text;
    EXPECT_EQ(fake.opened, row.opened) << row.text;
  }
}

// Asking for the help without an input is a whole run: status 0, nothing
// converted. With an input the run goes on after the help.
TEST(RunProgram, HelpAloneEndsTheRunWithZero) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-?"}, std::vector<std::string>{"-?", "-x", "300"}}) {
    FakeRun fake;
    // Had the run been called, this outcome would give status 2; the expected 0 therefore also
    // shows that it was not.
    fake.outcome = RunOutcome::NothingDone;
    EXPECT_EQ(RunProgram(words, fake.Services()), 0);
    EXPECT_FALSE(fake.received.has_value());
    EXPECT_EQ(fake.opened, std::vector<std::string>{MakeExeFolderPath("help.html")});
  }
  FakeRun fake;
  fake.outcome = RunOutcome::NothingDone;
  EXPECT_EQ(RunProgram("-? -i /in/none.pdf", fake.Services()), 2);
  ASSERT_TRUE(fake.received.has_value());
  EXPECT_EQ(fake.received->inputTexts, std::vector<std::string>{"/in/none.pdf"});
  EXPECT_EQ(fake.opened, std::vector<std::string>{MakeExeFolderPath("help.html")});
}

// The arguments reach the run whole: a blank and a quote stay in the value.
TEST(RunProgram, ArgumentsReachTheRunWhole) {
  FakeRun fake;
  EXPECT_EQ(RunProgram(std::vector<std::string>{"-i", "/in/a \"b.pdf", "-o", "/tmp/x \"y"},
                       fake.Services()),
            0);
  ASSERT_TRUE(fake.received.has_value());
  EXPECT_EQ(fake.received->inputTexts, std::vector<std::string>{"/in/a \"b.pdf"});
  EXPECT_EQ(fake.received->outputFolder, "/tmp/x \"y");
  // Clears the records of the first call. The object keeps its address, and Services() below binds
  // new callbacks to it.
  fake = FakeRun();
  EXPECT_EQ(RunProgram(std::vector<std::string>{}, fake.Services()), 0);
  EXPECT_FALSE(fake.received.has_value());
  EXPECT_EQ(fake.opened, std::vector<std::string>{MakeExeFolderPath("help.html")});
}

// On a desktop the real services reach it through xdg-open on PATH; a fake
// one records its arguments, one a line.
TEST(RunProgram, RealShellGetsTheHelpFile) {
  char pattern[] = "/tmp/morvenda-entry-test-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable array, and root
  // may be copied only afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  const std::string record = root + "/arguments";
  {
    std::ofstream script(root + "/xdg-open");
    // The first line is the argument count, then come the arguments, then "end". The shell creates
    // the record before printf fills it, so only the closing "end" shows that it is complete.
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" end > '" << record << "'\n";
  }
  // The stream above is closed by its block first: Linux refuses to execute a file that is still
  // open for writing.
  chmod((root + "/xdg-open").c_str(), 0755);
  const testing::ScopedEnv path("PATH", root.c_str());
  const testing::ScopedEnv display("DISPLAY", ":0");

  ProgramServices services;
  services.commandLine = DefaultCommandLineServices();
  bool ran = false;
  services.runConversions = [&ran](const ConversionSettings&) {
    ran = true;
    return RunOutcome::Completed;
  };
  EXPECT_EQ(RunProgram("  ", services), 0);
  std::string content;
  // The script runs in another process and may finish after RunProgram returns, so the record is
  // polled: 500 tries of 20 ms, about ten seconds at most.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    content = text.str();
    // The size test comes first because size() - 4 would wrap around for a shorter text.
    if (content.size() >= 4 && content.compare(content.size() - 4, 4, "end\n") == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Collects the remaining child processes before the folder with the script is removed.
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  EXPECT_EQ(content, "1\n" + MakeExeFolderPath("help.html") + "\nend\n");
  EXPECT_FALSE(ran);

  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace morvenda::converter
