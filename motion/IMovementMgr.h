// IMovementMgr: starts movements for Lua and advances them once a frame for the game root.
//
// Each Create builds its kind's argument list, takes a movement of that kind from the plain-object
// pool (reused or new), and lists it when its OnCreate succeeds. The pass first returns the movements
// that died (last to first), then advances every listed movement in order; movements listed during
// the pass wait for the next frame. One scene-object pool per asset name, limit 2147483647.
//
// Removal while the pass runs (OnDead, RemoveDead, ClearAll or Return from inside an update or a
// callback): the movement leaves the list at once for every purpose (it is returned, never advanced
// again) but its slot is emptied rather than erased, and the pass goes on with the entries after
// it; the empty slots are swept when the pass ends. So nothing is skipped, nothing read past the
// end, and the rest of the frame is advanced as usual.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/NativeObjectPool.h"
#include "motion/IMovement.h"

namespace skiff {

class IMovementMgr {
 public:
  using PopFunc = IMovement::PopFunc;
  using Vector3 = engine::Vector3;
  using Transform = engine::Transform;

  static std::shared_ptr<IMovement> CreateLine(const std::string& asset, Transform* source, Transform* target,
                                               float time, PopFunc popFunc, float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateLine2D(const std::string& asset, Transform* source, Transform* target,
                                                 float time, bool flipY, PopFunc popFunc, float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreatePoint(const std::string& asset, Vector3 sPoint, Vector3 ePoint, float time,
                                                PopFunc popFunc, float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateUI(const std::string& asset, Transform* source, Vector3 lStart, Vector3 lEnd,
                                             float time, PopFunc popFunc, float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateFollow(const std::string& asset, Transform* source, Transform* target,
                                                 float speed, PopFunc popFunc, float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateFollow2D(const std::string& asset, Transform* source, Transform* target,
                                                   float speed, bool flipY, PopFunc popFunc, float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateCurve2D(const std::string& asset, Transform* source, Transform* target,
                                                  float speed, const std::string& curve, bool flipY, PopFunc popFunc,
                                                  float sFrom, float sTo);
  static void CreateCurve2DGroup(const std::string& asset, Transform* source, Transform* target, float speed,
                                 const std::vector<std::string>& curves, bool flipY, PopFunc popFunc, float sFrom,
                                 float sTo);
  static std::shared_ptr<IMovement> CreateBezier(const std::string& asset, Transform* source, Transform* target,
                                                 float time, const Vector3& cS, const Vector3& cE, PopFunc popFunc,
                                                 float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateBezier2D(const std::string& asset, Transform* source, Transform* target,
                                                   float time, const Vector3& control, bool flipY, PopFunc popFunc,
                                                   float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateNoMove2D(const std::string& asset, Transform* source, float time, bool flipY,
                                                   PopFunc popFunc, float sFrom, float sTo);
  static std::shared_ptr<IMovement> CreateLast(const std::string& asset, Transform* source, PopFunc popFunc);
  // args: the script's own values, handed to its "Awake" (and, with the asset, to "OnRefresh").
  static std::shared_ptr<IMovement> CreateLua(const std::string& asset, const ObjectArgs& args);

  static void Recycle(const std::shared_ptr<IMovement>& movement);
  static void RemoveDead(const std::shared_ptr<IMovement>& movement);
  static void ClearAll();
  static std::shared_ptr<SceneObjectPool> GetMovementPool(const std::string& asset);
  static void SetPoolLimitDict(const std::map<std::string, int>& limits);
  // The pass with the engine's frame time.
  static void Update();
  // The pass with a given frame time (the bench drives it so).
  static void Update(float deltaTime);

  // The listed movements in order (emptied slots of a running pass read as null).
  static const std::vector<std::shared_ptr<IMovement>>& activeMovement() { return Active(); }
  static int activeCount() { return s_activeCount; }
  static const std::map<std::string, std::shared_ptr<SceneObjectPool>>& poolLimitDict() { return Pools(); }
  // Forgets the list and the pools; for tests.
  static void ResetForTests();

 private:
  friend class IMovement;

  // A movement of kind T from the plain-object pool, listed when its OnCreate succeeds.
  template <class T>
  static std::shared_ptr<IMovement> Make(const ObjectArgs& args) {
    return NativeObjectPool::pop<T>(
        Callback<std::shared_ptr<T>>::FromFunction([](std::shared_ptr<T> made) { ActiveMovement(std::move(made)); }),
        args);
  }
  static void ActiveMovement(std::shared_ptr<IMovement> movement);
  // Takes the movement out of the list (emptying its slot while a pass runs).
  static void Unlist(IMovement* movement);
  static void Sweep();
  static std::vector<std::shared_ptr<IMovement>>& Active();
  // Movements taken out during a pass, held until it ends.
  static std::vector<std::shared_ptr<IMovement>>& Graveyard();
  static std::map<std::string, std::shared_ptr<SceneObjectPool>>& Pools();

  static inline int s_activeCount = 0;
  static inline int s_passDepth = 0;
  static inline bool s_needsSweep = false;
  static inline IMovement* s_curMovement = nullptr;
};

}  // namespace skiff
