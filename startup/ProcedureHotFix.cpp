/*
 * Shows the update screen, then waits: OnInit only subscribes EnterGame to
 * GameHotFix::OnEnterGame, and the jump to "Game" starts when that event is raised. Launch must
 * already exist with uiHotFix set, or OnInit throws.
 */
#include "startup/ProcedureHotFix.h"

#include <stdexcept>

#include "engine/Log.h"
#include "hotupdate/flow/GameHotFix.h"
#include "startup/Launch.h"
#include "startup/definitions/ProcedureMgr.h"

namespace skiff {

void ProcedureHotFix::OnInit() {
  engine::Log::Info("Procedure HotFix entered");
  Launch* launch = Launch::Instance();
  if (launch == nullptr || !launch->uiHotFix) throw std::runtime_error("ProcedureHotFix: Launch.uiHotFix is not set");
  launch->uiHotFix->SetActive(true);
  GameHotFix::OnEnterGame.Add(Action::FromMember(this, &ProcedureHotFix::EnterGame));
}

void ProcedureHotFix::EnterGame() { ProcedureMgr::JumpTo("Game", false, nullptr).Forget(); }

}  // namespace skiff
