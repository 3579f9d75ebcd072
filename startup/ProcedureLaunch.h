// "Launch": plays the launch animation and moves on to "HotFix" one second before its clip ends.
#pragma once

#include "startup/definitions/ProcedureBase.h"

namespace skiff {

class ProcedureLaunch : public ProcedureBase {
 public:
  explicit ProcedureLaunch(std::string name) : ProcedureBase(std::move(name)) {}
  void OnInit() override;
};

}  // namespace skiff
