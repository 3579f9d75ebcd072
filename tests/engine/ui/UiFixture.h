// Shared by the UI tests: a fresh engine on the test clock, the default screen, and helpers
// that build a canvas with rectangles on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
using namespace skiff::engine;

class UiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::Reset();
  }
  void TearDown() override {
    EngineTest::TearDown();
    Screen::Reset();
  }

  static Canvas* MakeCanvas(const std::string& name) { return SceneObject::Create(name)->AddComponent<Canvas>(); }
  // A child with a RectTransform anchored at its parent's bottom-left, pivot there too, so
  // the rectangle is simply (x, y, w, h) inside the parent.
  static RectTransform* MakeRect(SceneObject* parent, const std::string& name, Rect r) {
    auto* rt = SceneObject::Create(name, parent)->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->sizeDelta = r.size();
    rt->anchoredPosition = r.position();
    return rt;
  }
  template <class G = Image>
  static G* MakeGraphic(SceneObject* parent, const std::string& name, Rect r) {
    return MakeRect(parent, name, r)->sceneObject().template AddComponent<G>();
  }
};

inline void ExpectRect(const Rect& expected, const Rect& actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-3f);
  EXPECT_NEAR(expected.y, actual.y, 1e-3f);
  EXPECT_NEAR(expected.width, actual.width, 1e-3f);
  EXPECT_NEAR(expected.height, actual.height, 1e-3f);
}

}  // namespace skiff::test
