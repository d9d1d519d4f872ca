/*
 * Runs ShowHelpPage with different display variables and search paths, using a fake xdg-open that
 * writes its arguments to a file. When a desktop is found and the program exists, the record must
 * hold the help path and the output stream must stay empty. Otherwise the usage text and the help
 * path go to the stream and no child process may exist.
 */
#include "platform/help_page.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/scoped_env.h"

namespace morvenda::platform {
namespace {

namespace fs = std::filesystem;

// Everything written to a temporary stream.
std::string Content(std::FILE* file) {
  std::string text;
  std::rewind(file);
  // The result stays an int until it is compared, so a 0xFF byte is not mistaken for EOF.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

// With or without a display, with or without xdg-open on PATH (a fake one
// that records its arguments).
TEST(ShowHelpPage, OpensOnADesktopElsePrintsTheUsage) {
  char pattern[] = "/tmp/morvenda-help-page-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  fs::create_directory(root + "/bin");
  fs::create_directory(root + "/empty");
  const std::string record = root + "/arguments";
  {
    // The inner block closes the script before it is run; an executable still open for writing
    // cannot be started on Linux.
    std::ofstream script(root + "/bin/xdg-open");
    // Prints one argument per line and then "end". A help path split at its blank would show up as
    // two lines.
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" end > '" << record << "'\n";
  }
  chmod((root + "/bin/xdg-open").c_str(), 0755);
  const std::string help = "/opt/my docs/help.html";

  struct Row {
    const char* display;
    const char* wayland;
    const char* pathFolder;
    bool opens;
  };
  for (const Row& row : {
           Row{nullptr, nullptr, "/bin", false},
           Row{"", "", "/bin", false},
           Row{":0", nullptr, "/empty", false},
           Row{":0", nullptr, "/bin", true},
           Row{nullptr, "wayland-0", "/bin", true},
       }) {
    SCOPED_TRACE(std::string(row.display ? row.display : "-") + " " +
                 (row.wayland ? row.wayland : "-") + " " + row.pathFolder);
    // A record left by the previous row would end the wait below at once.
    fs::remove(record);
    const morvenda::testing::ScopedEnv display("DISPLAY", row.display);
    const morvenda::testing::ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland);
    const morvenda::testing::ScopedEnv path("PATH", (root + row.pathFolder).c_str());
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ShowHelpPage(help, "Usage: x\n  -a  b\n", out), row.opens);
    if (row.opens) {
      EXPECT_EQ(Content(out), "");
      std::string recorded;
      // The opener runs on its own, so the record is polled for up to 500 * 20 ms, or ten seconds.
      // The shell creates the file before filling it, hence the wait for "end" and not for the
      // file.
      for (int i = 0; i < 500 && recorded.find("end\n") == std::string::npos; ++i) {
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        recorded = text.str();
        if (recorded.find("end\n") == std::string::npos) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      EXPECT_EQ(recorded, help + "\nend\n");
      // Collects finished children so that none is carried over into the next row.
      while (waitpid(-1, nullptr, 0) > 0) {
      }
    } else {
      EXPECT_EQ(Content(out), "Usage: x\n  -a  b\nHelp file: " + help + "\n");
      // Nothing was started.
      errno = 0;
      // With a child still running this would return 0; -1 with ECHILD means there is none.
      EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
      EXPECT_EQ(errno, ECHILD);
    }
    std::fclose(out);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace morvenda::platform
