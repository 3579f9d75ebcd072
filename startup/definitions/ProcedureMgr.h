// ProcedureMgr: the static state machine of the game's phases. It keeps the registered
// procedures by name and performs jumps: end the current procedure, wait two end-of-frame
// points, then start the target, optionally waiting (tested once per frame) for it to report
// Inited before OnInitOther. The game root forwards its per-frame and fixed-step calls to the
// current procedure.
//
// Ownership: procedures made by CreateProcedure belong to the manager and live as long as it
// does, so a procedure replaced under its name may stay current. Procedures registered with
// AddProcedureToQueue belong to their maker; one that is destroyed unregisters itself (and
// stops being current). Everything runs on the main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Callback.h"
#include "engine/Task.h"
#include "startup/definitions/ProcedureBase.h"

namespace skiff {

class ProcedureMgr {
 public:
  // Creates a T from its name; its constructor registers it. The manager keeps it.
  template <class T>
  static T* CreateProcedure(const std::string& name) {
    static_assert(std::is_base_of_v<ProcedureBase, T>, "a procedure derives from ProcedureBase");
    static_assert(std::is_constructible_v<T, std::string>, "a procedure is built from its name");
    auto procedure = std::make_unique<T>(name);
    T* made = procedure.get();
    Keep(std::move(procedure));
    return made;
  }

  // Stores the procedure under the name, replacing any procedure of that name.
  static void AddProcedureToQueue(const std::string& name, ProcedureBase* procedure);

  // The task completes when the jump is done; an exception from a procedure's operation ends
  // the jump and is stored in the task.
  static engine::Task<void> JumpTo(std::string name, bool initOther, Action callback);

  // The current procedure's OnUpdate / OnFixedUpdate, inside profiler samples.
  static void Update();
  static void FixedUpdate();

  static const std::string& CurProcedureName();
  static void SetCurProcedureName(std::string name);

  // The procedure registered under name, or nullptr.
  static ProcedureBase* GetProcedure(const std::string& name);
  // The current procedure, or nullptr.
  static ProcedureBase* CurrentProcedure();
  // Leaves the current procedure (its OnDestory) without entering another: none is current
  // until the next jump, which may enter one of the same name (a reload of the scripts).
  static void LeaveCurrent();

  // Forgets every procedure and the current name, destroying those it made; for tests.
  static void ResetForTests();

 private:
  friend class ProcedureBase;
  static void Keep(std::unique_ptr<ProcedureBase> procedure);
  static void Forget(ProcedureBase* procedure);
};

}  // namespace skiff
