/*
 * Owns the Lua state and drives scripts through it. The state is made on first request; StartUp
 * then gives it the loader and runs the entry module, Update services it, and ShutDown drops or
 * replaces it. Calls by path and script runs fetch the state anew, so they follow a restart and
 * see null after a final shutdown. The update subscribers live beside the state, not in it, so a
 * restart leaves their list as it is.
 */
#include "lua/LuaManager.h"

#include <mutex>

#include "assets/formats/AssetRecord.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Time.h"
#include "files/FileUtility.h"
#include "lua/LuaLoader.h"
#include "lua/bindings/Bindings.h"
#include "startup/definitions/StartFailure.h"

namespace skiff {

using engine::lua::LuaException;
using engine::lua::LuaFunction;
using engine::lua::LuaTable;
using engine::lua::LuaValue;

namespace {

using UpdateList = std::vector<Callback<float>>;

struct HostState {
  std::unique_ptr<engine::lua::LuaState> state;
  bool made = false;  // false until first use, so ShutDown(true) is not undone by a later use
  std::vector<std::function<void(engine::lua::LuaState&)>> binders;
  // Starts as an empty list and is replaced only by other lists, so readers need no null check.
  std::atomic<std::shared_ptr<const UpdateList>> updateEvent{std::make_shared<const UpdateList>()};
};

HostState& Host() {
  static HostState host;
  return host;
}

// Framework classes come first, then the binders in the order they were added, so a binder can
// build on what was bound before it.
std::unique_ptr<engine::lua::LuaState> NewState() {
  auto state = std::make_unique<engine::lua::LuaState>();
  lua::BindFramework(*state);
  for (const auto& binder : Host().binders) binder(*state);
  return state;
}

// Replaces the list by compare-and-swap so that concurrent subscriptions are not lost.
void ChangeUpdateList(const std::function<void(UpdateList&)>& change) {
  // The published list is not edited in place. When another thread swaps first, the exchange
  // reloads current and the change runs again on a new copy, so a change must be repeatable.
  auto& slot = Host().updateEvent;
  auto current = slot.load();
  while (true) {
    auto next = std::make_shared<UpdateList>(*current);
    change(*next);
    if (slot.compare_exchange_weak(current, std::shared_ptr<const UpdateList>(std::move(next)))) return;
  }
}

// Where the entry module was looked for, so that a start that cannot load it names the file.
std::string EntryModuleSource() {
  if (!LuaLoader::ScriptFolder().empty()) return "(from the script folder " + LuaLoader::ScriptFolder().string() + ")";
  if (const AssetRecordTable* records = AssetRecordMgr::AssetRecordInfoDict(); records != nullptr) {
    if (auto record = records->find("StartUp.bytes"); record != records->end())
      return "(from the bundle " + FileUtility::GetDataFileFullPath(record->second.ABN) + ")";
  }
  return "(the asset records hold no StartUp.bytes)";
}

}  // namespace

engine::lua::LuaState* LuaManager::LuaState() {
  auto& host = Host();
  if (!host.made) {
    // Set before NewState, so that a binder asking for the state gets null instead of starting a
    // second build.
    host.made = true;
    host.state = NewState();
  }
  return host.state.get();
}

void LuaManager::StartUp() {
  if (isReady_ || starting_) return;
  auto* state = LuaState();
  if (state == nullptr) return;  // shut down for good
  starting_ = true;
  // Clears the flag on every way out, so a start that threw can be tried again.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{starting_};
  state->SetLoader([this](std::string& moduleName) { return LoadCustomLuaFile(moduleName); });
  try {
    state->DoString("require 'StartUp'", "LuaManager");
  } catch (const std::exception& e) {
    StartFailure::Report("the Lua host",
                         "cannot load the entry module StartUp " + EntryModuleSource() + ": " + e.what());
    throw;
  }
  try {
    CallModuleMethod("StartUp.Main");
  } catch (...) {
    StartFailure::ReportCurrentException("StartUp.Main");
    throw;
  }
  isReady_ = true;
}

void LuaManager::ReStartUp() {
  ShutDown(false);
  StartUp();
}

void LuaManager::ReStartUpFromScript() {
  engine::MainThread::Post([] { Instance().ReStartUp(); });
}

void LuaManager::ShutDownFromScript(bool isDestory) {
  engine::MainThread::Post([isDestory] { Instance().ShutDown(isDestory); });
}

void LuaManager::ShutDown(bool isDestory) {
  auto& host = Host();
  // Tests host.state directly, because CallModuleMethod would otherwise make a state just to shut
  // it down. The call comes first, while the script's functions still exist.
  if (host.state) CallModuleMethod("StartUp.ShutDown");
  if (isDestory) {
    // Closing the state (rather than leaking it) is safe: every host reference into it checks
    // the state's liveness and reads as empty afterwards.
    host.made = true;
    host.state.reset();
  } else if (host.state) {
    host.state->Tick();
    host.state->FullCollect();
    // The new state is complete before the assignment destroys the old one; StartUp has to run
    // again to load the entry module into it.
    host.state = NewState();
  }
  isReady_ = false;
}

void LuaManager::Update() {
  if (auto* state = LuaState()) {
    const float now = engine::Time::time();
    // Strictly greater: after a tick at 10.0 s, 13.0 s does not trigger the next one but 13.1 s
    // does.
    if (now - lastGCTime > GCInterval) {
      state->Tick();
      lastGCTime = now;
    }
    if (!m_MemoryCheckerFinish) {
      ++tick;
      // 300 is a multiple of 30, so each report follows a check in the same update. tick keeps its
      // count while the watch is off: if it stands at 45 when the watch starts, the first check
      // comes at 60.
      if (tick % 30 == 0) {
        m_MemoryData = engine::lua::LeakChecker::Check(*m_MemoryData, state->get());
        engine::Log::Info("Update, PotentialLeakCount:" + std::to_string(m_MemoryData->PotentialLeakCount()));
      }
      if (tick % 300 == 0) {
        engine::Log::Info(engine::lua::LeakChecker::Report(*m_MemoryData, 10));
        m_MemoryData = engine::lua::LeakChecker::Start(state->get());
      }
    }
  }
  const float delta = engine::Time::deltaTime();
  // Holds this list for the whole loop, so callbacks that subscribe or unsubscribe affect the next
  // Update, not this one.
  auto listeners = Host().updateEvent.load();
  for (const auto& callback : *listeners)
    if (callback) callback(delta);
}

std::optional<LuaManager::Bytes> LuaManager::LoadCustomLuaFile(const std::string& filename) {
  return LuaLoader::GetLua(LuaLoader::FileNameWithoutExtension(filename));
}

std::optional<LuaManager::LuaValues> LuaManager::CallModuleMethod(std::string_view methodName,
                                                                  std::span<const LuaValue> args) {
  auto* state = LuaState();
  if (state == nullptr) return std::nullopt;
  return state->CallAtPath(methodName, args);
}

std::optional<LuaManager::LuaValues> LuaManager::CallMethod(std::string_view moduleName, std::string_view methodName,
                                                            std::span<const LuaValue> args) {
  std::string path(moduleName);
  path += '.';
  path += methodName;
  return CallModuleMethod(path, args);
}

LuaTable LuaManager::DoString(const std::string& filename, const std::vector<LuaParameter>& parameters,
                              const std::function<void(const LuaTable&)>& prepare) {
  auto* state = LuaState();
  if (state == nullptr) throw LuaException("DoString(" + filename + "): the Lua host is shut down");
  auto bytes = Instance().LoadCustomLuaFile(filename);
  LuaTable env = state->NewEnvironment();
  lua_State* L = state->get();
  for (const auto& parameter : parameters) {
    // The stack holds the environment, then the value, which must be exactly one item. setfield
    // pops the value and the pop removes the environment, so each round leaves the stack level.
    env.Push(L);
    parameter.value(L);
    lua_setfield(L, -2, parameter.name.c_str());
    lua_pop(L, 1);
  }
  if (prepare) prepare(env);
  if (!bytes) throw LuaException("cannot find Lua script '" + filename + "'");
  state->DoString(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), filename, &env);
  return env;
}

