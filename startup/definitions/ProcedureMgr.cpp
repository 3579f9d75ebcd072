// ProcedureMgr: registry, jumps and per-frame forwarding; see ProcedureMgr.h.
#include "startup/definitions/ProcedureMgr.h"

#include "core/ProfilerSample.h"
#include "util/RuntimeDebug.h"

namespace skiff {

namespace {

struct State {
  std::map<std::string, ProcedureBase*> ProcedureDict;
  // Names the target from the start of a jump, while current still points at the procedure being
  // left; the two agree again once the waits are over.
  std::string curProcedureName;
  ProcedureBase* current = nullptr;
  std::vector<std::unique_ptr<ProcedureBase>> owned;  // made by CreateProcedure
};

// Built on first use, so a procedure constructed during static initialisation already finds a
// registry to join.
State& Procedures() {
  static State state;
  return state;
}

// Ends the sample even when the procedure throws.
class ScopedSample {
 public:
  explicit ScopedSample(const char* name) { ProfilerSample::BeginSample(name); }
  ~ScopedSample() { ProfilerSample::EndSample(); }
  ScopedSample(const ScopedSample&) = delete;
  ScopedSample& operator=(const ScopedSample&) = delete;
};

}  // namespace

void ProcedureMgr::AddProcedureToQueue(const std::string& name, ProcedureBase* procedure) {
  Procedures().ProcedureDict.insert_or_assign(name, procedure);
}

void ProcedureMgr::Keep(std::unique_ptr<ProcedureBase> procedure) {
  Procedures().owned.push_back(std::move(procedure));
}

void ProcedureMgr::Forget(ProcedureBase* procedure) {
  State& state = Procedures();
  // Matches by pointer, not by name: the name may by now belong to a replacement, which must stay
  // registered.
  std::erase_if(state.ProcedureDict, [&](const auto& entry) { return entry.second == procedure; });
  if (state.current == procedure) state.current = nullptr;
}

engine::Task<void> ProcedureMgr::JumpTo(std::string name, bool initOther, Action callback) {
  State& state = Procedures();
  // Refuses both a second jump to a target still being waited for and a jump to the procedure
  // already running. LeaveCurrent clears the name, which makes re-entry possible.
  if (state.curProcedureName == name) {
    RuntimeDebug::LogErrorFormat("已经在跳转{0}过程中，请勿重复跳转", name);
    co_return;
  }
  if (state.current != nullptr) state.current->OnDestory();
  state.curProcedureName = name;

  co_await engine::EndOfFrame();
  co_await engine::EndOfFrame();

  // The lookup comes after the waits, so a procedure registered, replaced or destroyed during
  // those frames is taken into account.
  const auto it = state.ProcedureDict.find(name);
  if (it == state.ProcedureDict.end()) {
    // The procedure ended above stays current and keeps its per-frame calls.
    state.curProcedureName.clear();
    co_return;
  }
  ProcedureBase* target = it->second;
  state.current = target;
  // current and callback are set before OnInit runs, so OnInit can already rely on both.
  target->callback = callback;
  target->OnInit();
  if (initOther) {
    // Polls whichever procedure is current instead of target, whose pointer would dangle if it
    // were destroyed during the wait. Forget sets current to null in that case and the wait goes
    // on.
    co_await engine::WaitUntil([&state] { return state.current != nullptr && state.current->Inited; });
    state.current->OnInitOther();
  }
}

void ProcedureMgr::Update() {
  ScopedSample sample("Procedure Update");
  if (ProcedureBase* current = Procedures().current) current->OnUpdate();
}

void ProcedureMgr::FixedUpdate() {
  ScopedSample sample("Procedure FixedUpdate");
  if (ProcedureBase* current = Procedures().current) current->OnFixedUpdate();
}

const std::string& ProcedureMgr::CurProcedureName() { return Procedures().curProcedureName; }
void ProcedureMgr::SetCurProcedureName(std::string name) { Procedures().curProcedureName = std::move(name); }

ProcedureBase* ProcedureMgr::GetProcedure(const std::string& name) {
  const auto& dict = Procedures().ProcedureDict;
  const auto it = dict.find(name);
  return it == dict.end() ? nullptr : it->second;
}

ProcedureBase* ProcedureMgr::CurrentProcedure() { return Procedures().current; }

void ProcedureMgr::LeaveCurrent() {
  State& state = Procedures();
  ProcedureBase* left = state.current;
  // Both fields are cleared before OnDestory runs, so a jump started from inside it, even to the
  // same name, is neither refused nor undone here.
  state.current = nullptr;
  state.curProcedureName.clear();
  if (left != nullptr) left->OnDestory();
}

void ProcedureMgr::ResetForTests() {
  State& state = Procedures();
  // Taking the list out first lets the registry be emptied before any destructor calls Forget.
  // Procedures owned by others are only dropped from the map, not destroyed.
  std::vector<std::unique_ptr<ProcedureBase>> owned = std::move(state.owned);
  state.owned.clear();
  state.ProcedureDict.clear();
  state.current = nullptr;
  state.curProcedureName.clear();
  owned.clear();  // their destructors find nothing left to unregister
}

}  // namespace skiff
