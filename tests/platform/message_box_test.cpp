#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace morvenda::platform {
namespace {

TEST(MessageBox, OneStandardErrorLineWithCaptionKindAndText) {
  struct Row {
    MessageKind kind;
    const char* line;
  };
  for (const Row& row : {Row{MessageKind::Error, "Caption: error: Text.\n"},
                         Row{MessageKind::Exclamation, "Caption: exclamation: Text.\n"},
                         Row{MessageKind::Information, "Caption: information: Text.\n"}}) {
    ::testing::internal::CaptureStderr();
    ShowMessageBox("Caption", "Text.", row.kind);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.line);
  }
}

}  // namespace
}  // namespace morvenda::platform