void LuaManager::StartMemoryLeakCheck() {
  auto* state = LuaState();
  if (state == nullptr) return;
  m_MemoryData = engine::lua::LeakChecker::Start(state->get());
  // Toggles: a second call stops the watch, though it still takes a new snapshot.
  m_MemoryCheckerFinish = !m_MemoryCheckerFinish;
  engine::Log::Info("Start, PotentialLeakCount:" + std::to_string(m_MemoryData->PotentialLeakCount()));
}

void LuaManager::AddUpdateEvent(const Callback<float>& callback) {
  if (!callback) return;
  ChangeUpdateList([&](UpdateList& list) { list.push_back(callback); });
}

void LuaManager::RemoveUpdateEvent(const Callback<float>& callback) {
  ChangeUpdateList([&](UpdateList& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (*it == callback) {
        // base() of a reverse iterator points one past its element, hence the next. Removing a
        // from [a, b, a] leaves [a, b]: the latest subscription goes.
        list.erase(std::next(it).base());
        return;
      }
  });
}

int LuaManager::UpdateEventCount() { return static_cast<int>(Host().updateEvent.load()->size()); }

void LuaManager::AddBinder(std::function<void(engine::lua::LuaState&)> binder) {
  auto& host = Host();
  if (host.state) binder(*host.state);
  host.binders.push_back(std::move(binder));
}

// The binders stay, so the next state is bound like this one.
void LuaManager::ResetForTests() {
  auto& host = Host();
  host.state.reset();  // first, so references held by the old scripts die with it
  host.made = false;
  host.updateEvent.store(std::make_shared<const UpdateList>());
  Instance().isReady_ = false;
  Instance().tick = 0;
  lastGCTime = 0;
  m_MemoryData.reset();
  m_MemoryCheckerFinish = true;
  LuaLoader::ResetForTests();
}

}  // namespace skiff
