// "HotFix": brings up the update screens and enters "Game" when the hot update says so.
#pragma once

#include "startup/definitions/ProcedureBase.h"

namespace skiff {

class ProcedureHotFix : public ProcedureBase {
 public:
  explicit ProcedureHotFix(std::string name) : ProcedureBase(std::move(name)) {}
  void OnInit() override;
  void OnInitOther() override {}
  void OnUpdate() override {}
  void OnFixedUpdate() override {}
  // The listener stays: the hot update raises its event once per run.
  void OnDestory() override {}

  void EnterGame();
};

}  // namespace skiff
