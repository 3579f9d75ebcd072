// Shared by the kernel's tests: a fresh engine on the test clock for every test, the log
// captured instead of printed, and a component that records each hook it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace skiff::engine::testing {

// Being an inline function, this has a single static vector shared by the whole program, so probes
// and tests in different translation units see the same record.
inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Records "<tag>.<Hook>" for every hook.
class Probe : public Component {
 public:
  std::string tag = "probe";
  void Awake() override { Record("Awake"); }
  void OnEnable() override { Record("OnEnable"); }
  void Start() override { Record("Start"); }
  void Update() override { Record("Update"); }
  void LateUpdate() override { Record("LateUpdate"); }
  void FixedUpdate() override { Record("FixedUpdate"); }
  void OnDisable() override { Record("OnDisable"); }
  void OnDestroy() override { Record("OnDestroy"); }
  void OnApplicationPause(bool p) override { Record(p ? "Pause(true)" : "Pause(false)"); }
  void OnApplicationFocus(bool f) override { Record(f ? "Focus(true)" : "Focus(false)"); }
  void OnApplicationQuit() override { Record("Quit"); }

 protected:
  void Record(const char* hook) { Events().push_back(tag + "." + hook); }
};

class EngineTest : public ::testing::Test {
 protected:
  // The sink is added before Reset so that lines logged while resetting are captured. The record
  // is cleared last, which drops hooks that leftover objects ran during that Reset.
  void SetUp() override {
    Log::SetStderr(false);
    // The line arrives as a view, so it is copied into a string to be kept. The lambda holds this,
    // so the sink must be removed before the fixture ends.
    sink_ = Log::AddSink([this](LogLevel level, std::string_view line) { lines.emplace_back(level, std::string(line)); });
    Engine::Instance().SetClock(std::make_unique<TestClock>(0.1));
    Engine::Instance().Reset();
    Events().clear();
  }
  void TearDown() override {
    Engine::Instance().Reset();
    Log::RemoveSink(sink_);
    Log::SetStderr(true);
  }
  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) Engine::Instance().Step();
  }
  // The cast is unchecked: it holds only while the engine still has the TestClock installed by
  // SetUp.
  TestClock& clock() { return static_cast<TestClock&>(Engine::Instance().clock()); }
  std::vector<std::string> TakeEvents() {
    auto e = Events();
    Events().clear();
    return e;
  }
  // Matches the exact level, not that level and above. An empty text counts each line of the
  // level.
  int CountLines(LogLevel level, std::string_view contains) const {
    int n = 0;
    for (auto& [l, text] : lines)
      if (l == level && text.find(contains) != std::string::npos) ++n;
    return n;
  }

  std::vector<std::pair<LogLevel, std::string>> lines;

 private:
  int sink_ = 0;
};

}  // namespace skiff::engine::testing
