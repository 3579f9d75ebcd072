// The frame loop. Each phase walks the component table by index up to the size it had when the
// phase began: components added meanwhile wait for the next phase, destroyed ones leave a null
// that is skipped and compacted at the end of the frame. No allocation per component per frame.
#include "engine/Engine.h"

#include <algorithm>
#include <thread>

#include "engine/EngineState.h"
#include "engine/MainThread.h"
#include "engine/Scene.h"

namespace skiff::engine {

void RunFrameWaits();
void RunEndOfFrameWaits();
void ClearWaits();
void SetMainThreadToCurrent();

EngineState& State() {
  static EngineState state;
  return state;
}

Engine::Engine() {
  SetMainThreadToCurrent();
  State().clock = std::make_unique<RealClock>();
}

Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

void Engine::SetClock(std::unique_ptr<Clock> clock) {
  if (clock) State().clock = std::move(clock);
}

Clock& Engine::clock() { return *State().clock; }
bool Engine::InFrame() const { return State().inFrame; }

namespace {

// Calls hook on every component whose slot has `flag`. The flags are dense, so only the
// components called are touched; the next ones to call are fetched a few slots ahead, as
// they lie scattered on the heap. Both tables are read by index on every step: a hook may
// add components (which moves the storage) or destroy them (which clears their slot).
template <class Hook>
void ForEachWithFlag(EngineState& s, std::uint8_t flag, Hook hook) {
  constexpr std::size_t kAhead = 96;
  const std::size_t count = s.components.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count && (s.componentFlags[i + kAhead] & flag) != 0) __builtin_prefetch(s.components[i + kAhead]);
    if ((s.componentFlags[i] & flag) == 0) continue;
    Component* c = s.components[i];
    RunLoggingExceptions([&] { hook(*c); });
  }
}

template <class Hook>
void ForEachLive(EngineState& s, Hook hook) {
  ForEachWithFlag(s, kLiveSlot, hook);
}

template <class Hook>
void ForEachUpdatable(EngineState& s, Hook hook) {
  ForEachWithFlag(s, kUpdatableSlot, hook);
}

void RunPollers(EngineState& s, std::vector<EngineState::Poller>& pollers) {
  s.inPollers = true;
  const std::size_t count = pollers.size();
  for (std::size_t i = 0; i < count; ++i)
    if (pollers[i].id != 0) {
      // A poller may add another, which can move the vector's storage under the running call.
      const std::function<void()> call = pollers[i].call;
      RunLoggingExceptions(call);
    }
  s.inPollers = false;
  std::erase_if(pollers, [](const EngineState::Poller& p) { return p.id == 0; });
}

void AdvanceTime(EngineState& s) {
  double delta = std::max(0.0, s.clock->NextFrameDelta());
  s.unscaledDeltaTime = delta;
  s.unscaledTime += delta;
  s.deltaTime = delta * s.timeScale;
  s.time += s.deltaTime;
  s.realtime = s.clock->RealtimeSinceStartup();
}

void RunFixedSteps(EngineState& s) {
  // A little slack so that deltas equal to the step do not lose one to rounding.
  constexpr double kSlack = 1e-9;
  s.accumulator += s.deltaTime;
  while (s.fixedDeltaTime > 0 && s.accumulator + kSlack >= s.fixedDeltaTime) {
    s.accumulator -= s.fixedDeltaTime;
    s.fixedTime += s.fixedDeltaTime;
    s.inFixedStep = true;
    ForEachUpdatable(s, [](Component& c) { c.FixedUpdate(); });
    s.inFixedStep = false;
  }
  if (s.accumulator < 0) s.accumulator = 0;
}

void RunStarts(EngineState& s) {
  const std::size_t count = s.pendingStart.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = s.pendingStart[i];
    if (!c || !EngineAccess::ReadyToStart(*c)) continue;  // disabled ones start when enabled
    s.pendingStart[i] = nullptr;
    EngineAccess::MarkStarted(*c);
    RunLoggingExceptions([&] { c->Start(); });
  }
  std::erase(s.pendingStart, nullptr);
}

void RunGui(EngineState& s) {
  GuiDriver* driver = s.gui;
  if (!driver) return;
  RunLoggingExceptions([&] { driver->BeginFrame(); });
  Gui& gui = driver->gui();
  ForEachLive(s, [&](Component& c) { c.OnGUI(gui); });
  RunLoggingExceptions([&] { driver->EndFrame(); });
}

