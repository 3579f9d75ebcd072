// SingletonObject: one instance however many threads race for the first read, and a
// constructor that throws leaves no instance and no held lock.
#include "core/SingletonObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace skiff::test {
namespace {

std::atomic<int> g_constructed{0};

class Counted : public SingletonObject<Counted> {
 public:
  Counted() {
    ++g_constructed;
    // Widen the window in which a second thread could slip past an unlocked test.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  }
  int value = 42;
};

std::atomic<int> g_attempts{0};

class FailsOnce : public SingletonObject<FailsOnce> {
 public:
  FailsOnce() {
    if (g_attempts++ == 0) throw std::runtime_error("first construction fails");
  }
};

class AsksForItself : public SingletonObject<AsksForItself> {
 public:
  AsksForItself() { AsksForItself::Instance(); }
};

TEST(SingletonObject, FirstCreationIsSafeAcrossThreads) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::vector<Counted*> seen(8, nullptr);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      seen[static_cast<std::size_t>(t)] = &Counted::Instance();
    });
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(g_constructed.load(), 1);
  for (Counted* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(seen[0]->value, 42);
}

TEST(SingletonObject, ThrowingConstructorStoresNothingAndReleasesTheLock) {
  EXPECT_THROW(FailsOnce::Instance(), std::runtime_error);
  EXPECT_FALSE(FailsOnce::HasInstance());
  // Would deadlock here if the lock had stayed held.
  FailsOnce& second = FailsOnce::Instance();
  EXPECT_EQ(&second, &FailsOnce::Instance());
  EXPECT_EQ(g_attempts.load(), 2);
}

TEST(SingletonObject, ConstructorAskingForItselfFailsInsteadOfDeadlocking) {
  EXPECT_THROW(AsksForItself::Instance(), std::logic_error);
  EXPECT_FALSE(AsksForItself::HasInstance());
}

}  // namespace
}  // namespace skiff::test
