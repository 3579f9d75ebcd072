// ProcedureBase: one phase of the game (launch animation, content update, the running game,
// or a Lua-written phase). Constructing a procedure registers it with ProcedureMgr under its
// name; the manager calls the five operations as it jumps in and out and while it is current.
// Entering is each procedure's own; the other four do nothing unless a procedure needs them.
// A procedure that is destroyed takes itself out of the manager, so the manager never holds a
// dangling procedure.
#pragma once

#include <string>

#include "engine/Callback.h"
#include "engine/Task.h"

namespace skiff {

class ProcedureBase {
 public:
  explicit ProcedureBase(std::string name);
  virtual ~ProcedureBase();
  ProcedureBase(const ProcedureBase&) = delete;
  ProcedureBase& operator=(const ProcedureBase&) = delete;

  const std::string& ProcedureName() const { return procedureName_; }

  // Set by the procedure when its start-up work is done; a jump with initOther waits for it.
  bool Inited = false;
  // Set by the manager on every jump into this procedure; never called by the manager.
  Action callback;

  virtual void OnInit() = 0;
  virtual void OnInitOther() {}
  virtual void OnUpdate() {}
  virtual void OnFixedUpdate() {}
  virtual void OnDestory() {}

 protected:
  void SetProcedureName(std::string name) { procedureName_ = std::move(name); }
  // ProcedureMgr::JumpTo(name, false, nullptr).
  engine::Task<void> JumpTo(std::string name);

 private:
  std::string procedureName_;
};

}  // namespace skiff
