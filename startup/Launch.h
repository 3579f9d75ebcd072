// The boot component. On its first frame it publishes the configuration, sets the frame rate
// and, in a native launch, starts the game itself; otherwise it waits for the shell (or Lua)
// to call StartLaunch with the information block. The shell reaches StartLaunch by name (it is
// registered with the component). A step that fails reports a fatal start error
// (StartFailure) and then ends its chain as before.
#pragma once

#include <memory>
#include <string>

#include "core/Singleton.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "startup/definitions/GameConfig.h"

namespace skiff {

class Launch : public Singleton<Launch> {
 public:
  std::shared_ptr<GameConfig> gameConfig = std::make_shared<GameConfig>();
  bool nativeLaunch = false;
  bool showLaunch = false;
  bool runInBackground = false;
  engine::Ref<engine::SceneObject> uiHotFix;
  engine::Ref<engine::SceneObject> uiLaunch;

  void Start() override;

  // Stores the block in SDKInfo, registers "Launch", "HotFix" and "Game", jumps to "HotFix".
  // A failure is reported as a fatal start error before it ends the task.
  engine::Task<void> StartLaunch(std::string sdkinfo);
  // The same, naming where the block came from in its error ("the information file x.json").
  engine::Task<void> StartLaunchFrom(std::string sdkinfo, std::string origin);
  // The shell's StartLaunch message (the named-method call on this object).
  void StartLaunchMessage(std::string sdkinfo);

  // True once the first-frame step has run (the client hands over the block after it).
  bool FirstFrameDone() const { return firstFrameDone_; }

 private:
  engine::Task<void> FirstFrame();
  bool firstFrameDone_ = false;
};

}  // namespace skiff
