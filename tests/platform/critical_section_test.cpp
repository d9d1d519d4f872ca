/*
 * Checks that one thread can nest entries into the lock and that several threads cannot hold it
 * together.
 */
#include "platform/critical_section.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace morvenda::platform {
namespace {

TEST(CriticalSectionTest, ReentersAndExcludes) {
  CriticalSection lock;
  lock.Enter();
  lock.Enter();  // the same thread may enter again
  lock.Leave();
  // Leaves must balance enters: with one still outstanding, the threads below would block for ever
  // and join would never return.
  lock.Leave();

  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CriticalSectionGuard guard(lock);
        CriticalSectionGuard again(lock);
        // A plain long loses updates when threads overlap, so only real exclusion gives 4 * 20000
        // = 80000.
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

}  // namespace
}  // namespace morvenda::platform
