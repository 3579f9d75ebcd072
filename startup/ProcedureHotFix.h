// "HotFix": brings up the update screens and enters "Game" when the hot update says so.
#pragma once

#include "startup/definitions/ProcedureBase.h"

namespace skiff {

class ProcedureHotFix : public ProcedureBase {
 public:
  explicit ProcedureHotFix(std::string name) : ProcedureBase(std::move(name)) {}
  // Listens for the hot update to enter the game; leaving keeps the listener, since the hot
  // update raises its event once per run.
  void OnInit() override;

  void EnterGame();
};

}  // namespace skiff
