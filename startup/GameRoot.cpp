#include "startup/GameRoot.h"

#include "startup/Placeholder.h"
#include "startup/definitions/ProcedureMgr.h"
#include "util/TimeTask.h"

namespace skiff {
namespace {

EventList<>& UpdateList() {
  static EventList<> list;
  return list;
}

EventList<>& FixUpdateList() {
  static EventList<> list;
  return list;
}

}  // namespace

Callback<bool> GameRoot::OnAppPause = Callback<bool>::FromFunction([](bool) {});
Callback<bool> GameRoot::OnAppFocus = Callback<bool>::FromFunction([](bool) {});
Action GameRoot::OnAppQuit = Action::FromFunction([] {});

void GameRoot::AddUpdateDelegate(const Action& callback) { UpdateList().AddOnce(callback); }
void GameRoot::RemoveUpdateDelegate(const Action& callback) { UpdateList().Remove(callback); }
void GameRoot::AddFixUpdateDelegate(const Action& callback) { FixUpdateList().AddOnce(callback); }
void GameRoot::RemoveFixUpdateDelegate(const Action& callback) { FixUpdateList().Remove(callback); }
int GameRoot::UpdateDelegateCount() { return static_cast<int>(UpdateList().Count()); }
int GameRoot::FixUpdateDelegateCount() { return static_cast<int>(FixUpdateList().Count()); }

void GameRoot::Start() { StartChain().Forget(); }

engine::Task<void> GameRoot::StartChain() {
  startup::Placeholder("AssetBundleManager.StartUp");
  startup::Placeholder("Utility.InitTimeFormat");
  co_await InitGameLogic();
}

engine::Task<void> GameRoot::InitGameLogic() {
  co_await WarmUpShaderLib();
  startup::Placeholder("AtlasMgr.Init");
  startup::Placeholder("CurveMgr.Init");
  startup::Placeholder("LuaManager.StartUp");
}

engine::Task<void> GameRoot::WarmUpShaderLib() {
  startup::Placeholder("WarmUpShaderLib");
  co_return;
}

void GameRoot::Update() {
  startup::PlaceholderOnce("AssetBundleManager.Update");
  ProcedureMgr::Update();
  startup::PlaceholderOnce("LuaManager.Update");
  startup::PlaceholderOnce("IMovementMgr.Update");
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
  TimeTask::StopAllTask();
  UpdateList().Clear();
  FixUpdateList().Clear();
  startup::Placeholder("AssetBundleManager.ShutDown");
  startup::Placeholder("LuaManager.ShutDown");
  Singleton<GameRoot>::OnDestroy();
}

}  // namespace skiff
