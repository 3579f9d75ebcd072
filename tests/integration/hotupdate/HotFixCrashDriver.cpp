// A small client for the crash test: runs GameHotFix on the real engine clock with the given
// folders and server, accepts every download as the dialog would, and exits 0 once the game is
// entered ("ENTERED"), 3 when the flow reports an error, 4 when it does not end in time.
//
// It numbers the moments a kill may land: every frame while the flow copies, downloads or
// unpacks (the unpack worker runs meanwhile), and every file move of an install. Each is printed
// as "P <n> <phase> <k>" (the k-th moment of that phase), the phase being copy#1, download#R,
// unpack#R, install#R or check (R counts installs). With --stop-in PHASE --stop-index K the driver
// stops itself (SIGSTOP) at the K-th moment of that phase, and the test kills it there: counted
// within the phase, a stop lands in the phase it names however the frames before it fell. --recover-only completes an
// interrupted install and exits, as the next start would.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "hotupdate/flow/GameHotFix.h"
#include "hotupdate/flow/InstallJournal.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/SDKInfo.h"

namespace {

using namespace skiff;

struct Options {
  std::string packaged;
  std::string persistent;
  std::string url;
  std::string stopPhase;
  long stopIndex = 0;
  bool recoverOnly = false;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "missing value after %s\n", argv[i]);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--packaged") o.packaged = value();
    else if (arg == "--persistent") o.persistent = value();
    else if (arg == "--url") o.url = value();
    else if (arg == "--stop-in") o.stopPhase = value();
    else if (arg == "--stop-index") o.stopIndex = std::stol(value());
    else if (arg == "--recover-only") o.recoverOnly = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      std::exit(2);
    }
  }
  return o;
}

long point = 0;
std::string stopPhase;
long stopIndex = 0;
std::map<std::string, long> momentsInPhase;
int installs = 0;
std::string phase;

void Moment() {
  if (phase.empty()) return;
  ++point;
  const long k = ++momentsInPhase[phase];
  std::printf("P %ld %s %ld\n", point, phase.c_str(), k);
  if (phase == stopPhase && k == stopIndex) {
    std::printf("STOP %ld %s\n", point, phase.c_str());
    std::fflush(stdout);
    std::raise(SIGSTOP);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  AppHostSettings host;
  host.platform = "Windows";
  host.packagedDataFolder = options.packaged;
  host.persistentDataFolder = options.persistent;
  AppDefine::Configure(host);
  if (options.recoverOnly) {
    InstallJournal::Recover(AppDefine::LOCAL_TEMP_PATH(), AppDefine::LOCAL_DATA_PATH());
    return 0;
  }
  stopPhase = options.stopPhase;
  stopIndex = options.stopIndex;
  AppDefine::SetGameConfig(std::make_shared<GameConfig>());

  auto* sdk = engine::SceneObject::Create("SDK")->AddComponent<SDKInfo>();
  sdk->SetInfo("HotFixUrl", options.url);
  sdk->SetInfo("HF_Debug", "Debug");
  sdk->SetInfo("HF_Release", "Release");
  sdk->SetInfo("Version", "1.0.0.7");
  auto* hotFix = engine::SceneObject::Create("HotFix")->AddComponent<GameHotFix>();

  int exitCode = -1;
  GameHotFix::OnEnterGame.Add(Action::FromFunction([&] {
    std::printf("ENTERED\n");
    exitCode = 0;
  }));
  GameHotFix::OnHotFixError.Add(Callback<std::string>::FromFunction([&](std::string message) {
    std::printf("ERROR %s\n", message.c_str());
    exitCode = 3;
  }));
  GameHotFix::SetHotFixUIShow.Add(Callback<int>::FromFunction([](int key) {
    if (key == 1) phase = "copy#1";
    if (key == 3) phase = "download#" + std::to_string(installs + 1);
    if (key == 4) phase = "unpack#" + std::to_string(installs + 1);
    // A phase has a moment as it begins: a small unpack can end before the next frame's.
    if (key == 1 || key == 3 || key == 4) Moment();
  }));
  GameHotFix::GetHotFixAssetAction.Add(
      Callback<std::string, Action, Action>::FromFunction([](std::string, Action runLoad, Action) {
        runLoad();
        GameHotFix::SetHotFixUIShow.Invoke(3);
      }));
  InstallJournal::beforeMove = [](const std::string& file) {
    phase = "install#" + std::to_string(installs + 1);
    Moment();
    if (file == "Version.txt") {
      ++installs;
      phase = "check";
    }
  };
  engine::Engine::Instance().AddPoller(Moment);
  engine::Time::SetTargetFrameRate(1000);

  hotFix->CheckHotFix();
  engine::Engine::Instance().Run([&] { return exitCode < 0 && engine::Time::realtimeSinceStartup() < 30.0; });
  std::fflush(stdout);
  return exitCode < 0 ? 4 : exitCode;
}
