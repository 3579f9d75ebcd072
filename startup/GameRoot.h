// The persistent root component of the running game. Its first frame starts the content
// systems and Lua in a fixed order, each step awaited before the next; from then on it drives
// the framework's per-frame and fixed-step services and relays the application's events.
// The delegate lists and the three application handlers are process-wide.
#pragma once

#include <memory>

#include "core/Singleton.h"
#include "engine/Callback.h"
#include "engine/Task.h"

namespace skiff::engine {
class DataAsset;
}

namespace skiff {

class GameRoot : public Singleton<GameRoot> {
 public:
  // Held at most once: adding again moves the callback to the end.
  static void AddUpdateDelegate(const Action& callback);
  static void RemoveUpdateDelegate(const Action& callback);
  static void AddFixUpdateDelegate(const Action& callback);
  static void RemoveFixUpdateDelegate(const Action& callback);

  static Callback<bool> OnAppPause;
  static Callback<bool> OnAppFocus;
  static Action OnAppQuit;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnApplicationPause(bool isPause) override;
  void OnApplicationFocus(bool isFocus) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

  // For tests: how many callbacks each list holds.
  static int UpdateDelegateCount();
  static int FixUpdateDelegateCount();

 private:
  // The shader-variant list, kept after the warm-up.
  static std::shared_ptr<engine::DataAsset> ShaderVariant;

  engine::Task<void> StartChain();
  static engine::Task<void> InitGameLogic();
  static engine::Task<void> WarmUpShaderLib();
};

}  // namespace skiff
