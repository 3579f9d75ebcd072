// Shared by the kernel's tests: the engine fixture of tests/support, and a component that records
// each hook it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
using namespace skiff::engine;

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

// The shared engine fixture, with the probes' record emptied before each test.
class KernelTest : public skiff::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Events().clear();
  }
  std::vector<std::string> TakeEvents() {
    auto e = Events();
    Events().clear();
    return e;
  }
};

}  // namespace skiff::test
