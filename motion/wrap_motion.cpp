// How Lua reaches the movements. Movements cross as IMovement handles whatever their kind; the
// Create operations' vectors are plain Vector3 values (the ref ones only read), the curve group a
// list of names, and CreateLua's values the script's own table, handed to its "Awake" element by
// element. The write-only members of the host (Loop, Source, ...) read back in Lua as well.
#include "motion/wrap_motion.h"

#include <string>
#include <vector>

#include "engine/lua/Lua.h"
#include "motion/IMovementMgr.h"

namespace skiff {

using namespace engine::lua;

void BindMotion(LuaState& s) {
  using engine::Transform;
  using engine::Vector3;
  using PopFunc = IMovement::PopFunc;
  using M = IMovement;

  BindClass<M>(s, "IMovement")
      .Property(
          "State", [](const M& m) { return static_cast<int>(m.State); },
          [](M& m, int state) { m.State = static_cast<M::iMovementState>(state); })
      .Property("Loop", &M::GetLoop, &M::SetLoop)
      .Property("Source", &M::GetSource, &M::SetSource)
      .Property("Target", &M::GetTarget, &M::SetTarget)
      .Property("Speed", &M::GetSpeed, &M::SetSpeed)
      .Property("MoveTime", &M::GetMoveTime, &M::SetMoveTime)
      .Property("SFrom", &M::GetSFrom, &M::SetSFrom)
      .Property("STo", &M::GetSTo, &M::SetSTo)
      .Field("onUpdate", &M::onUpdate)
      .Field("assetName", &M::assetName)
      .Method("Return", &M::Return, Params{})
      .Method("OnDead", &M::OnDead, Params{});
  LuaTable states = s.NewTable();
  states.RawSet("None", static_cast<int>(M::iMovementState::None));
  states.RawSet("Active", static_cast<int>(M::iMovementState::Active));
  states.RawSet("Dead", static_cast<int>(M::iMovementState::Dead));
  s.GetGlobal("IMovement").As<LuaTable>().RawSet("iMovementState", states);

  BindClass<IMovementMgr>(s, "IMovementMgr")
      .Static("CreateLine", &IMovementMgr::CreateLine,
              Params{"asset", "source", "target", "time", "popFunc", "sFrom", "sTo"})
      .Static("CreateLine2D", &IMovementMgr::CreateLine2D,
              Params{"asset", "source", "target", "time", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreatePoint", &IMovementMgr::CreatePoint,
              Params{"asset", "sPoint", "ePoint", "time", "popFunc", "sFrom", "sTo"})
      .Static("CreateUI", &IMovementMgr::CreateUI,
              Params{"asset", "source", "lStart", "lEnd", "time", "popFunc", "sFrom", "sTo"})
      .Static("CreateFollow", &IMovementMgr::CreateFollow,
              Params{"asset", "source", "target", "speed", "popFunc", "sFrom", "sTo"})
      .Static("CreateFollow2D", &IMovementMgr::CreateFollow2D,
              Params{"asset", "source", "target", "speed", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreateCurve2D", &IMovementMgr::CreateCurve2D,
              Params{"asset", "source", "target", "speed", "curve", "flipY", "popFunc", "sFrom", "sTo"})
      .Static(
          "CreateCurve2DGroup",
          [](std::string asset, Transform* source, Transform* target, float speed, std::vector<std::string> curves,
             bool flipY, PopFunc popFunc, float sFrom, float sTo) {
            IMovementMgr::CreateCurve2DGroup(asset, source, target, speed, curves, flipY, std::move(popFunc), sFrom,
                                             sTo);
          },
          Params{"asset", "source", "target", "speed", "curves", "flipY", "popFunc", "sFrom", "sTo"})
      .Static(
          "CreateBezier",
          [](std::string asset, Transform* source, Transform* target, float time, Vector3 cS, Vector3 cE,
             PopFunc popFunc, float sFrom, float sTo) {
            return IMovementMgr::CreateBezier(asset, source, target, time, cS, cE, std::move(popFunc), sFrom, sTo);
          },
          Params{"asset", "source", "target", "time", "cS", "cE", "popFunc", "sFrom", "sTo"})
      .Static(
          "CreateBezier2D",
          [](std::string asset, Transform* source, Transform* target, float time, Vector3 control, bool flipY,
             PopFunc popFunc, float sFrom, float sTo) {
            return IMovementMgr::CreateBezier2D(asset, source, target, time, control, flipY, std::move(popFunc), sFrom,
                                                sTo);
          },
          Params{"asset", "source", "target", "time", "control", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreateNoMove2D", &IMovementMgr::CreateNoMove2D,
              Params{"asset", "source", "time", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreateLast", &IMovementMgr::CreateLast, Params{"asset", "source", "popFunc"})
      .Static(
          "CreateLua",
          [](std::string asset, std::optional<LuaTable> args) {
            ObjectArgs values;
            if (args && args->valid())
              for (auto& value : args->ToList<LuaValue>()) values.emplace_back(std::move(value));
            return IMovementMgr::CreateLua(asset, values);
          },
          Params{"asset", "args"})
      .Static("Recycle", &IMovementMgr::Recycle, Params{"movement"})
      .Static("RemoveDead", &IMovementMgr::RemoveDead, Params{"movement"})
      .Static("ClearAll", &IMovementMgr::ClearAll, Params{})
      .Static("GetMovementPool", &IMovementMgr::GetMovementPool, Params{"asset"})
      // It changes nothing, so the table is not even read.
      .Static(
          "SetPoolLimitDict", [](std::optional<LuaTable>) { IMovementMgr::SetPoolLimitDict({}); }, Params{"dict"})
      .Static(
          "Update", [] { IMovementMgr::Update(); }, Params{});
}

}  // namespace skiff
