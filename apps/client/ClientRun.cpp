/*
 * Runs a game from the command line to the exit code. The argc form of RunClient parses and
 * reports errors, the other one adds the watched build when asked, and RunGame does the work: it
 * reads the input files, sets up host, shell, screen, clock and sound, loads the scene, runs the
 * frames and takes it all down again. A callback given to engine.Run decides each time whether to
 * go on; UpdateScreenWatcher and FrameOutput do their part once a frame. Setup problems are thrown
 * as FatalError, while a frame that cannot be written is remembered and thrown after the teardown.
 */
#include "apps/client/ClientRun.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/client/BootScene.h"
#include "apps/client/ContentWatch.h"
#include "apps/client/DeviceAudioSink.h"
#include "apps/client/presenter/Presenter.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Reachability.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "hotupdate/flow/DialougeDownloadForm.h"
#include "hotupdate/flow/HotFixForm.h"
#include "hotupdate/flow/UIHotFix.h"
#include "lua/LuaApi.h"
#include "net/NativeShell.h"
#include "net/ShellInput.h"
#include "startup/Components.h"
#include "startup/HideLoadingPage.h"
#include "startup/Launch.h"
#include "startup/SkipSplash.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/BuildSettings.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/StartFailure.h"
#include "util/library/PrefsUtility.h"

namespace skiff::client {
namespace {

std::atomic<bool> g_stopRequested{false};

// Does no more than set the flag, as little else is allowed in a signal handler. The frame
// callback in RunGame reads it, so an interrupted run still goes through the normal teardown.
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
  host.persistentDataFolder =
      options.dataFolder ? *options.dataFolder : DefaultDataFolder(options.gameFolder.value_or("game"));
  AppDefine::Configure(host);
}

// Launch.gameConfig: --game-config, else the packaged folder's GameConfig.json, else what the
// scene says (the defaults when it says nothing).
void ApplyGameConfig(const ClientOptions& options) {
  // The instance is null when no Launch exists, for example with a boot scene that has none; a
  // --game-config file is then not read.
  Launch* launch = Launch::Instance();
  if (launch == nullptr) return;
  try {
    if (options.gameConfigFile) {
      launch->gameConfig = std::make_shared<GameConfig>(GameConfig::LoadFile(*options.gameConfigFile));
    } else if (options.gameFolder &&
               std::filesystem::exists(std::filesystem::path(*options.gameFolder) / GameConfig::kJsonFileName)) {
      launch->gameConfig = std::make_shared<GameConfig>(GameConfig::LoadFromFolder(*options.gameFolder));
    }
  } catch (const GameConfigError& e) {
    throw FatalError(e.what());
  }
}

// Headless, the update screens speak through the terminal: their status line is printed when it
// changes, and --accept-download answers the download dialog once for each question it shows.
class UpdateScreenWatcher {
 public:
  explicit UpdateScreenWatcher(bool acceptDownload) : acceptDownload_(acceptDownload) {}

  void OnFrame() {
    UIHotFix* screens = UIHotFix::Instance();
    if (screens == nullptr) return;
    if (HotFixForm* form = screens->hotFixForm.get(); form != nullptr && form->m_Text_LoadingTips) {
      const std::string& status = form->m_Text_LoadingTips->text;
      // An empty status is remembered but not printed, so the same line is printed again when it
      // returns after a blank.
      if (status != lastStatus_) {
        lastStatus_ = status;
        if (!status.empty()) {
          std::printf("update: %s\n", status.c_str());
          std::fflush(stdout);
        }
      }
    }
    DialougeDownloadForm* dialog = screens->dialougeDownloadForm.get();
    if (!acceptDownload_ || dialog == nullptr || !dialog->sceneObject().activeInHierarchy() ||
        dialog->waitingForSize()) {
      // Forgets the answer only once the dialog is gone or hidden, so the same question is
      // confirmed again when it comes back. While the dialog still waits for a size the answer is
      // kept.
      if (dialog == nullptr || !dialog->sceneObject().activeInHierarchy()) answered_.clear();
      return;
    }
    const std::string question = dialog->m_text_Details ? dialog->m_text_Details->text : std::string();
    // The text stands for the question. An empty text equals a cleared answered_, so a dialog
    // without details is not confirmed.
    if (question == answered_ || !dialog->m_btn_sure) return;
    engine::EventSystem* events = engine::EventSystem::current();
    if (events == nullptr) return;
    // Recorded before the click so that a dialog still open in the next frame is not clicked
    // twice, and after the event system check so that a frame without one is tried again.
    answered_ = question;
    std::printf("update: confirming \"%s\"\n", question.c_str());
    std::fflush(stdout);
    events->Click(engine::RectTransform::Of(dialog->m_btn_sure->sceneObject()));
  }

