/*
 * Checks that ShellOpen hands a path to xdg-open as one argument and returns false when there is
 * no program or no path. SetUp builds a private folder with a fake xdg-open that records its
 * arguments; each test points PATH at a folder of its choice, calls ShellOpen and looks at the
 * record. TearDown puts PATH back before it removes the folder.
 */
#include "platform/shell_open.h"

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

namespace morvenda::platform {
namespace {

namespace fs = std::filesystem;

// A PATH holding only a fake xdg-open, which writes its arguments (one a
// line, then "end") into a file of the test folder.
class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvenda-shell-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ + "/bin");
    fs::create_directory(root_ + "/empty");
    record_ = root_ + "/arguments";
    std::ofstream script(root_ + "/bin/xdg-open");
    // The argument count comes first, so a path split into words would show as a count above 1.
    // The closing end tells a finished record from one still being written.
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" end > '" << record_ << "'\n";
    script.close();
    chmod((root_ + "/bin/xdg-open").c_str(), 0755);
    if (const char* path = std::getenv("PATH")) oldPath_ = path;
  }
  void TearDown() override {
    if (oldPath_) setenv("PATH", oldPath_->c_str(), 1);
    // Waits until this process has no children left, so that no child is still writing into the
    // folder while it is removed.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    fs::remove_all(root_);
  }
  // The recorded arguments once the fake has finished, or nothing.
  std::optional<std::string> WaitForRecord() {
    // 500 tries, 20 ms apart, give the fake about 10 seconds.
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(record_);
      std::stringstream text;
      text << in.rdbuf();
      std::string content = text.str();
      if (content.size() >= 4 && content.compare(content.size() - 4, 4, "end\n") == 0) {
        return content;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  std::string root_;
  std::string record_;
  std::optional<std::string> oldPath_;
};

TEST_F(ShellOpenTest, PassesThePathAsOneArgument) {
  setenv("PATH", (root_ + "/bin").c_str(), 1);
  // Passed unquoted through a shell, the spaces would split this path and the semicolon would
  // start a second command.
  const std::string path = root_ + "/my \"odd\" folder; rm -rf x/";
  ASSERT_TRUE(ShellOpen(path));
  std::optional<std::string> record = WaitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, "1\n" + path + "\nend\n");
}

TEST_F(ShellOpenTest, SkippedWhenAbsentOrEmpty) {
  setenv("PATH", (root_ + "/empty").c_str(), 1);
  EXPECT_FALSE(ShellOpen(root_));
  setenv("PATH", (root_ + "/bin").c_str(), 1);
  EXPECT_FALSE(ShellOpen(""));
  // Without this wait the check below could pass merely because a child had not written yet.
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace morvenda::platform
