// The curve kind and the curve table it reads (CurveMgr), apart from the other kinds because
// they need the curve assets and their file form.
#include "assets/ResourcesMgr.h"
#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/animation/CurveCodec.h"
#include "motion/CurveMgr.h"
#include "motion/IMovementMgr.h"
#include "motion/MovementKinds.h"
#include "motion/internal/Args.h"
#include "motion/internal/Facing.h"
#include "util/RuntimeDebug.h"

namespace skiff {

using engine::Transform;
using engine::Vector3;
using motion_internal::ArgAt;
using State = IMovement::iMovementState;

// ---------------------------------------------------------------- the table

std::map<std::string, std::shared_ptr<engine::ACurve>>& CurveMgr::Dict() {
  static auto* dict = new std::map<std::string, std::shared_ptr<engine::ACurve>>();
  return *dict;
}

engine::Task<void> CurveMgr::Init() {
  auto asset = co_await ResourcesMgr::LoadDataAssetAsync<engine::DataAsset>("CurveConfig");
  if (!asset) {
    RuntimeDebug::LogError("曲线配置加载失败");
    co_return;
  }
  // Built aside and moved in only when complete, so a failed load or a refused table leaves the
  // curves in use untouched.
  std::map<std::string, std::shared_ptr<engine::ACurve>> curves;
  try {
    const engine::CurveConfig config = engine::ReadCurveConfig(asset->data());
    for (const auto& curve : config.curveList) {
      if (!curve) continue;
      // emplace does not overwrite: for a name already present, second is false. The throw lands
      // in the catch below, so one duplicate refuses the whole table and not just the entry.
      if (!curves.emplace(curve->name, curve).second)
        throw std::runtime_error("the curve name \"" + curve->name + "\" is there twice");
    }
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("CurveMgr: the curve table \"CurveConfig\" is refused: ") + e.what() +
                       "; the curves stay as they were");
    co_return;
  }
  Dict() = std::move(curves);
}

// Returns null for an unknown name after logging it, so callers have to check.
std::shared_ptr<engine::ACurve> CurveMgr::GetCurve(const std::string& name) {
  if (auto it = Dict().find(name); it != Dict().end()) return it->second;
  engine::Log::Error(StringExtensions::Format("名称为：{0}的曲线配置不存在", name));
  return nullptr;
}

// ---------------------------------------------------------------- the curve kind

std::shared_ptr<IMovement> IMovementMgr::CreateCurve2D(const std::string& asset, Transform* source, Transform* target,
                                                       float speed, const std::string& curve, bool flipY,
                                                       PopFunc popFunc, float sFrom, float sTo) {
  return Make<IMovementCurves2D>({asset, source, target, speed, curve, flipY, popFunc, sFrom, sTo});
}

void IMovementMgr::CreateCurve2DGroup(const std::string& asset, Transform* source, Transform* target, float speed,
                                      const std::vector<std::string>& curves, bool flipY, PopFunc popFunc, float sFrom,
                                      float sTo) {
  // Starts one movement for each curve name, and popFunc goes to each of them, not once to the
  // group. An empty list starts nothing.
  for (const auto& curve : curves) CreateCurve2D(asset, source, target, speed, curve, flipY, popFunc, sFrom, sTo);
}

void IMovementCurves2D::OnRefresh(const ObjectArgs& args) {
  State = State::None;
  assetName = ArgAt<std::string>(args, 0);
  SetSource(ArgAt<Transform*>(args, 1));
  SetTarget(ArgAt<Transform*>(args, 2));
  // Slot 3 is what CreateCurve2D calls speed, but it is used as the duration of the move.
  SetMoveTime(ArgAt<float>(args, 3));
  curveName = ArgAt<std::string>(args, 4);
  FlipY = ArgAt<bool>(args, 5);
  ReadTail(args, 6);
  // The start point is where the source is now, not where it will be.
  if (Transform* source = Source.get()) SourcePos = source->position();
  else engine::Log::Error("IMovementCurves2D: no source to start from; the path starts at the origin");
  // May be null; Rise then gives zero height and the object flies the straight line.
  aCurve = CurveMgr::GetCurve(curveName);
}

void IMovementCurves2D::StartMovement() {
  State = State::Active;
  if (Transform* source = Source.get()) Tran.get()->SetPosition(source->position());
}

float IMovementCurves2D::Rise(float t) const {
  if (!aCurve) {
    RuntimeDebug::LogErrorFormat("找不到曲线：{0}", curveName);
    return 0.0f;
  }
  // The height grows with the duration: a curve value of 1 with a MoveTime of 2 gives 1 * 2 * 0.3
  // = 0.6.
  return aCurve->curve.Evaluate(t) * MoveTime * 0.3f;
}

void IMovementCurves2D::OnUpdate(float deltaTime) {
  if (State != State::Active) return;
  Transform* object = Tran.get();
  if (!object) return;
  Transform* target = Target.get();
  if (!target) {
    State = State::Dead;
    return;
  }
  if (!StepTime(deltaTime)) return;
  // Read again on each update, so the path's end follows a moving target while its start stays at
  // SourcePos.
  TargetPos = target->position();
  current = curTime / MoveTime;
  const Vector3 path = TargetPos - SourcePos;
  // A point on the straight line, lifted by the curve. From (0,0,0) to (10,0,0) at current 0.5
  // with a rise of 0.6, the object is at x = 5, lifted by 0.6.
  curPosition = SourcePos + path * current + Vector3::up() * Rise(current);
  // The heading comes from a second point one hundredth of the path ahead. Near the end that point
  // would pass the target, so at current 0.995 (next 1.005) the last heading is kept and only the
  // position changes.
  nextTime = current + 0.01f;
  Transform& tran = *object;
  if (nextTime < 1.0f) {
    nextPosition = SourcePos + path * nextTime + Vector3::up() * Rise(nextTime);
    direct = (nextPosition - curPosition).normalized();
    motion_internal::FaceInPlane(tran, direct, FlipY);
  }
  tran.SetPosition(curPosition);
}

}  // namespace skiff
