// A lock for the engine's critical sections. Recursive, because a holder may
// call back into code that takes the same lock.
#pragma once

#include <mutex>

namespace morvenda::platform {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

  // So that std::lock_guard and std::unique_lock can hold it.
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a CriticalSection for the life of a scope.
using CriticalSectionGuard = std::lock_guard<CriticalSection>;

}  // namespace morvenda::platform
