// Table-driven content tests: a snippet run on a page, checked by the errors
// it reports and the device calls it makes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "tests/support/recording_device.h"

namespace morvenda::testing {

struct ContentCase {
  const char* content;
  int reports;
  std::vector<std::string> expected;  // the content's device calls
};

inline void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.content; }

// Runs test.content on a page of a recording device and checks both.
inline void ExpectContentCase(const ContentCase& test) {
  RecordingDevice device;
  document::ErrorReportObserver reports;
  RunContentOnPage(test.content, &device);
  EXPECT_EQ(reports.Count(), test.reports) << test.content << ": " << reports.LastMessage();
  EXPECT_EQ(device.ContentLog(), test.expected) << test.content;
}

}  // namespace morvenda::testing
