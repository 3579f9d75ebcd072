// The engine fixture and its log capture, as the suites lean on them: lines by level, a bounded
// wait for lines from another thread, and frames of the length the fixture picked.
#include "tests/support/EngineTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Time.h"

namespace skiff::test {
namespace {

using engine::Log;
using engine::LogLevel;

TEST(LogCapture, KeepsTheLinesOfItsLifetimeByLevel) {
  Log::Error("before");
  std::vector<std::string> texts;
  {
    LogCapture log;
    Log::Info("one");
    Log::Error("two");
    Log::Exception(std::runtime_error("three"));
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(log.LinesOf(LogLevel::Error), (std::vector<std::string>{"two"}));
    EXPECT_EQ(log.LinesOf({LogLevel::Error, LogLevel::Exception}), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(log.Count(LogLevel::Info, "on"), 1);
    EXPECT_TRUE(log.Contains("hre"));
    log.Clear();
    EXPECT_TRUE(log.empty());
    Log::Info("four");
    texts = log.Texts();
  }
  Log::Info("after");
  EXPECT_EQ(texts, (std::vector<std::string>{"four"}));
}

TEST(LogCapture, WaitsBoundedForLinesFromAnotherThread) {
  LogCapture log;
  std::thread writer([] {
    Log::Info("end of input: a");
    Log::Info("end of input: b");
  });
  EXPECT_TRUE(log.WaitFor("end of input", 2, std::chrono::seconds(10)));
  writer.join();
  EXPECT_FALSE(log.WaitFor("end of input", 3, std::chrono::milliseconds(1)));
}

class QuarterFrames : public EngineTest {
 protected:
  QuarterFrames() : EngineTest(0.25) {}
};

TEST_F(QuarterFrames, StepsFramesOfTheChosenLengthFromZero) {
  EXPECT_EQ(engine::Time::time(), 0.0);
  Step(3);
  EXPECT_EQ(engine::Time::time(), 0.75);
  clock().SetDelta(0.5);
  Step();
  EXPECT_EQ(engine::Time::time(), 1.25);
}

}  // namespace
}  // namespace skiff::test