 private:
  bool acceptDownload_;
  std::string lastStatus_;
  std::string answered_;
};

// Who starts the game once the boot component's first frame has run: a boot scene with
// nativeLaunch starts itself, so the client never calls StartLaunch; otherwise the client hands
// --info over, or, with a shell input and no --info, leaves StartLaunch to the shell's message;
// with neither it hands over an empty block.
void HandOverLaunch(Launch& launch, const ClientOptions& options, const std::string& info) {
  if (launch.nativeLaunch) {
    if (options.infoFile)
      engine::Log::Error("skiff-client: the boot scene starts itself (nativeLaunch); --info " + *options.infoFile +
                         " is not handed over");
  } else if (options.infoFile) {
    // The result is not waited for, because this runs inside the frame callback. RunGame looks for
    // a failed start with StartFailure::First() in that callback.
    launch.StartLaunchFrom(info, "the information file " + *options.infoFile).Forget();
  } else if (options.shellStdin || options.shellSocket) {
    engine::Log::Info("skiff-client: waiting for the shell's StartLaunch message");
  } else {
    launch.StartLaunchFrom("", "the client").Forget();
  }
}

// The presenter of the run: a window with --window, an off-screen target when frames are to be
// written without one, none otherwise. It draws at the end of each frame and writes the frames
// --screenshot and --record ask for.
class FrameOutput {
 public:
  // Keeps a reference to the options, so they must outlive this object. The record folder is made
  // here so that a wrong path ends the run before the first frame.
  explicit FrameOutput(const ClientOptions& options) : options_(options) {
    try {
      if (options.window) {
        presenter_ = Presenter::OpenWindow(options.window->width, options.window->height);
      } else if (options.screenshotFile || options.recordDir) {
        presenter_ = Presenter::OpenOffscreen(engine::Screen::width(), engine::Screen::height());
      }
    } catch (const PresenterError& e) {
      throw FatalError(std::string(e.what()) + (options.window ? " (without a display, run under xvfb-run -a)" : ""));
    }
    if (options.recordDir) {
      std::error_code error;
      std::filesystem::create_directories(*options.recordDir, error);
      if (error || !std::filesystem::is_directory(*options.recordDir))
        throw FatalError("cannot make the --record folder " + *options.recordDir);
    }
  }

  bool active() const { return presenter_ != nullptr; }

  // Window events before the frame; false when the window was closed.
  bool Pump() {
    if (!presenter_ || presenter_->PumpEvents()) return true;
    engine::Log::Info("skiff-client: the window was closed");
    return false;
  }

  // False when a frame could not be written (the run stops and reports it).
  bool Draw() {
    if (!presenter_ || !failure_.empty()) return failure_.empty();
    // Counted before the tests, so the first frame is 1 and --at-frame 1 means that one.
    ++drawn_;
    const bool shot = options_.screenshotFrame && drawn_ == *options_.screenshotFrame;
    // With --every 10 this holds for frames 10, 20 and 30, not for frame 1; the file name carries
    // the frame number, so they become frame-000010.png and so on.
    const bool record = options_.recordDir && drawn_ % options_.recordEvery.value_or(1) == 0;
    // Vsync paces the frames only when nothing else does: a fixed-step run is not to be paced, and
    // a positive target frame rate sets its own pace.
    presenter_->SetVsync(!options_.fixedDelta && engine::Time::targetFrameRate() <= 0);
    presenter_->DrawFrame(shot || record);
    try {
      if (shot) {
        presenter_->WritePng(*options_.screenshotFile);
        screenshotWritten_ = true;
        engine::Log::Info("skiff-client: wrote the screenshot " + *options_.screenshotFile + " (frame " +
                          std::to_string(drawn_) + ")");
      }
      if (record) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", drawn_);
        presenter_->WritePng((std::filesystem::path(*options_.recordDir) / name).string());
      }
    } catch (const PresenterError& e) {
      // Draw runs in the engine's end-of-frame hook, so the message is kept for Finish to throw
      // once the run is over rather than thrown through the loop.
      failure_ = e.what();
      return false;
    }
    return true;
  }

  // Throws FatalError when a frame asked for was not written.
  void Finish() {
    if (!failure_.empty()) throw FatalError(failure_);
    // Reads screenshotFrame without a test, since ParseClientOptions lets the file and the frame
    // number through only together.
    if (options_.screenshotFile && !screenshotWritten_)
      throw FatalError("the run ended after " + std::to_string(drawn_) + " frames, before frame " +
                       std::to_string(*options_.screenshotFrame) + " of --screenshot; " + *options_.screenshotFile +
                       " was not written");
  }

