// A reset engine on a test clock of quarter-second frames, with no tween left over between
// tests, and a scene object whose transform the tweens move.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/tween/Tween.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {

using engine::Ease;
using engine::LoopType;
using engine::Tweens;
using engine::Vector3;

class TweenTest : public EngineTest {
 protected:
  TweenTest() : EngineTest(0.25) {}
  void SetUp() override {
    EngineTest::SetUp();
    engine::Tweens::KillAll();
    object = engine::SceneObject::Create("Mover");
  }
  void TearDown() override {
    engine::Tweens::KillAll();
    engine::Time::SetTimeScale(1);
    EngineTest::TearDown();
  }
  static void SetFrame(double seconds) {
    static_cast<engine::TestClock&>(engine::Engine::Instance().clock()).SetDelta(seconds);
  }
  engine::Transform& transform() { return object->transform(); }

  // A callback that records `name` in `log` each time it runs.
  static Callback<> Note(std::vector<std::string>& log, std::string name) {
    return Callback<>::FromFunction([&log, name] { log.push_back(name); });
  }

  engine::SceneObject* object = nullptr;
};

}  // namespace skiff::test
