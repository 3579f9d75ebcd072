// The engine's shared state, for the kernel's own .cpp files only (not part of the API).
// Everything here is touched on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"

namespace skiff::engine {

struct EngineState {
  std::unique_ptr<Clock> clock;

  double time = 0, deltaTime = 0, unscaledTime = 0, unscaledDeltaTime = 0, realtime = 0;
  double timeScale = 1, fixedDeltaTime = 0.02, fixedTime = 0, accumulator = 0;
  bool inFixedStep = false;
  int frameCount = 0;
  int targetFrameRate = -1;
  bool inFrame = false;
  bool quitRequested = false;
  unsigned generation = 0;

  // Every live component in creation order; a destroyed one leaves a null until the frame ends.
  std::vector<Component*> components;
  // Per slot of `components`, what the frame phases ask of each (kLiveSlot, kUpdatableSlot),
  // mirrored from the component: a phase skims this dense array and touches only the
  // components it calls.
  std::vector<std::uint8_t> componentFlags;
  bool componentsHaveHoles = false;
  std::vector<Component*> pendingStart;
  // While a file's tree is being built, components wait for their Awake until it is complete.
  int awakeSuspended = 0;

  struct Poller {
    int id;
    std::function<void()> call;
  };
  std::vector<Poller> pollers;
  std::vector<Poller> endOfFrameHooks;
  std::vector<Poller> updateHooks;
  int nextPollerId = 1;
  bool inPollers = false;

  std::vector<detail::WaitNode*> frameWaits;
  std::vector<detail::WaitNode*> endOfFrameWaits;

  std::vector<Ref<Object>> pendingDestroy;
  struct DelayedDestroy {
    Ref<Object> object;
    double due;
  };
  std::vector<DelayedDestroy> delayedDestroy;

  GuiDriver* gui = nullptr;

  std::vector<std::unique_ptr<Scene>> scenes;     // loaded, in load order
  std::vector<std::unique_ptr<Scene>> unloading;  // objects go at the end of the frame
  Scene* activeScene = nullptr;
  Scene* persistentScene = nullptr;

  void ResetTime() {
    time = deltaTime = unscaledTime = unscaledDeltaTime = realtime = 0;
    timeScale = 1;
    fixedDeltaTime = 0.02;
    fixedTime = accumulator = 0;
    inFixedStep = false;
    frameCount = 0;
    targetFrameRate = -1;
  }
};

EngineState& State();

inline constexpr std::uint8_t kLiveSlot = 1;       // enabled and OnEnable ran
inline constexpr std::uint8_t kUpdatableSlot = 2;  // live and started

// The kernel's access to the private parts of components, objects and scenes.
struct EngineAccess {
  static void Register(Component& c);
  static void Unregister(Component& c);
  // Runs Awake, OnEnable or OnDisable as the component's current state asks.
  static void Refresh(Component& c);
  static bool Updatable(const Component& c) { return c.started_ && c.enabledCalled_; }
  static bool Live(const Component& c) { return c.enabledCalled_; }
  static void MarkStarted(Component& c) {
    c.started_ = true;
    MirrorFlags(c);
  }
  // Every change of enabledCalled_ goes through here, so the slot's flags follow it.
  static void SetEnabledCalled(Component& c, bool on) {
    c.enabledCalled_ = on;
    MirrorFlags(c);
  }
  static std::uint8_t SlotFlags(const Component& c) {
    return static_cast<std::uint8_t>((Live(c) ? kLiveSlot : 0) | (Updatable(c) ? kUpdatableSlot : 0));
  }
  static void MirrorFlags(const Component& c) {
    auto& s = State();
    if (c.slot_ < s.components.size() && s.components[c.slot_] == &c) s.componentFlags[c.slot_] = SlotFlags(c);
  }
  static bool ReadyToStart(const Component& c) { return c.awoken_ && c.enabledCalled_; }
  static void SetSlot(Component& c, std::size_t slot) { c.slot_ = slot; }
  static void SetEnabledFlag(Component& c, bool on) { c.enabled_ = on; }
  static void SetActiveFlag(SceneObject& o, bool on) { o.activeSelf_ = on; }
  static SceneObject* CreateRoot(std::string name, Scene& scene);
  static void RefreshHierarchy(SceneObject& o) { o.RefreshHierarchy(); }
  static void RemoveScene(Scene* scene);
};

}  // namespace skiff::engine
