/*
 * Checks that an argument array becomes a list of words with the bytes of each argument unchanged,
 * whatever blanks or quotes it holds.
 */
#include "platform/command_line_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvenda::platform {
namespace {

TEST(CommandLineWords, EveryArgumentStaysOneWordAsGiven) {
  const char* arguments[] = {"morvenda",
                             "-o",
                             "/tmp/x \"y",
                             "",
                             "say\"what\"",
                             "tab\there",
                             "\"quoted\"",
                             " ",
                             "-e",
                             "1, 3",
                             "/\xc3\xa9t\xc3\xa9/b.pdf"};
  // Eleven entries go in and ten words come out, since the program name is dropped. The empty
  // string and the single blank must survive as words of their own.
  EXPECT_EQ(
      CommandLineWords(11, arguments),
      (std::vector<std::string>{"-o", "/tmp/x \"y", "", "say\"what\"", "tab\there", "\"quoted\"",
                                " ", "-e", "1, 3", "/\xc3\xa9t\xc3\xa9/b.pdf"}));
}

TEST(CommandLineWords, ProgramNameAndNullEntriesAreLeftOut) {
  const char* arguments[] = {"/usr/bin/morvenda with blank", nullptr, "-a"};
  // The count of 3 includes the null entry, which is skipped without ending the list, so "-a" is
  // still found.
  EXPECT_EQ(CommandLineWords(3, arguments), std::vector<std::string>{"-a"});
  EXPECT_TRUE(CommandLineWords(1, arguments).empty());
  EXPECT_TRUE(CommandLineWords(0, nullptr).empty());
}

}  // namespace
}  // namespace morvenda::platform
