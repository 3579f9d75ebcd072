/*
 * Enters the game by adding GameRoot to the persistent object. Inited is set only after
 * AddComponent returns, so a missing root throws and leaves it untouched.
 */
#include "startup/ProcedureGame.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "startup/DontDestory.h"
#include "startup/GameRoot.h"

namespace skiff {

void ProcedureGame::OnInit() {
  engine::Log::Info("Procedure Game entered");
  DontDestory* root = DontDestory::Instance();
  if (root == nullptr) throw std::runtime_error("ProcedureGame: no persistent root (DontDestory) in the scene");
  root->sceneObject().AddComponent<GameRoot>();
  Inited = true;
}

}  // namespace skiff
