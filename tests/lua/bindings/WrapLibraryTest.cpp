// The utility library's Lua forms: actions from Lua run on the main thread after the frame and
// count for WaitAllTask, ref results as extra results, the seed and the main camera as fields of
// the shared table, the binary form of nested tables, and the formats' handling of values that
// are not plain.
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/Lua.h"
#include "engine/ui/Camera.h"
#include "lua/bindings/Bindings.h"
#include "tests/support/EngineTest.h"
#include "util/library/Utility_Numbers.h"
#include "util/library/Utility_Scene.h"
#include "util/library/Utility_Tasks.h"

namespace skiff::test {
namespace {

class WrapLibrary : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    lua::BindFramework(lua_);
  }
  void TearDown() override {
    Utility::taskList.Release();
    EngineTest::TearDown();
  }
  engine::lua::LuaValues Run(const std::string& chunk) { return lua_.DoString(chunk, "test"); }

  engine::lua::LuaState lua_;
};

TEST_F(WrapLibrary, ActionsRunOnTheMainThreadAfterTheFrameAndWaitAllTaskDrainsThem) {
  Run("ran = 0; for i = 1, 50 do Utility.RunActionTask(function() ran = ran + 1 end) end");
  EXPECT_EQ(Run("return ran").at(0).As<int>(), 0);  // not during the call
  EXPECT_EQ(Utility::taskList.size, 50);
  Step();
  EXPECT_EQ(Run("return ran").at(0).As<int>(), 50);

  // Waiting runs what is posted, so the wait cannot deadlock on the Lua actions it waits for.
  Run("for i = 1, 30 do Utility.RunActionTask(function() ran = ran + 1 end) end;"
      "waited = nil; Utility.WaitAllTask(function() waited = ran end)");
  EXPECT_EQ(Run("return ran").at(0).As<int>(), 80);
  EXPECT_EQ(Utility::taskList.size, 0);
  EXPECT_TRUE(Run("return waited").at(0).isNil());  // it completes a frame later
  Step(2);
  EXPECT_EQ(Run("return waited").at(0).As<int>(), 80);
}

TEST_F(WrapLibrary, RefResultsAndWritableFields) {
  const auto digits = Run("return Utility.GetFirstInInt(1234567890)");
  ASSERT_EQ(digits.size(), 2u);
  EXPECT_EQ(digits[0].As<int>(), 1);
  EXPECT_EQ(digits[1].As<int>(), 234567890);

  Run("Utility.m_uRandomSeed = 12345");
  EXPECT_EQ(Utility::m_uRandomSeed, 12345u);
  EXPECT_EQ(Run("return Utility.Random(100), Utility.m_uRandomSeed").at(0).As<int>(), 38);
  Run("Utility.m_uRandomSeed = -1");  // taken modulo 2^32
  EXPECT_EQ(Utility::m_uRandomSeed, 4294967295u);

  auto* camera = engine::SceneObject::Create("Cam")->AddComponent<engine::Camera>();
  lua_.SetGlobal("cam", camera);
  Run("Utility.MainCamera = cam");
  EXPECT_EQ(Utility::MainCamera.get(), camera);
  EXPECT_TRUE(Run("return Utility.MainCamera == cam").at(0).As<bool>());
  Run("Utility.MainCamera = nil");
  EXPECT_EQ(Utility::MainCamera.get(), nullptr);
  EXPECT_TRUE(Run("return Utility.GetMainCameraVPMatrix().isIdentity").at(0).As<bool>());
  // The archive members of the same table are still there.
  EXPECT_EQ(Run("return Utility.UnzipString(Utility.ZipString('x'))").at(0).As<std::string>(), "x");
}

TEST_F(WrapLibrary, NestedTablesRoundTripThroughTheBinaryForm) {
  const auto same = Run(R"(
    local value = {1, "two", {three = 3.5, [4] = false, nested = {"a", {}}}, -7}
    local back = Utility.RetrieveObject("table", Utility.GetBinaryFormatData(value))
    return back[1], back[2], back[3].three, back[3][4], back[3].nested[1], #back[3].nested[2], back[4],
           math.type(back[1]), math.type(back[3].three), Utility.RetrieveObject("any", nil))");
  ASSERT_EQ(same.size(), 10u);
  EXPECT_EQ(same[0].As<int>(), 1);
  EXPECT_EQ(same[1].As<std::string>(), "two");
  EXPECT_EQ(same[2].As<double>(), 3.5);
  EXPECT_FALSE(same[3].As<bool>());
  EXPECT_EQ(same[4].As<std::string>(), "a");
  EXPECT_EQ(same[5].As<int>(), 0);
  EXPECT_EQ(same[6].As<int>(), -7);
  EXPECT_EQ(same[7].As<std::string>(), "integer");
  EXPECT_EQ(same[8].As<std::string>(), "float");
  EXPECT_TRUE(same[9].isNil());
  EXPECT_THROW(Run("return Utility.RetrieveObject('number', Utility.GetBinaryFormatData('x'))"),
               engine::lua::LuaException);
  EXPECT_THROW(Run("return Utility.RetrieveObject('table', 'SKB\\1\\6\\255\\255\\255\\127')"),
               engine::lua::LuaException);
}

TEST_F(WrapLibrary, FormatsTakePlainValuesOnly) {
  EXPECT_EQ(Run("return Utility.StrExtFormat('{0}|{1}|{2}|{3}', {}, 2, true, DateTime.New(2024, 2, 29, 12, 30, 5))")
                .at(0)
                .As<std::string>(),
            "|2|True|2024-02-29 12:30:05");
  EXPECT_EQ(Run("return Utility.StringFormat('{0:D3}/{1}', {7, 'x'})").at(0).As<std::string>(), "007/x");
  EXPECT_EQ(Run("return Utility.UtilStrFormat(1.5, nil)").at(0).As<std::string>(), "1.5_");
  try {
    Run("return Utility.UtilStrFormat(print, 1)");
    ADD_FAILURE() << "no error";
  } catch (const engine::lua::LuaException& e) {
    EXPECT_NE(std::string(e.what()).find("invalid cast"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace skiff::test
