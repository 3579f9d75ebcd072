// ProcedureBase: registration at construction, removal at destruction.
#include "startup/definitions/ProcedureBase.h"

#include "startup/definitions/ProcedureMgr.h"

namespace skiff {

ProcedureBase::ProcedureBase(std::string name) : procedureName_(std::move(name)) {
  // Reads the member because name has already been moved from. Only the pointer is stored here, so
  // no virtual operation runs before the derived part exists.
  ProcedureMgr::AddProcedureToQueue(procedureName_, this);
}

ProcedureBase::~ProcedureBase() { ProcedureMgr::Forget(this); }

engine::Task<void> ProcedureBase::JumpTo(std::string name) {
  co_await ProcedureMgr::JumpTo(std::move(name), false, nullptr);
}

}  // namespace skiff
