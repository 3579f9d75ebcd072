// The tween library as scripts drive it: tweens made and chained from Lua, Lua functions as
// setters and completions, sequences with callbacks, kill by target, curves as eases; the
// engine's frames are stepped, never waited for.
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/lua/Lua.h"
#include "engine/tween/Tween.h"
#include "lua/bindings/Bindings.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

// Runs short Lua scripts against the tween bindings and checks what they produce as the engine
// advances 0.25 s per step, the value given to EngineTest. SetUp binds the framework and defines
// the log table and note; callbacks in the scripts append to that table, and Log joins it, so one
// string checks both the order and the number of calls. Each test has its own state, so Lua
// globals do not carry over.
class WrapTween : public EngineTest {
 protected:
  WrapTween() : EngineTest(0.25) {}
  void SetUp() override {
    EngineTest::SetUp();
    lua::BindFramework(state);
    state.DoString("log = {}; function note(what) log[#log + 1] = what end", "test");
  }
  // Tweens may hold Lua functions from state, so they are killed while it still exists; as a
  // member it is destroyed only after TearDown.
  void TearDown() override {
    engine::Tweens::KillAll();
    EngineTest::TearDown();
  }
  engine::lua::LuaValue Eval(const std::string& expression) {
    auto results = state.DoString("return " + expression, "test");
    return results.empty() ? engine::lua::LuaValue() : results.front();
  }
  std::string Log() { return Eval("table.concat(log, ',')").As<std::string>(); }
  engine::lua::LuaState state;
};

TEST_F(WrapTween, ChainedTweensWithLuaSettersAndCompletions) {
  state.DoString(R"(
    mover = SceneObject.New("Mover")
    move = Tweens.Move(mover.transform, Vector3.New(4, 0, 0), 1):SetEase(Ease.Linear)
                 :OnComplete(function() note("moved") end)
    Tweens.Float(0, 10, 0.5, function(v) note(string.format("%g", v)) end):SetEase(Ease.InQuad)
    looping = Tweens.Scale(mover.transform, Vector3.New(2, 2, 2), 1):SetLoops(-1, LoopType.Yoyo)
  )",
                 "test");
  // One step is a quarter of the move, so x is 4 * 0.25 = 1, and half of the 0.5 s float, where
  // InQuad gives 10 * 0.5^2 = 2.5.
  Step();
  EXPECT_FLOAT_EQ(Eval("mover.transform.position.x").As<float>(), 1);
  EXPECT_EQ(Log(), "2.5");
  Step();
  EXPECT_EQ(Log(), "2.5,10");
  EXPECT_TRUE(Eval("move:IsActive()").As<bool>());
  Step(2);
  EXPECT_EQ(Log(), "2.5,10,moved");
  EXPECT_FALSE(Eval("move:IsActive()").As<bool>());
  EXPECT_TRUE(Eval("Tweens.IsTweening(mover)").As<bool>());
  // The move has already ended, so the endless scale is the one tween left to count, and it must
  // end at its target of 2.
  EXPECT_EQ(Eval("Tweens.Kill(mover, true)").As<int>(), 1);
  EXPECT_FLOAT_EQ(Eval("mover.transform.localScale.x").As<float>(), 2);
  EXPECT_FALSE(Eval("looping:IsActive()").As<bool>());
  EXPECT_EQ(Eval("Tweens.TotalPlaying()").As<int>(), 0);
}

TEST_F(WrapTween, SequencesCallBackAndCurvesEase) {
  state.DoString(R"(
    local curve = AnimationCurve.New()
    curve:AddKey(0, 0)
    curve:AddKey(1, 1)
    values = {}
    local s = Tweens.Sequence()
    s:Append(Tweens.Float(0, 1, 1, function(v) values[#values + 1] = v end):SetEaseCurve(curve))
     :AppendCallback(function() note("end") end)
     :InsertCallback(0.5, function() note("half") end)
    s:OnComplete(function() note("done") end)
    length = s:Duration()
  )",
                 "test");
  EXPECT_FLOAT_EQ(Eval("length").As<float>(), 1);
  // Two steps reach 0.5 s with one setter call per step, which makes values[2] the halfway value.
  Step(2);
  EXPECT_EQ(Log(), "half");
  // Flat tangents 0 -> 1: -2s^3 + 3s^2 at s = 1/2.
  EXPECT_FLOAT_EQ(Eval("values[2]").As<float>(), 0.5f);
  Step(2);
  EXPECT_EQ(Log(), "half,end,done");
  EXPECT_EQ(Eval("Ease.InOutBounce").As<int>(), 30);
  EXPECT_EQ(Eval("LoopType.Yoyo").As<int>(), 1);
}

}  // namespace
}  // namespace skiff::test
