/*
 * Checks how an argument array is joined into one line of text, with blanks between arguments and
 * quotes around those that are empty or contain a space.
 */
#include "platform/command_line_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvenda::platform {
namespace {

// Puts a program name in front, because CommandLineText leaves out the first entry.
std::string TextOf(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "morvenda");
  return CommandLineText(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineText, QuotesOnlyArgumentsThatWouldSplitOrVanish) {
  struct Row {
    std::vector<const char*> arguments;
    std::string text;
  };
  for (const Row& row : {
           Row{{}, ""},
           Row{{"-i", "/in/a.pdf", "-x", "300"}, "-i /in/a.pdf -x 300"},
           Row{{"-o", "/tmp/my folder", "-a"}, "-o \"/tmp/my folder\" -a"},
           Row{{"-o", "", "x"}, "-o \"\" x"},
           Row{{"-e", "1, 3"}, "-e \"1, 3\""},
           Row{{"tab\there"}, "tab\there"},
           Row{{"say\"what\""}, "say\"what\""},
           Row{{"/\xc3\xa9t\xc3\xa9/b.pdf"}, "/\xc3\xa9t\xc3\xa9/b.pdf"},
       }) {
    EXPECT_EQ(TextOf(row.arguments), row.text);
  }
}

TEST(CommandLineText, ProgramNameIsLeftOut) {
  const char* arguments[] = {"/usr/bin/morvenda with blank"};
  EXPECT_EQ(CommandLineText(1, arguments), "");
  EXPECT_EQ(CommandLineText(0, nullptr), "");
}

}  // namespace
}  // namespace morvenda::platform
