// A booted GameHotFix on the engine's test clock: packaged, persistent and server folders of
// their own, the information block, the five events recorded, the download question answered
// as the confirmation dialog answers it (start the download, then state 3), and the engine's
// log captured. The servers of these tests publish unsigned releases, so the build settings
// allow them unless a test says otherwise (UseBuildSettings). Frames are stepped while real servers and workers do
// their part.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "hotupdate/flow/GameHotFix.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/BuildSettings.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/SDKInfo.h"
#include "tests/integration/hotupdate/ReleaseFixture.h"
#include "tests/support/BuildSettingsOverride.h"
#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"
#include "util/TimeTask.h"

namespace skiff::test {

class FlowFixture : public EngineTest {
 protected:
  FlowFixture() : EngineTest(1.0 / 60.0) {}
  void SetUp() override {
    EngineTest::SetUp();
    AppDefine::ResetForTests();
    AppHostSettings host;
    host.platform = kPlatform;
    host.packagedDataFolder = packaged.path();
    host.persistentDataFolder = persistent.path();
    AppDefine::Configure(host);
    SDKInfo::ResetVersionForTests();
    UseBuildSettings({{"AllowUnsignedReleases", true}});
    RuntimeDebug::IsEnable = true;
  }
  void TearDown() override {
    EngineTest::TearDown();
    TimeTask::StopAllTask();
    RuntimeDebug::IsEnable = false;
    RuntimeDebug::ResetConsole();
    buildSettings.reset();
    BuildSettings::ResetForTests();
    SDKInfo::ResetVersionForTests();
    AppDefine::ResetForTests();
  }

  // The committed build settings with these members replaced, in force from now on.
  void UseBuildSettings(const nlohmann::json& changes) {
    buildSettings.reset();
    buildSettings = std::make_unique<BuildSettingsOverride>(BuildSettings::EmbeddedText(), changes);
    BuildSettings::ResetForTests();
  }

  // The information block, the configuration and the component, events recorded.
  void Boot(const std::map<std::string, std::string>& info, int gameToken = 0) {
    auto config = std::make_shared<GameConfig>();
    config->gameToken = gameToken;
    AppDefine::SetGameConfig(config);
    auto* sdk = engine::SceneObject::Create("SDK")->AddComponent<SDKInfo>();
    for (const auto& [token, content] : info) sdk->SetInfo(token, content);
    hotFix = engine::SceneObject::Create("HotFix")->AddComponent<GameHotFix>();
    GameHotFix::OnEnterGame.Add(Action::FromFunction([this] { ++entered; }));
    GameHotFix::SetHotFixUIShow.Add(Callback<int>::FromFunction([this](int key) { states.push_back(key); }));
    GameHotFix::SetVersionInfo.Add(Callback<std::string, std::string>::FromFunction(
        [this](std::string app, std::string res) { versions.push_back(app + "|" + res); }));
    GameHotFix::GetAssetsProgress.Add(Callback<float, float, float>::FromFunction(
        [this](float, float, float fraction) { fractions.push_back(fraction); }));
    GameHotFix::OnHotFixError.Add(Callback<std::string>::FromFunction([this](std::string m) { errors.push_back(m); }));
    GameHotFix::GetHotFixAssetAction.Add(
        Callback<std::string, Action, Action>::FromFunction([this](std::string url, Action runLoad, Action) {
          asked.push_back(url);
          if (!acceptDownloads) return;
          runLoad();
          GameHotFix::SetHotFixUIShow.Invoke(3);
        }));
  }
  std::map<std::string, std::string> Info(const std::string& url, const std::string& appVersion = "1.0.0.7") const {
    return {{"HotFixUrl", url}, {"HF_Debug", "Debug"}, {"HF_Release", "Release"}, {"Version", appVersion}};
  }

  // Steps frames until done() (or a wall-clock bound); servers and workers run meanwhile.
  void StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) engine::Engine::Instance().Step();
  }
  bool Logged(const std::string& text) const { return log.Contains(text); }
  // Lines at exception level.
  std::vector<std::string> Exceptions() const { return log.LinesOf(engine::LogLevel::Exception); }
  std::filesystem::path LocalData() const { return persistent.path() / kPlatform / "Cache" / "Data"; }
  std::filesystem::path Staging() const { return persistent.path() / kPlatform / "Cache" / "Temp"; }

  // Writes `release` straight into the local data folder, as an earlier install left it.
  void Preinstall(const Release& release) const {
    for (const auto& [path, bytes] : release.assets) WriteFile(LocalData() / "assets" / path, bytes);
    WriteFile(LocalData() / "AssetRecords.json", release.records());
    WriteFile(LocalData() / kPlatform, release.manifest());
    WriteFile(LocalData() / "Version.txt", release.versionText());
  }

  TempDir packaged{"skiff-hf-packaged"};
  TempDir persistent{"skiff-hf-persistent"};
  TempDir serverRoot{"skiff-hf-server"};
  std::unique_ptr<BuildSettingsOverride> buildSettings;
  GameHotFix* hotFix = nullptr;
  bool acceptDownloads = true;
  int entered = 0;
  std::vector<int> states;
  std::vector<std::string> versions;
  std::vector<float> fractions;
  std::vector<std::string> errors;
  std::vector<std::string> asked;
};

}  // namespace skiff::test
