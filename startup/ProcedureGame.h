// "Game": puts GameRoot on the persistent root, which starts the content systems and Lua.
#pragma once

#include "startup/definitions/ProcedureBase.h"

namespace skiff {

class ProcedureGame : public ProcedureBase {
 public:
  explicit ProcedureGame(std::string name) : ProcedureBase(std::move(name)) {}
  void OnInit() override;
};

}  // namespace skiff
