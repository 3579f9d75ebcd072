// Shared by the bridge and shell-input tests: an engine on its test clock with a scene object
// "Bridge" carrying PlatformBridge and a receiver component whose registered methods record
// their arguments, a fresh Lua host, and the engine log captured line by line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "lua/LuaManager.h"
#include "net/Components.h"
#include "net/NativeShell.h"
#include "net/PlatformBridge.h"
#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {

// Records what the shell's messages hand to it.
class ShellReceiver : public engine::Component {
 public:
  std::vector<std::string> got;
  void Take(const std::string& argument) { got.push_back("Take:" + argument); }
  void Ping() { got.push_back("Ping"); }
  void Fail(const std::string& argument) { throw std::runtime_error("receiver refused " + argument); }
};

class BridgeTest : public EngineTest {
 protected:
  BridgeTest() : EngineTest(1.0 / 60.0) {}
  void SetUp() override {
    EngineTest::SetUp();
    engine::MainThread::Clear();
    LuaManager::ResetForTests();
    RegisterNetComponents();
    engine::ComponentRegistry::Register<ShellReceiver>("ShellReceiver")
        .Method("Take", &ShellReceiver::Take)
        .Method("Ping", &ShellReceiver::Ping)
        .Method("Fail", &ShellReceiver::Fail);
    RuntimeDebug::IsEnable = true;
    bridgeObject = engine::SceneObject::Create("Bridge");
    bridge = bridgeObject->AddComponent<PlatformBridge>();
    receiver = bridgeObject->AddComponent<ShellReceiver>();
  }
  void TearDown() override {
    NativeShell::SetCurrent(nullptr);
    RuntimeDebug::IsEnable = false;
    engine::Engine::Instance().Reset();
    engine::MainThread::Clear();
    LuaManager::ResetForTests();
  }

  engine::lua::LuaState& Lua() { return *LuaManager::LuaState(); }
  void Run(const std::string& chunk) { Lua().DoString(chunk, "test"); }
  std::string LuaText(const std::string& expression) {
    auto results = Lua().DoString("return tostring(" + expression + ")", "test");
    return results.front().As<std::string>();
  }
  bool Logged(const std::vector<std::string>& lines, std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  engine::SceneObject* bridgeObject = nullptr;
  PlatformBridge* bridge = nullptr;
  ShellReceiver* receiver = nullptr;
  std::vector<std::string> InfoLines() const { return log.LinesOf(engine::LogLevel::Info); }
  // Error and exception lines.
  std::vector<std::string> ErrorLines() const {
    return log.LinesOf({engine::LogLevel::Error, engine::LogLevel::Exception});
  }
};

}  // namespace skiff::test
