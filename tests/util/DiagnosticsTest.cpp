// CheckFrame removes itself on its second frame; DebugHelper.Assert writes an engine error.
#include <gtest/gtest.h>

#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "tests/support/EngineTest.h"
#include "util/CheckFrame.h"
#include "util/DebugHelper.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

// Steps the engine one frame at a time to follow a component's lifetime, and reads the captured
// log to see where a failed assertion is written.
class DiagnosticsTest : public test::EngineTest {};

TEST_F(DiagnosticsTest, CheckFrameGoesOnItsSecondFrameAndLeavesItsObject) {
  auto* object = engine::SceneObject::Create("HideLoadingPage");
  // A Ref can be asked whether its target still lives, which a raw pointer could not answer once
  // the component is destroyed.
  engine::Ref<CheckFrame> check(object->AddComponent<CheckFrame>());
  engine::Ref<engine::SceneObject> holder(object);
  Step();
  ASSERT_TRUE(check.alive());
  EXPECT_EQ(check->frameCnt, 1);
  Step();
  EXPECT_FALSE(check.alive());
  EXPECT_TRUE(holder.alive());
  EXPECT_EQ(holder->GetComponent<CheckFrame>(), nullptr);
}

TEST_F(DiagnosticsTest, AssertWritesItsMessageAsAnEngineErrorOnlyWhenFalse) {
  RuntimeDebug::ResetConsole();
  // Switched on, so that an empty logList means the message bypassed the console rather than being
  // silenced.
  RuntimeDebug::IsEnable = true;
  DebugHelper::Assert(true, "holds");
  DebugHelper::Assert(false, "broken");
  EXPECT_EQ(log.LinesOf(engine::LogLevel::Error), (std::vector<std::string>{"broken"}));
  EXPECT_TRUE(RuntimeDebug::logList.empty()) << "not on the console";
  RuntimeDebug::ResetConsole();
}

}  // namespace
}  // namespace skiff::test
