/*
 * Checks that a report reaches the innermost living observer, which counts it and keeps the last
 * position and formatted message, even with no settings active and nothing printed.
 */
#include "engine/document/error_report.h"

#include <gtest/gtest.h>

#include "engine/document/engine_settings.h"

namespace morvenda::document {
namespace {

TEST(ErrorReportTest, WithoutSettingsPrintsNothing) {
  // This pointer is global, so it is put back before the checks to keep later tests unaffected.
  EngineSettings* saved = ActiveEngineSettings;
  ActiveEngineSettings = nullptr;
  ErrorReportObserver observer;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ReportError(-1, "no position");
  ReportError(1234567890123, "Bad %s at %d", "token", 7);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  ActiveEngineSettings = saved;
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(observer.Count(), 2);
  EXPECT_EQ(observer.LastPosition(), 1234567890123);
  EXPECT_EQ(observer.LastMessage(), "Bad token at 7");
}

TEST(ErrorReportTest, ObserversNest) {
  ReportError(0, "before any observer");
  ErrorReportObserver outer;
  ReportError(1, "one");
  {
    ErrorReportObserver inner;
    ReportError(2, "two %02x", 10);
    EXPECT_EQ(inner.Count(), 1);
    EXPECT_EQ(inner.LastMessage(), "two 0a");
  }
  ReportError(3, "three");
  // Counts "one" and "three": the report before outer existed is not credited to it, and "two"
  // went to inner alone.
  EXPECT_EQ(outer.Count(), 2);
  EXPECT_EQ(outer.LastPosition(), 3);
  outer.Reset();
  EXPECT_EQ(outer.Count(), 0);
  EXPECT_EQ(outer.LastMessage(), "");
}

}  // namespace
}  // namespace morvenda::document
