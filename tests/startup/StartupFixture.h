// A fresh engine on the test clock for each test, with the start-up components registered and
// the engine log captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "startup/Components.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/ProcedureMgr.h"
#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"
#include "util/TimeTask.h"

namespace skiff::test {

class StartupFixture : public EngineTest {
 protected:
  StartupFixture() : EngineTest(1.0 / 60.0) {}
  void SetUp() override {
    EngineTest::SetUp();
    ProcedureMgr::ResetForTests();
    AppDefine::ResetForTests();
    // A game root's end shuts Lua down for good; each test starts with a fresh host.
    LuaLoader::ResetForTests();
    LuaManager::ResetForTests();
    startup::RegisterComponents();
  }
  void TearDown() override {
    TimeTask::StopAllTask();
    EngineTest::TearDown();
    ProcedureMgr::ResetForTests();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Instance().Step();
  }

  // Every captured line as "<level>: <text>".
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& l : log.lines()) out.push_back(std::string(engine::Log::LevelName(l.level)) + ": " + l.text);
    return out;
  }
  bool Logged(const std::string& line) const {
    for (const auto& l : Lines())
      if (l == line) return true;
    return false;
  }
};

}  // namespace skiff::test
