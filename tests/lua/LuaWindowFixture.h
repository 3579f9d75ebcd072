// The Lua host on top of the assets fixture: bundles, records and the engine on the test clock
// from AssetsFixture, plus a fresh Lua state, a folder of loose scripts, the Lua host's and the
// UI's component types registered, and the window statics cleared. Window templates are added
// to a bundle as JSON trees.
#pragma once

#include <string>

#include "engine/lua/Lua.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiComponents.h"
#include "lua/Components.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "lua/UILuaWindowBase.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {

class LuaWindowFixture : public AssetsFixture {
 public:
  void SetUp() override {
    AssetsFixture::SetUp();
    engine::RegisterUiComponents();
    lua::RegisterLuaComponents();
    engine::Screen::Reset();
    LuaManager::ResetForTests();
    LuaLoader::SetScriptFolder(scripts_.path());
    UILuaWindowBase::AnimationStartCallBack = {};
    UILuaWindowBase::AnimationOverCallBack = {};
    UILuaWindowBase::UICameraProvider = {};
    Run("calls = {}; function record(what) calls[#calls + 1] = what end");
  }
  void TearDown() override {
    AssetsFixture::TearDown();
    UILuaWindowBase::AnimationStartCallBack = {};
    UILuaWindowBase::AnimationOverCallBack = {};
    UILuaWindowBase::UICameraProvider = {};
    engine::Screen::Reset();
    LuaManager::ResetForTests();
    LuaLoader::ResetForTests();
  }

  void Script(const std::string& name, const std::string& text) { scripts_.Write(name + ".lua", text); }
  engine::lua::LuaState& Lua() { return *LuaManager::LuaState(); }
  void Run(const std::string& chunk) { Lua().DoString(chunk, "test"); }
  engine::lua::LuaValue Eval(const std::string& expression) {
    auto results = Lua().DoString("return " + expression, "test");
    return results.empty() ? engine::lua::LuaValue() : results.front();
  }
  // The global list `calls` the scripts append to, comma-separated.
  std::string Calls() {
    std::string out;
    auto list = Lua().Globals().RawGet("calls").As<engine::lua::LuaTable>();
    for (lua_Integer i = 1; i <= list.Length(); ++i) out += (i > 1 ? "," : "") + list.Get(i).As<std::string>();
    return out;
  }
  void ClearCalls() { Run("calls = {}"); }
  using AssetsFixture::Step;
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }

  skiff::test::TempDir scripts_{"skiff-lua-window"};
};

}  // namespace skiff::test