void RunDestroys(EngineState& s) {
  auto& delayed = s.delayedDestroy;
  for (std::size_t i = 0; i < delayed.size();) {
    if (!delayed[i].object) {
      delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (delayed[i].due <= s.time + 1e-9) {
      Destroy(delayed[i].object.get());
      delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // A hook run here may destroy more: those go in this same phase.
  while (!s.pendingDestroy.empty()) {
    std::vector<Ref<Object>> batch;
    batch.swap(s.pendingDestroy);
    for (auto& ref : batch) DestroyImmediate(ref.get());
  }
  for (std::size_t i = 0; i < s.unloading.size();) {
    Scene* scene = s.unloading[i].get();
    if (scene->rootObjects().empty()) {
      s.unloading.erase(s.unloading.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      for (SceneObject* root : std::vector<SceneObject*>(scene->rootObjects())) Destroy(root);
      ++i;
    }
  }
}

void CompactComponents(EngineState& s) {
  if (!s.componentsHaveHoles) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.components.size(); ++i) {
    Component* c = s.components[i];
    if (!c) continue;
    s.components[kept] = c;
    s.componentFlags[kept] = s.componentFlags[i];
    EngineAccess::SetSlot(*c, kept);
    ++kept;
  }
  s.components.resize(kept);
  s.componentFlags.resize(kept);
  s.componentsHaveHoles = false;
}

}  // namespace

void Engine::Step() {
  auto& s = State();
  if (s.inFrame) {
    Log::Error("Engine::Step called from inside a frame");
    return;
  }
  s.inFrame = true;
  ++s.frameCount;
  RunPollers(s, s.pollers);
  MainThread::RunPending();
  AdvanceTime(s);
  RunFixedSteps(s);
  RunStarts(s);
  ForEachUpdatable(s, [](Component& c) { c.Update(); });
  RunFrameWaits();
  RunPollers(s, s.updateHooks);
  ForEachUpdatable(s, [](Component& c) { c.LateUpdate(); });
  RunGui(s);
  RunEndOfFrameWaits();
  RunPollers(s, s.endOfFrameHooks);
  RunDestroys(s);
  CompactComponents(s);
  s.inFrame = false;
}

void Engine::Run(std::function<bool()> keepGoing) {
  auto& s = State();
  while (!s.quitRequested && (!keepGoing || keepGoing())) {
    Step();
    s.clock->WaitForNextFrame(s.targetFrameRate);
  }
}

int Engine::AddPoller(std::function<void()> poller) {
  auto& s = State();
  int id = s.nextPollerId++;
  s.pollers.push_back({id, std::move(poller)});
  return id;
}

int Engine::AddEndOfFrameHook(std::function<void()> hook) {
  auto& s = State();
  int id = s.nextPollerId++;
  s.endOfFrameHooks.push_back({id, std::move(hook)});
  return id;
}

int Engine::AddUpdateHook(std::function<void()> hook) {
  auto& s = State();
  int id = s.nextPollerId++;
  s.updateHooks.push_back({id, std::move(hook)});
  return id;
}

void Engine::RemovePoller(int id) {
  auto& s = State();
  for (auto* list : {&s.pollers, &s.endOfFrameHooks, &s.updateHooks}) {
    for (auto& p : *list)
      if (p.id == id && id != 0) p.id = 0;  // the function lives on until the pollers' pass ends
    if (!s.inPollers) std::erase_if(*list, [](const EngineState::Poller& p) { return p.id == 0; });
  }
}

void Engine::RequestQuit() { State().quitRequested = true; }
bool Engine::QuitRequested() const { return State().quitRequested; }

void Engine::SendApplicationPause(bool paused) {
  ForEachLive(State(), [paused](Component& c) { c.OnApplicationPause(paused); });
}
void Engine::SendApplicationFocus(bool focused) {
  ForEachLive(State(), [focused](Component& c) { c.OnApplicationFocus(focused); });
}
void Engine::SendApplicationQuit() {
  ForEachLive(State(), [](Component& c) { c.OnApplicationQuit(); });
}

void Engine::SetGuiDriver(GuiDriver* driver) { State().gui = driver; }
GuiDriver* Engine::guiDriver() const { return State().gui; }

void Engine::Reset() {
  auto& s = State();
  if (s.inFrame) {
    Log::Error("Engine::Reset called from inside a frame");
    return;
  }
  SetMainThreadToCurrent();
  // Objects first (their OnDestroy hooks run), then whatever they left behind.
  for (int pass = 0; pass < 4; ++pass) {
    std::vector<SceneObject*> roots;
    for (auto* list : {&s.scenes, &s.unloading})
      for (auto& scene : *list)
        for (SceneObject* root : scene->rootObjects()) roots.push_back(root);
    if (roots.empty()) break;
    std::vector<Ref<SceneObject>> refs(roots.begin(), roots.end());
    for (auto& ref : refs) DestroyImmediate(ref.get());
  }
  s.scenes.clear();
  s.unloading.clear();
  s.activeScene = nullptr;
  s.persistentScene = nullptr;
  ClearWaits();
  ++s.generation;
  detail::AbandonAllTasks();
  MainThread::Clear();
  s.pendingDestroy.clear();
  s.delayedDestroy.clear();
  s.components.clear();
  s.componentFlags.clear();
  s.pendingStart.clear();
  s.componentsHaveHoles = false;
  s.awakeSuspended = 0;
  s.quitRequested = false;
  s.ResetTime();
  s.clock->Restart();
}

}  // namespace skiff::engine
