// The engine's one entry point for recoverable errors. Callers report and go
// on with a substitute value; nothing is printed.
#pragma once

#include <cstdint>
#include <string>

namespace morvenda::document {

// position: byte offset in the file or stream where the fault was found, or -1.
// The format and arguments follow printf.
void ReportError(int64_t position, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Test-only: sees every report while it exists. The message is formatted only
// when an observer is installed, so normal runs pay nothing for it. Observers
// nest; the newest one sees the reports and the previous one comes back when it
// is destroyed. Not thread-safe; the engine reports from its one thread.
class ErrorReportObserver {
 public:
  ErrorReportObserver();
  ~ErrorReportObserver();
  ErrorReportObserver(const ErrorReportObserver&) = delete;
  ErrorReportObserver& operator=(const ErrorReportObserver&) = delete;

  int Count() const { return count_; }
  int64_t LastPosition() const { return lastPosition_; }
  const std::string& LastMessage() const { return lastMessage_; }
  // Forgets what was seen so far.
  void Reset();

 private:
  friend void ReportError(int64_t, const char*, ...);
  ErrorReportObserver* previous_;
  int count_ = 0;
  int64_t lastPosition_ = -1;
  std::string lastMessage_;
};

}  // namespace morvenda::document
