// Shared by the binding's tests: a state, and a way to run a chunk and read one result.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/Lua.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;

// On top of any fixture (EngineTest for tests that step the engine).
template <class Base = ::testing::Test>
class LuaTestOf : public Base {
 protected:
  LuaState lua;

  LuaValue Eval(const std::string& expression) {
    auto results = lua.DoString("return " + expression, "test");
    return results.empty() ? LuaValue() : results.front();
  }
  void Run(const std::string& chunk) { lua.DoString(chunk, "test"); }
  // The message of the Lua error the chunk raises ("" when it raises none).
  std::string ErrorOf(const std::string& chunk) {
    try {
      lua.DoString(chunk, "test");
    } catch (const LuaException& e) {
      return e.message();
    }
    return "";
  }
};
using LuaTest = LuaTestOf<>;

}  // namespace skiff::test
