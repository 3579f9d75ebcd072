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
#include "util/RuntimeDebug.h"
#include "util/TimeTask.h"

namespace skiff::test {

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Instance().Reset();
    engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(1.0 / 60.0));
    ProcedureMgr::ResetForTests();
    AppDefine::ResetForTests();
    // A game root's end shuts Lua down for good; each test starts with a fresh host.
    LuaLoader::ResetForTests();
    LuaManager::ResetForTests();
    startup::RegisterComponents();
    sink_ = engine::Log::AddSink([this](engine::LogLevel level, std::string_view line) {
      lines_.push_back(std::string(engine::Log::LevelName(level)) + ": " + std::string(line));
    });
  }
  void TearDown() override {
    TimeTask::StopAllTask();
    engine::Engine::Instance().Reset();
    ProcedureMgr::ResetForTests();
    engine::Log::RemoveSink(sink_);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Instance().Step();
  }

  bool Logged(const std::string& line) const {
    for (const auto& l : lines_)
      if (l == line) return true;
    return false;
  }

  std::vector<std::string> lines_;

 private:
  int sink_ = 0;
};

}  // namespace skiff::test
