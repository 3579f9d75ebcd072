// LuaVectorEx: position, scale and anchor helpers that pass plain numbers across the Lua boundary, so
// per-frame Lua code reads and writes positions without a vector object per call. Every getter
// of one size returns the same shared array (read it before the next call); setters take numbers.
#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/Transform.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"

namespace skiff {

struct LuaVectorEx {
  static inline engine::Vector3 tranVec3{};
  static inline engine::Vector2 tranVec2{};
  static inline std::vector<float> vec3Value = std::vector<float>(3);
  static inline std::vector<float> vec2Value = std::vector<float>(2);

  // The event's screen position (x, y).
  static std::vector<float>& GetPosition(const engine::PointerEventData& eventData);
  static std::vector<float>& GetWorldPosition(const engine::Transform& transform);
  static std::vector<float>& GetLocalPosition(const engine::Transform& transform);
  static std::vector<float>& GetScale(const engine::Transform& transform);
  static void SetLocalPosition(engine::Transform& transform, float x, float y, float z);
  static void SetWorldPosition(engine::Transform& transform, float x, float y, float z);
  // Copies tran's position; nothing when tran is absent.
  static void SetLocalPosition(engine::Transform& transform, const engine::Transform* tran);
  static void SetWorldPosition(engine::Transform& transform, const engine::Transform* tran);
  static void SetScale(engine::Transform& transform, float x, float y, float z);
  // Euler angles in degrees; w is not used.
  static void SetEulerAngle(engine::Transform& transform, float x, float y, float z, float w);
  static void SetSizeDelta(engine::RectTransform& rect, float x, float y);
  static void SetAnchoredPosition(engine::RectTransform& rect, float x, float y);
  // type 1: the upper anchor (anchorMax); 2: the lower one (anchorMin); anything else: both.
  static void SetAnchor(engine::RectTransform& rect, float x, float y, int type);
};

}  // namespace skiff
