#include "converter/conversion_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/converter/test_documents.h"

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;

// A program in prefix/bin finds its page beside itself first, then where the
// install rule puts it, prefix/share/doc/morvenda/.
TEST(FindHelpFile, BesideTheProgramThenInstalledThenBeside) {
  const std::string prefix = testing::MakeScratchFolder("help");
  ASSERT_FALSE(prefix.empty());
  const std::string bin = prefix + "/bin";
  const std::string installed = prefix + "/share/doc/morvenda/help.html";
  fs::create_directories(bin);
  EXPECT_EQ(FindHelpFile(bin), bin + "/help.html");

  fs::create_directories(fs::path(installed).parent_path());
  testing::WriteTestFile(installed, "<html></html>\n");
  EXPECT_EQ(FindHelpFile(bin), installed);
  EXPECT_EQ(FindHelpFile(bin + "/"), installed);

  testing::WriteTestFile(bin + "/help.html", "<html></html>\n");
  EXPECT_EQ(FindHelpFile(bin), bin + "/help.html");

  // A folder of that name is no help file.
  fs::remove(bin + "/help.html");
  fs::create_directory(bin + "/help.html");
  EXPECT_EQ(FindHelpFile(bin), installed);

  EXPECT_EQ(FindHelpFile(""), "help.html");
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace morvenda::converter
