// IMovementLua: a movement whose behaviour is a Lua script, the file named by its asset.
//
// The script runs once, in a fresh environment holding "this" (the movement), when the movement
// is first handed out; the environment stays with the movement for every later reuse. The
// movement calls the script's "Awake" (the caller's values as one array table, at that first run),
// "OnRefresh" (the table {asset, values} on each reuse), "StartMovement" when its object arrives,
// and "OnUpdate" (the frame time) every frame whatever its state; any may be missing. "Return" is
// read and never called. The script names the object to spawn by setting this.assetName in
// "Awake"; without one the movement is not started. Lua errors reach the caller of the step.
#pragma once

#include <memory>
#include <string>

#include "motion/IMovement.h"

namespace skiff {

class IMovementLua : public IMovement {
 public:
  IMovementLua();
  explicit IMovementLua(const ObjectArgs& args);
  ~IMovementLua() override;

  void OnRefresh(const ObjectArgs& args) override;
  bool OnCreate() override;
  void OnUpdate(float deltaTime) override;

  // The script's environment table as a Lua value; nil before the first hand-out.
  struct Script;
  const Script* script() const { return m_script.get(); }

 protected:
  void StartMovement() override;

 private:
  void RunScript();

  std::string m_scriptName;
  ObjectArgs m_awakeArgs;
  bool m_awakePending = false;
  std::unique_ptr<Script> m_script;
};

}  // namespace skiff
