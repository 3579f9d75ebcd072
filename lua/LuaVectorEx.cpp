/*
 * Moves coordinates between engine objects and plain numbers through four shared buffers, two
 * arrays for reading and two vectors for writing. Getters overwrite an array and return a
 * reference to it, so a second read of the same size changes the first result. Nothing locks the
 * buffers.
 */
#include "lua/LuaVectorEx.h"

namespace skiff {

namespace {
// Writes by index, so vec3Value has to keep at least three elements.
std::vector<float>& Fill3(const engine::Vector3& v) {
  LuaVectorEx::vec3Value[0] = v.x;
  LuaVectorEx::vec3Value[1] = v.y;
  LuaVectorEx::vec3Value[2] = v.z;
  return LuaVectorEx::vec3Value;
}
// The reference is to the shared vector and holds these numbers only until the next Set3.
const engine::Vector3& Set3(float x, float y, float z) {
  LuaVectorEx::tranVec3 = engine::Vector3{x, y, z};
  return LuaVectorEx::tranVec3;
}
const engine::Vector2& Set2(float x, float y) {
  LuaVectorEx::tranVec2 = engine::Vector2{x, y};
  return LuaVectorEx::tranVec2;
}
}  // namespace

std::vector<float>& LuaVectorEx::GetPosition(const engine::PointerEventData& eventData) {
  vec2Value[0] = eventData.position.x;
  vec2Value[1] = eventData.position.y;
  return vec2Value;
}
std::vector<float>& LuaVectorEx::GetWorldPosition(const engine::Transform& t) { return Fill3(t.position()); }
std::vector<float>& LuaVectorEx::GetLocalPosition(const engine::Transform& t) { return Fill3(t.localPosition()); }
std::vector<float>& LuaVectorEx::GetScale(const engine::Transform& t) { return Fill3(t.localScale()); }

void LuaVectorEx::SetLocalPosition(engine::Transform& t, float x, float y, float z) {
  t.SetLocalPosition(Set3(x, y, z));
}
void LuaVectorEx::SetWorldPosition(engine::Transform& t, float x, float y, float z) { t.SetPosition(Set3(x, y, z)); }
void LuaVectorEx::SetLocalPosition(engine::Transform& t, const engine::Transform* tran) {
  // Copies the local value as it is: under different parents, equal local positions can be
  // different world positions.
  if (tran != nullptr) t.SetLocalPosition(tran->localPosition());
}
void LuaVectorEx::SetWorldPosition(engine::Transform& t, const engine::Transform* tran) {
  if (tran != nullptr) t.SetPosition(tran->position());
}
void LuaVectorEx::SetScale(engine::Transform& t, float x, float y, float z) { t.SetLocalScale(Set3(x, y, z)); }
// Sets the local angles, relative to the parent.
void LuaVectorEx::SetEulerAngle(engine::Transform& t, float x, float y, float z, float) {
  t.SetLocalEulerAngles(Set3(x, y, z));
}

void LuaVectorEx::SetSizeDelta(engine::RectTransform& rect, float x, float y) { rect.sizeDelta = Set2(x, y); }
void LuaVectorEx::SetAnchoredPosition(engine::RectTransform& rect, float x, float y) {
  rect.anchoredPosition = Set2(x, y);
}
void LuaVectorEx::SetAnchor(engine::RectTransform& rect, float x, float y, int type) {
  const engine::Vector2& anchor = Set2(x, y);
  // Type 1 passes only the first test, type 2 only the second, and 0 or 3 passes both.
  if (type != 2) rect.anchorMax = anchor;
  if (type != 1) rect.anchorMin = anchor;
}

}  // namespace skiff
