// Shared by the Lua host's tests: an engine on the test clock, the host back at its start
// state, a folder of loose scripts the loader reads, and the engine log captured line by line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "tests/support/Support.h"

namespace skiff::test {

class LuaHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Instance().Reset();
    engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.02));
    LuaManager::ResetForTests();
    LuaLoader::SetScriptFolder(scripts_.path());
    sink_ = engine::Log::AddSink([this](engine::LogLevel level, std::string_view line) {
      (level == engine::LogLevel::Info ? info_ : errors_).emplace_back(line);
    });
  }
  void TearDown() override {
    engine::Engine::Instance().Reset();
    engine::Log::RemoveSink(sink_);
    LuaManager::ResetForTests();
  }

  void Script(const std::string& name, const std::string& text) { scripts_.Write(name + ".lua", text); }
  void RemoveScript(const std::string& name) { std::filesystem::remove(scripts_.path() / (name + ".lua")); }
  engine::lua::LuaState& Lua() { return *LuaManager::LuaState(); }
  void Run(const std::string& chunk) { Lua().DoString(chunk, "test"); }
  engine::lua::LuaValue Eval(const std::string& expression) {
    auto results = Lua().DoString("return " + expression, "test");
    return results.empty() ? engine::lua::LuaValue() : results.front();
  }
  int InfoCount(std::string_view text) const {
    return static_cast<int>(std::count_if(info_.begin(), info_.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::Engine::Instance().Step();
  }

  skiff::test::TempDir scripts_{"skiff-lua"};
  std::vector<std::string> info_, errors_;
  int sink_ = 0;
};

}  // namespace skiff::test
