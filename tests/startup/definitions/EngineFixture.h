// Test fixture pieces for the definitions: the engine on its test clock, reset around each
// test, and a capture of the engine's log lines (RuntimeDebug switched on so its lines reach
// the engine log too).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "util/RuntimeDebug.h"

namespace skiff::testing {

class LogCapture {
 public:
  LogCapture() {
    RuntimeDebug::IsEnable = true;
    sink_ = engine::Log::AddSink([this](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() {
    engine::Log::RemoveSink(sink_);
    RuntimeDebug::IsEnable = false;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool Contains(std::string_view text) const {
    for (const auto& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> lines;

 private:
  int sink_ = 0;
};

// Engine reset to frame 0 on a test clock of 0.1 s frames, before and after each test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.1));
    engine::Engine::Instance().Reset();
  }
  void TearDown() override { engine::Engine::Instance().Reset(); }

  static void Steps(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Instance().Step();
  }
};

}  // namespace skiff::testing
