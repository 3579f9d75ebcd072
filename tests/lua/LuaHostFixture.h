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
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {

class LuaHostTest : public EngineTest {
 protected:
  LuaHostTest() : EngineTest(0.02) {}
  void SetUp() override {
    EngineTest::SetUp();
    LuaManager::ResetForTests();
    LuaLoader::SetScriptFolder(scripts_.path());
  }
  void TearDown() override {
    EngineTest::TearDown();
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
  int InfoCount(std::string_view text) const { return log.Count(engine::LogLevel::Info, text); }
  std::vector<std::string> Info() const { return log.LinesOf(engine::LogLevel::Info); }
  // Error and exception lines.
  std::vector<std::string> Errors() const {
    return log.LinesOf({engine::LogLevel::Error, engine::LogLevel::Exception});
  }

  skiff::test::TempDir scripts_{"skiff-lua"};
};

}  // namespace skiff::test
