/*
 * Checks the exact line written to standard error for each kind of message and for warnings.
 */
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
    // Capturing is started anew for each row, because fetching the captured text also ends the
    // capture.
    ShowMessageBox("Caption", "Text.", row.kind);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.line);
  }
}

TEST(MessageBox, WarningIsOneStandardErrorLine) {
  ::testing::internal::CaptureStderr();
  // Takes no kind, yet the line has the same shape, with "warning" in the place of the kind.
  WriteWarning("Caption", "a.pdf: text.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: warning: a.pdf: text.\n");
}

}  // namespace
}  // namespace morvenda::platform
