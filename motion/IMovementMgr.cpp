/*
 * Packs creation requests into argument lists, keeps the resulting movements in one list and
 * drives them once a frame. Ending a movement takes two steps: something marks it Dead, and the
 * removal loop of a later pass takes it out and returns it. Three pieces of shared state hold this
 * together: the list, a graveyard that owns what was removed while a pass runs, and a depth
 * counter that tells removals whether to erase a slot or only empty it. Sweep restores a list
 * without gaps once the depth is back to zero.
 */
#include "motion/IMovementMgr.h"

#include <algorithm>
#include <climits>

#include "assets/NativeObjectPool.h"
#include "core/ProfilerSample.h"
#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "motion/IMovementLua.h"
#include "motion/MovementKinds.h"

namespace skiff {

using engine::Transform;
using engine::Vector3;

// Allocated on first use and never deleted, so the list needs no start-up order and stays usable
// while other statics are destroyed at exit.
std::vector<std::shared_ptr<IMovement>>& IMovementMgr::Active() {
  static auto* list = new std::vector<std::shared_ptr<IMovement>>();
  return *list;
}

std::vector<std::shared_ptr<IMovement>>& IMovementMgr::Graveyard() {
  static auto* list = new std::vector<std::shared_ptr<IMovement>>();
  return *list;
}

std::map<std::string, std::shared_ptr<SceneObjectPool>>& IMovementMgr::Pools() {
  static auto* pools = new std::map<std::string, std::shared_ptr<SceneObjectPool>>();
  return *pools;
}

void IMovementMgr::ActiveMovement(std::shared_ptr<IMovement> movement) {
  // A movement its own popFunc already returned stays in the plain-object pool.
  if (!movement || movement->m_returned || movement->m_listed) return;
  // The flag keeps a movement from being listed twice, which would advance it twice a frame. It
  // has to follow the list: code that takes a movement out clears it as well.
  movement->m_listed = true;
  Active().push_back(std::move(movement));
}

// ---------------------------------------------------------------- Create operations

std::shared_ptr<IMovement> IMovementMgr::CreateLine(const std::string& asset, Transform* source, Transform* target,
                                                    float time, PopFunc popFunc, float sFrom, float sTo) {
  // The order is a contract with the kind's OnRefresh, which reads by index: asset 0, source 1,
  // target 2, time 3, and the tail of popFunc, sFrom and sTo from 4. A slot added here shifts the
  // indices there.
  return Make<IMovementLine>({asset, source, target, time, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateLine2D(const std::string& asset, Transform* source, Transform* target,
                                                      float time, bool flipY, PopFunc popFunc, float sFrom, float sTo) {
  // flipY takes slot 4, so the tail starts at 5 instead of 4.
  return Make<IMovementLine2D>({asset, source, target, time, flipY, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreatePoint(const std::string& asset, Vector3 sPoint, Vector3 ePoint,
                                                     float time, PopFunc popFunc, float sFrom, float sTo) {
  return Make<IMovementPoint>({asset, sPoint, ePoint, time, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateUI(const std::string& asset, Transform* source, Vector3 lStart,
                                                  Vector3 lEnd, float time, PopFunc popFunc, float sFrom, float sTo) {
  return Make<IMovementUI>({asset, source, lStart, lEnd, time, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateFollow(const std::string& asset, Transform* source, Transform* target,
                                                      float speed, PopFunc popFunc, float sFrom, float sTo) {
  return Make<IMovementFollow>({asset, source, target, speed, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateFollow2D(const std::string& asset, Transform* source, Transform* target,
                                                        float speed, bool flipY, PopFunc popFunc, float sFrom,
                                                        float sTo) {
  return Make<IMovementFollow2D>({asset, source, target, speed, flipY, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateBezier(const std::string& asset, Transform* source, Transform* target,
                                                      float time, const Vector3& cS, const Vector3& cE, PopFunc popFunc,
                                                      float sFrom, float sTo) {
  return Make<IMovementBezier>({asset, source, target, time, cS, cE, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateBezier2D(const std::string& asset, Transform* source, Transform* target,
                                                        float time, const Vector3& control, bool flipY, PopFunc popFunc,
                                                        float sFrom, float sTo) {
  return Make<IMovementBezier2D>({asset, source, target, time, control, flipY, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateNoMove2D(const std::string& asset, Transform* source, float time,
                                                        bool flipY, PopFunc popFunc, float sFrom, float sTo) {
  return Make<IMovementNoMove2D>({asset, source, time, flipY, popFunc, sFrom, sTo});
}

std::shared_ptr<IMovement> IMovementMgr::CreateLast(const std::string& asset, Transform* source, PopFunc popFunc) {
  // No scale values follow popFunc; the kind reads slot 2 itself instead of using ReadTail.
  return Make<IMovementLast>({asset, source, popFunc});
}

std::shared_ptr<IMovement> IMovementMgr::CreateLua(const std::string& asset, const ObjectArgs& args) {
  // The script's values travel as one nested list in slot 1, not spread over the slots after the
  // asset.
  return Make<IMovementLua>({asset, args});
}

// ---------------------------------------------------------------- list and pools

void IMovementMgr::Recycle(const std::shared_ptr<IMovement>& movement) {
  // Only marks the movement. It stays listed until the removal loop of the next pass returns it,
  // so this can be called from inside an update without touching the list.
  if (movement) movement->State = IMovement::iMovementState::Dead;
}

void IMovementMgr::Unlist(IMovement* movement) {
  // Makes a second call harmless, and lets callers that already emptied the slot clear the flag to
  // skip the search below.
  if (!movement->m_listed) return;
  movement->m_listed = false;
  auto& list = Active();
  auto it = std::find_if(list.begin(), list.end(), [movement](const auto& m) { return m.get() == movement; });
  if (it == list.end()) return;
  if (s_passDepth > 0) {
    // The running pass keeps its indices; the slot is swept, and the movement let go, when it ends.
    Graveyard().push_back(std::move(*it));
    // Moving the pointer out left a null slot. With [A, B, C] and B removed the list reads [A,
    // null, C], so C keeps index 2 for the running loop.
    s_needsSweep = true;
  } else {
    list.erase(it);
  }
}

void IMovementMgr::RemoveDead(const std::shared_ptr<IMovement>& movement) {
  if (movement) movement->Return();  // Return takes it out of the list first
}

void IMovementMgr::ClearAll() {
  auto& list = Active();
  // Every slot is emptied first (a pass that runs keeps its indices), then each is returned.
  std::vector<std::shared_ptr<IMovement>> taken;
  // The movements are moved to a local list because Return may call back and change the shared one
  // while this function is still walking through it.
  taken.reserve(list.size());
  for (auto& slot : list)
    if (slot) {
      slot->m_listed = false;
      taken.push_back(std::move(slot));
    }
  // Clearing the list under a running pass would leave its loop counting up to an s_activeCount
  // beyond the end.
  if (s_passDepth > 0) s_needsSweep = true;
  else list.clear();
  ++s_passDepth;  // returns may call back into the manager
  for (auto& movement : taken) movement->Return();
  --s_passDepth;
  // Called from inside a pass, the movement whose update is running may be among those taken; the
  // graveyard keeps it alive until that outer pass ends.
  if (s_passDepth > 0) {
    for (auto& movement : taken) Graveyard().push_back(std::move(movement));
  }
  Sweep();
  // The pools are emptied but their entries stay in the map, so the next GetMovementPool finds the
  // same pool objects.
  for (auto& [name, pool] : Pools())
    if (pool) pool->Clear(true);
}

std::shared_ptr<SceneObjectPool> IMovementMgr::GetMovementPool(const std::string& asset) {
  if (auto it = Pools().find(asset); it != Pools().end()) return it->second;
  auto pool = SceneObjectPoolMgr::Get(asset, INT_MAX);
  // A failed pool is not stored, so the next request for the same asset tries again.
  if (!pool) {
    engine::Log::Error(StringExtensions::Format("创建名称为：{0} 的对象池失败！", asset));
    return nullptr;
  }
  Pools()[asset] = pool;
  return pool;
}

void IMovementMgr::SetPoolLimitDict(const std::map<std::string, int>&) {}

void IMovementMgr::Sweep() {
  // Inside a nested call the depth is still above zero and nothing happens; the outermost caller
  // does the work. [A, null, C] then becomes [A, C], and the graveyard's references are dropped.
  if (s_passDepth > 0 || !s_needsSweep) return;
  auto& list = Active();
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  Graveyard().clear();
  s_needsSweep = false;
}

// ---------------------------------------------------------------- the pass

void IMovementMgr::Update() { Update(static_cast<float>(engine::Time::deltaTime())); }

void IMovementMgr::Update(float deltaTime) {
  ProfilerSample::BeginSample("IMovement Update");
  auto& list = Active();
  // A counter and not a flag, because ClearAll raises it too and may run inside this pass; only
  // the last one out may sweep.
  ++s_passDepth;
  // Removal, last to first.
  s_activeCount = static_cast<int>(list.size());
  for (int i = s_activeCount - 1; i >= 0; --i) {
    auto& slot = list[static_cast<std::size_t>(i)];
    if (!slot || slot->State != IMovement::iMovementState::Dead) continue;
    IMovement* movement = slot.get();
    movement->m_listed = false;  // its slot is known: no search
    Graveyard().push_back(std::move(slot));
    s_needsSweep = true;
    // Return may run callbacks that list new movements and so reallocate the vector. From here on
    // the slot reference must not be used, while the raw pointer stays valid through the
    // graveyard.
    movement->Return();
  }
  // Advance, first to last; the list only grows during the pass (removals empty their slot).
  s_activeCount = static_cast<int>(list.size());
  // The count is fixed before the loop, so a movement created by an update is not advanced in the
  // same pass. One that turns Dead here and is still listed goes in the next pass's removal loop.
  for (int i = 0; i < s_activeCount; ++i) {
    // Alive for the whole call: a removal during the pass keeps it in the graveyard until the end.
    IMovement* movement = list[static_cast<std::size_t>(i)].get();
    if (!movement) continue;
    s_curMovement = movement;
    movement->OnUpdate(deltaTime);
  }
  s_curMovement = nullptr;
  --s_passDepth;
  Sweep();
  ProfilerSample::EndSample();
}

void IMovementMgr::ResetForTests() {
  // The movements are not returned, only forgotten. Clearing the flag matters for those still
  // referenced elsewhere, which could otherwise never be listed again.
  for (auto& movement : Active())
    if (movement) movement->m_listed = false;
  Active().clear();
  Graveyard().clear();
  Pools().clear();
  s_activeCount = 0;
  s_passDepth = 0;
  s_needsSweep = false;
  s_curMovement = nullptr;
}

}  // namespace skiff
