/*
 * Runs the start of the game as a chain of awaited steps and drives the per-frame services. Start
 * lets the chain go without waiting, so Update can already run while a step is still pending.
 * StartChain reports a failure and rethrows it, and marks the game as started only when every step
 * has succeeded. Both delegate lists belong to the process, not to the component, and are emptied
 * when the component is destroyed.
 */
#include "startup/GameRoot.h"

#include <string>

#include "assets/AssetBundleManager.h"
#include "assets/AtlasMgr.h"
#include "assets/ResourcesMgr.h"
#include "engine/Log.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/PostProcessing.h"
#include "lua/LuaManager.h"
#include "motion/CurveMgr.h"
#include "motion/IMovementMgr.h"

#include "startup/Placeholder.h"
#include "startup/definitions/ProcedureMgr.h"
#include "startup/definitions/StartFailure.h"
#include "util/TimeTask.h"
#include "util/library/Utility_Time.h"

namespace skiff {
namespace {

// A local static is built on first use, so a callback can be added before any GameRoot exists.
EventList<>& UpdateList() {
  static EventList<> list;
  return list;
}

EventList<>& FixUpdateList() {
  static EventList<> list;
  return list;
}

}  // namespace

// The handlers start as functions that do nothing; the checks where they are called cover one that
// was later set to empty.
Callback<bool> GameRoot::OnAppPause = Callback<bool>::FromFunction([](bool) {});
Callback<bool> GameRoot::OnAppFocus = Callback<bool>::FromFunction([](bool) {});
Action GameRoot::OnAppQuit = Action::FromFunction([] {});
std::shared_ptr<engine::DataAsset> GameRoot::ShaderVariant;

void GameRoot::AddUpdateDelegate(const Action& callback) { UpdateList().AddOnce(callback); }
void GameRoot::RemoveUpdateDelegate(const Action& callback) { UpdateList().Remove(callback); }
void GameRoot::AddFixUpdateDelegate(const Action& callback) { FixUpdateList().AddOnce(callback); }
void GameRoot::RemoveFixUpdateDelegate(const Action& callback) { FixUpdateList().Remove(callback); }
int GameRoot::UpdateDelegateCount() { return static_cast<int>(UpdateList().Count()); }
int GameRoot::FixUpdateDelegateCount() { return static_cast<int>(FixUpdateList().Count()); }

void GameRoot::Start() { StartChain().Forget(); }

// The start ends with the Lua host running StartUp.Main; until then a failure is a fatal
// start error (the steps below report their own first, naming their file or script).
engine::Task<void> GameRoot::StartChain() {
  try {
    co_await AssetBundleManager::Instance().StartUp();
    // Once a process: a game root started again (tests, a restart) finds the formats there.
    if (Utility::timeFormat.empty()) Utility::InitTimeFormat();
    co_await InitGameLogic();
  } catch (...) {
    StartFailure::ReportCurrentException("the game root's start");
    throw;
  }
  StartFailure::MarkStarted();
}

engine::Task<void> GameRoot::InitGameLogic() {
  co_await WarmUpShaderLib();
  AtlasMgr::Init();
  co_await CurveMgr::Init();
  // Lua comes last, so its scripts start with the shader list, atlases and curves already set up.
  LuaManager::Instance().StartUp();
}

engine::Task<void> GameRoot::WarmUpShaderLib() {
  ShaderVariant = co_await ResourcesMgr::LoadDataAssetAsync<engine::DataAsset>("ShaderVariants");
  // A missing list ends only the warm-up; the start goes on.
  if (!ShaderVariant) co_return;
  // The list is recorded as the pipeline's warm-up, which a presenter compiles from.
  const auto& data = ShaderVariant->data();
  // Must be a named local, since the reference below may refer to it until the end of the
  // function.
  const nlohmann::json empty = nlohmann::json::array();
  // Accepts a bare array or an object holding one: ["A","B"] and {"variants":["A","B"]} both give
  // two names. Any other shape gives none.
  const nlohmann::json& variants =
      data.is_array() ? data : (data.is_object() && data.contains("variants") ? data["variants"] : empty);
  std::vector<std::string> names;
  // An entry that isn't a string is kept as its JSON text, so 7 becomes "7".
  if (variants.is_array())
    for (const auto& v : variants) names.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  const int added = engine::RenderPipeline::WarmUpShaderVariants(names);
  engine::Log::Info("ShaderVariants: " + std::to_string(names.size()) + " variants warmed up (" +
                    std::to_string(added) + " new)");
}

void GameRoot::Update() {
  AssetBundleManager::Instance().Update();
  ProcedureMgr::Update();
  LuaManager::Instance().Update();
  IMovementMgr::Update();
  // The delegates run after the assets, procedures, Lua and movement have had their turn in this
  // frame.
  UpdateList().Invoke();
}

void GameRoot::FixedUpdate() {
  ProcedureMgr::FixedUpdate();
  FixUpdateList().Invoke();
}

void GameRoot::OnApplicationPause(bool isPause) {
  if (OnAppPause) OnAppPause(isPause);
}

void GameRoot::OnApplicationFocus(bool isFocus) {
  if (OnAppFocus) OnAppFocus(isFocus);
}

void GameRoot::OnApplicationQuit() {
  if (OnAppQuit) OnAppQuit();
}

void GameRoot::OnDestroy() {
  // Timed tasks and delegates go first, so none of them is left to call into the asset manager or
  // Lua once those are shut down.
  TimeTask::StopAllTask();
  UpdateList().Clear();
  FixUpdateList().Clear();
  AssetBundleManager::Instance().ShutDown();
  LuaManager::Instance().ShutDown(true);
  Singleton<GameRoot>::OnDestroy();
}

}  // namespace skiff
