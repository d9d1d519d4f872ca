/*
 * Keeps a linked stack of observers whose head receives each report: constructing one pushes it,
 * destroying it pops it, and ReportError fills the head's fields directly.
 */
#include "engine/document/error_report.h"

#include <cstdarg>
#include <cstdio>

#include "engine/document/engine_settings.h"

namespace morvenda::document {

namespace {
ErrorReportObserver* activeObserver = nullptr;
}  // namespace

void ReportError(int64_t position, const char* format, ...) {
  // The flag is read (without the settings lock) but nothing is printed either
  // way: this build has no message output.
  if (ActiveEngineSettings) (void)ActiveEngineSettings->SuppressMessages();

  ErrorReportObserver* observer = activeObserver;
  if (!observer) return;
  observer->count_++;
  observer->lastPosition_ = position;
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (needed < 0) {
    // A formatting failure still counts, with its position kept.
    observer->lastMessage_.clear();
  } else {
    // One extra byte holds the terminator: "abc" needs 3, gets 4, then shrinks to 3.
    observer->lastMessage_.assign(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(observer->lastMessage_.data(), observer->lastMessage_.size(), format, again);
    observer->lastMessage_.resize(static_cast<size_t>(needed));
  }
  va_end(again);
}

ErrorReportObserver::ErrorReportObserver() : previous_(activeObserver) { activeObserver = this; }

// Observers must be destroyed newest first, or activeObserver would point to a dead one.
ErrorReportObserver::~ErrorReportObserver() { activeObserver = previous_; }

void ErrorReportObserver::Reset() {
  count_ = 0;
  lastPosition_ = -1;
  lastMessage_.clear();
}

}  // namespace morvenda::document