 private:
  const ClientOptions& options_;
  std::unique_ptr<Presenter> presenter_;
  long long drawn_ = 0;
  bool screenshotWritten_ = false;
  std::string failure_;
};

}  // namespace

static int RunGame(const ClientOptions& options, const GameRegistration& registerGame, ContentWatch* watch) {
  const auto registerAll = [&] {
    startup::RegisterComponents();
    if (registerGame) registerGame();
  };
  // Editor support and the reference: both come from the binding's own registry; no scene runs.
  using Writer = std::vector<std::filesystem::path> (*)(const std::filesystem::path&);
  // Registers first, so that the registry is filled when write reads it, and returns the exit code
  // 0 for RunGame to pass on before an engine is set up.
  const auto writeApiFiles = [&](const std::string& dir, Writer write, const char* what) {
    registerAll();
    std::vector<std::filesystem::path> files;
    try {
      files = write(dir);
    } catch (const std::exception& e) {
      throw FatalError(std::string("cannot write the ") + what + " to " + dir + ": " + e.what());
    }
    std::printf("wrote %zu files of the %s to %s\n", files.size(), what, dir.c_str());
    return 0;
  };
  if (options.luaApiDir) return writeApiFiles(*options.luaApiDir, lua::WriteLuaApi, "Lua annotations");
  if (options.luaApiDocDir) return writeApiFiles(*options.luaApiDocDir, lua::WriteLuaApiDoc, "Lua API reference");
  if (options.logFile) {
    // Append mode tests that the file can be written without emptying one that exists.
    std::ofstream probe(*options.logFile, std::ios::app);
    if (!probe) throw FatalError("cannot write the log file " + *options.logFile);
    engine::Log::SetFile(*options.logFile);
  }
  if (options.gameFolder && !std::filesystem::is_directory(*options.gameFolder))
    throw FatalError("the game folder " + *options.gameFolder + " does not exist or is not a folder");
  // The input files are read before signals, shell or engine are touched, so a missing file or a
  // malformed scene ends the run early.
  const std::string info = options.infoFile ? ReadWholeFile(*options.infoFile, "information file") : std::string();
  const nlohmann::json scene = options.sceneFile
                                   ? ParseScene(ReadWholeFile(*options.sceneFile, "scene file"), *options.sceneFile)
                                   : ParseScene(DefaultBootScene(), "built into the client");
  ConfigureHost(options);
  try {
    PrefsUtility::OpenStore();
  } catch (const std::exception& e) {
    throw FatalError(std::string("cannot open the preference store: ") + e.what());
  }

  registerAll();
  engine::Reachability::SetInternetReachability(options.network == "carrier"
                                                    ? engine::NetworkReachability::ReachableViaCarrierDataNetwork
                                                    : engine::NetworkReachability::ReachableViaLocalAreaNetwork);

  // From here on an interrupt or a termination request takes effect at the next frame callback;
  // before this point the default action ends the process at once.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  // The desktop stands in for the native shell: its activity methods, and its messages to the
  // bridge only when asked for.
  auto shell = NativeShell::CreateDesktop("PlatformBridge");
  // SetCurrent gets a bare pointer, so shell must stay alive until the pointer is cleared in the
  // teardown.
  NativeShell::SetCurrent(shell.get());
  ShellInput shellInput;
  try {
    if (options.shellStdin) shellInput.StartStdin();
    if (options.shellSocket) shellInput.StartSocket(*options.shellSocket);
  } catch (const ShellInputError& e) {
    throw FatalError(e.what());
  }

  // Comes before FrameOutput, whose off-screen target takes its size from Screen.
  if (options.screen) engine::Screen::SetResolution(options.screen->width, options.screen->height);
  FrameOutput frameOutput(options);

  auto& engine = engine::Engine::Instance();
  // A fixed step makes a run repeatable: time no longer depends on how fast the machine is.
  if (options.fixedDelta) {
    engine.SetClock(std::make_unique<engine::TestClock>(*options.fixedDelta));
    std::ostringstream step;
    step << *options.fixedDelta;
    engine::Log::Info("skiff-client: fixed-step run, every frame advances " + step.str() + " s");
  } else {
    engine.SetClock(std::make_unique<engine::RealClock>());
  }
  try {
    // A window plays through the device unless --audio-out names a file; without a window it takes
    // --audio.
    engine::AudioOutput::SetSink(OpenAudioOutput(options.audioOut,
                                                 options.audioDevice || (options.window && !options.audioOut),
                                                 engine::AudioOutput::kSampleRate));
  } catch (const engine::AudioSinkError& e) {
    throw FatalError(e.what());
  }
  SkipSplash::BeforeSplashScreen();
  try {
    BuildSettings::Get().ApplyLayers();
  } catch (const std::exception& e) {
    throw FatalError(e.what());
  }
  try {
    engine::SceneManager::LoadScene(scene);
  } catch (const std::exception& e) {
    throw FatalError(std::string("cannot load the boot scene: ") + e.what());
  }
  HideLoadingPage::OnGameLaunch();
  ApplyGameConfig(options);

  // --seconds counts from here, so loading the scene does not use it up. The steady clock runs on
  // real time also when the engine has a test clock.
  const auto started = std::chrono::steady_clock::now();
  bool launchHandled = false;
  bool startFailed = false;
  UpdateScreenWatcher screens(options.acceptDownload);
  long long frames = 0;
  bool framesFailed = false;
  // The hook does not end the run itself: it sets framesFailed, and the next call of the frame
  // callback stops. The || keeps Draw from running again after a failure. 0 stands for no hook.
  const int drawHook =
      frameOutput.active() ? engine.AddEndOfFrameHook([&] { framesFailed = framesFailed || !frameOutput.Draw(); }) : 0;
  engine.Run([&] {
    if (framesFailed || !frameOutput.Pump()) return false;
    if (!launchHandled) {
      Launch* launch = Launch::Instance();
      if (launch != nullptr && launch->FirstFrameDone()) {
        launchHandled = true;
        HandOverLaunch(*launch, options, info);
      }
    }
    screens.OnFrame();
    if (watch != nullptr) watch->OnFrame();
    if (!startFailed) {
      // Reported once. startFailed stays set under --keep-running, so the exit code still tells of
      // it.
      if (const auto failure = StartFailure::First()) {
        startFailed = true;
        engine::Log::Error("skiff-client: the start cannot go on: " + failure->Text());
        if (!options.keepRunning) return false;
        engine::Log::Info("skiff-client: --keep-running: running on for inspection");
      }
    }
    if (g_stopRequested.load()) return false;
    // --frames 2 lets the calls with frames at 0 and 1 pass and stops at the third; --frames 0
    // stops at the first call.
    if (options.frames && frames >= *options.frames) return false;
    if (options.seconds) {
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
      if (elapsed.count() >= *options.seconds) return false;
    }
    ++frames;
    return true;
  });

  // The hook refers to locals of this function, so it must be gone before they are.
  if (drawHook != 0) engine.RemovePoller(drawHook);
  engine.SendApplicationQuit();
  shellInput.Stop();
  engine.Reset();
  // shell is destroyed when this function returns, so the current pointer is cleared first.
  NativeShell::SetCurrent(nullptr);
  try {
    engine::AudioOutput::FinishSink();
  } catch (const engine::AudioSinkError& e) {
    // A sink that cannot be finished is logged rather than thrown, so the frame check and the exit
    // code below still count.
    engine::Log::Error(std::string("skiff-client: ") + e.what());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  engine::Log::Info("skiff-client: " + std::to_string(frames) + " frames in " + std::to_string(elapsed.count()) + " s");
  // Last because it may throw: the teardown is complete by then. The exception also wins over
  // kStartFailedExitCode.
  frameOutput.Finish();
  return startFailed ? kStartFailedExitCode : 0;
}

int RunClient(const ClientOptions& options, const GameRegistration& registerGame) {
  if (!options.watchProject) return RunGame(options, registerGame, nullptr);
  const WatchFolders folders = WatchFoldersOf(*options.watchProject);
  std::unique_ptr<ContentWatch> watch;
  try {
    watch = std::make_unique<ContentWatch>(folders);
  } catch (const std::runtime_error& e) {
    throw FatalError(e.what());
  }
  // The build's folders go where --game and --data would; the parser has refused those with
  // --watch. FrameOutput keeps a reference to the options, so this copy has to last for the whole
  // call.
  ClientOptions watched = options;
  watched.gameFolder = folders.content.string();
  watched.dataFolder = folders.data.string();
  return RunGame(watched, registerGame, watch.get());
}

// Returns 2 for a bad command line before anything is set up, and 1 for a standard exception out
// of the run. Help goes to standard output, errors to standard error.
int RunClient(int argc, char** argv, const GameRegistration& registerGame) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ClientOptions options;
  try {
    options = ParseClientOptions(args);
  } catch (const OptionError& e) {
    std::fprintf(stderr, "skiff-client: %s\n", e.what());
    return 2;
  }
  if (options.help) {
    std::fputs(ClientUsage().c_str(), stdout);
    return 0;
  }
  try {
    return RunClient(options, registerGame);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skiff-client: %s\n", e.what());
    return 1;
  }
}

}  // namespace skiff::client
