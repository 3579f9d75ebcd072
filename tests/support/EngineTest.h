// The engine as tests drive it: LogCapture collects the engine log's lines while it lives (off
// stderr unless asked; tests may wait, bounded, for lines other threads log), EngineTest gives each test a reset engine
// on a TestClock whose frame length the fixture picks, and a capture of its log. Frames are stepped, never waited for.
//
// The engine and its log are process-wide, so a fixture resets the engine before and after each
// test; the capture locks, because lines may come from the task pool's threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"

namespace skiff::test {

struct LogLine {
  engine::LogLevel level;
  std::string text;
};

class LogCapture {
 public:
  // quiet: the lines go only here (and to the other sinks) while the capture lives.
  explicit LogCapture(bool quiet = true) : quiet_(quiet) {
    // Quiet while any quiet capture lives: one ending inside another leaves stderr off.
    if (quiet_ && quietCaptures_++ == 0) engine::Log::SetStderr(false);
    sink_ = engine::Log::AddSink([this](engine::LogLevel level, std::string_view text) {
      {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, std::string(text)});
      }
      logged_.notify_all();
    });
  }
  ~LogCapture() {
    engine::Log::RemoveSink(sink_);
    if (quiet_ && --quietCaptures_ == 0) engine::Log::SetStderr(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The texts of every line, or of the lines of one level.
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_) out.push_back(line.text);
    return out;
  }
  std::vector<std::string> LinesOf(engine::LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_)
      if (line.level == level) out.push_back(line.text);
    return out;
  }
  std::vector<std::string> LinesOf(std::initializer_list<engine::LogLevel> levels) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_)
      for (auto level : levels)
        if (line.level == level) out.push_back(line.text);
    return out;
  }
  // Lines of that level whose text holds `contains`.
  int Count(engine::LogLevel level, std::string_view contains) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& line : lines_)
      if (line.level == level && line.text.find(contains) != std::string::npos) ++n;
    return n;
  }
  // Whether any line, of any level, holds `text`.
  bool Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
      if (line.text.find(text) != std::string::npos) return true;
    return false;
  }
  // Waits (bounded) until `count` lines hold `text`, for lines other threads log; false when
  // they did not come in time.
  bool WaitFor(std::string_view text, int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, limit, [&] {
      int n = 0;
      for (const auto& line : lines_)
        if (line.text.find(text) != std::string::npos) ++n;
      return n >= count;
    });
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return lines_.empty();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  bool quiet_;
  static inline int quietCaptures_ = 0;  // captures live on the main thread
  int sink_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<LogLine> lines_;
};

// A fresh engine at frame 0 on a TestClock of `frameSeconds` frames for each test.
class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(double frameSeconds = 0.1) : frameSeconds_(frameSeconds) {}

  void SetUp() override {
    engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(frameSeconds_));
    engine::Engine::Instance().Reset();
  }
  void TearDown() override { engine::Engine::Instance().Reset(); }

  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::Engine::Instance().Step();
  }
  // Steps frames until done() holds, for work on other threads (a request, an unpack) that ends
  // in a main-thread post; false if it has not within `bound` of real time, which only a hung
  // worker reaches (a frame count would be too short under ThreadSanitizer).
  static bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::Engine::Instance().Step();
      std::this_thread::yield();
    }
    return true;
  }
  static engine::TestClock& clock() { return static_cast<engine::TestClock&>(engine::Engine::Instance().clock()); }

  LogCapture log;

 private:
  double frameSeconds_;
};

}  // namespace skiff::test
