// The engine: one frame loop on the main thread. A frame runs, in order: pollers and the
// MainThread queue, time advance, fixed steps (accumulator of game time, Time::fixedDeltaTime
// each), Start of new components, Update, task resumptions (NextFrame, WaitFrames, WaitSeconds,
// WaitRealSeconds, WaitUntil), update hooks, LateUpdate, OnGUI (with a Gui driver installed), EndOfFrame
// resumptions, end-of-frame hooks, then deferred and delayed destroys.
#pragma once

#include <functional>
#include <memory>

#include "engine/Clock.h"

namespace skiff::engine {

class Gui;

// Installed by the immediate GUI: framed around the OnGUI calls of each frame.
struct GuiDriver {
  virtual ~GuiDriver() = default;
  virtual void BeginFrame() = 0;
  virtual Gui& gui() = 0;
  virtual void EndFrame() = 0;
};

class Engine {
 public:
  static Engine& Instance();

  // The default clock is a RealClock.
  void SetClock(std::unique_ptr<Clock> clock);
  Clock& clock();

  // One frame. Refused (error line) when called from inside a frame.
  void Step();
  // Frames until keepGoing answers false (an empty function: until RequestQuit), paced by the
  // clock to Time::targetFrameRate.
  void Run(std::function<bool()> keepGoing = {});
  bool InFrame() const;

  // Called once at the start of every frame, in the order added; safe to add or remove from
  // inside a poller. Reset leaves pollers alone: their owners remove them.
  int AddPoller(std::function<void()> poller);
  void RemovePoller(int id);
  // Called once at the end of every frame, after the end-of-frame resumptions and before the
  // destroys, when what the frame shows is final (cameras keep their view-projection there).
  // Same rules as pollers; the ids are from the same count, so RemovePoller removes either.
  int AddEndOfFrameHook(std::function<void()> hook);
  // Called once every frame after the components' Update and the task resumptions, before
  // LateUpdate: where a service that moves objects (the tweens) advances, so LateUpdate and
  // drawing see this frame's values. Same rules and ids as pollers.
  int AddUpdateHook(std::function<void()> hook);

  void RequestQuit();
  bool QuitRequested() const;

  // The application's events, to every live, enabled component of an active object.
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);
  void SendApplicationQuit();

  // nullptr removes it. The driver must outlive its installation.
  void SetGuiDriver(GuiDriver* driver);
  GuiDriver* guiDriver() const;

  // For tests, between frames: destroys every object and scene (hooks run), every pending
  // coroutine, the MainThread queue and pending destroys; time, frame count, time scale, fixed
  // step, target frame rate and the quit flag go back to their defaults and the clock restarts.
  // The clock, the pollers and end-of-frame hooks and the Gui driver stay.
  void Reset();

 private:
  Engine();
};

}  // namespace skiff::engine
