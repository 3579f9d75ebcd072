#include "apps/client/ClientRun.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/client/BootScene.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "startup/Components.h"
#include "startup/HideLoadingPage.h"
#include "startup/Launch.h"
#include "startup/SkipSplash.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"
#include "util/library/PrefsUtility.h"

namespace skiff::client {
namespace {

std::atomic<bool> g_stopRequested{false};

extern "C" void OnStopSignal(int) { g_stopRequested.store(true); }

std::string ReadWholeFile(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FatalError(std::string("cannot read the ") + what + " " + path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw FatalError(std::string("cannot read the ") + what + " " + path);
  return text.str();
}

nlohmann::json ParseScene(std::string_view text, const std::string& origin) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw FatalError("the scene " + origin + " is not valid JSON: " + e.what());
  }
}

void ConfigureHost(const ClientOptions& options) {
  AppHostSettings host;
  host.platform = options.platform;
  host.isEditor = false;
  host.packagedDataFolder = options.gameFolder.value_or("");
  host.persistentDataFolder = options.dataFolder ? *options.dataFolder : DefaultDataFolder(options.gameFolder.value_or("game"));
  AppDefine::Configure(host);
}

// Launch.gameConfig: --game-config, else the packaged folder's GameConfig.json, else what the
// scene says (the defaults when it says nothing).
void ApplyGameConfig(const ClientOptions& options) {
  Launch* launch = Launch::Instance();
  if (launch == nullptr) return;
  try {
    if (options.gameConfigFile) {
      launch->gameConfig = std::make_shared<GameConfig>(GameConfig::LoadFile(*options.gameConfigFile));
    } else if (options.gameFolder && std::filesystem::exists(std::filesystem::path(*options.gameFolder) / GameConfig::kJsonFileName)) {
      launch->gameConfig = std::make_shared<GameConfig>(GameConfig::LoadFromFolder(*options.gameFolder));
    }
  } catch (const GameConfigError& e) {
    throw FatalError(e.what());
  }
}

}  // namespace

int RunClient(const ClientOptions& options) {
  if (options.logFile) {
    std::ofstream probe(*options.logFile, std::ios::app);
    if (!probe) throw FatalError("cannot write the log file " + *options.logFile);
    engine::Log::SetFile(*options.logFile);
  }
  const std::string info = options.infoFile ? ReadWholeFile(*options.infoFile, "information file") : std::string();
  const nlohmann::json scene = options.sceneFile ? ParseScene(ReadWholeFile(*options.sceneFile, "scene file"), *options.sceneFile)
                                                 : ParseScene(DefaultBootScene(), "built into the client");
  ConfigureHost(options);
  try {
    PrefsUtility::OpenStore();
  } catch (const std::exception& e) {
    throw FatalError(std::string("cannot open the preference store: ") + e.what());
  }

  startup::RegisterComponents();

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  auto& engine = engine::Engine::Instance();
  engine.SetClock(std::make_unique<engine::RealClock>());
  SkipSplash::BeforeSplashScreen();
  try {
    engine::SceneManager::LoadScene(scene);
  } catch (const std::exception& e) {
    throw FatalError(std::string("cannot load the boot scene: ") + e.what());
  }
  HideLoadingPage::OnGameLaunch();
  ApplyGameConfig(options);

  const auto started = std::chrono::steady_clock::now();
  bool launched = false;
  long long frames = 0;
  engine.Run([&] {
    if (!launched) {
      Launch* launch = Launch::Instance();
      if (launch != nullptr && launch->FirstFrameDone()) {
        launched = true;
        launch->StartLaunch(info).Forget();
      }
    }
    if (g_stopRequested.load()) return false;
    if (options.frames && frames >= *options.frames) return false;
    if (options.seconds) {
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
      if (elapsed.count() >= *options.seconds) return false;
    }
    ++frames;
    return true;
  });

  engine.SendApplicationQuit();
  engine.Reset();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  engine::Log::Info("skiff-client: " + std::to_string(frames) + " frames in " + std::to_string(elapsed.count()) + " s");
  return 0;
}

}  // namespace skiff::client
