// The engine's value types in Lua: Vector2/3/4, Quaternion, Color, Rect, Bounds, Ray, Matrix4x4.
//
// They are copied across (a field or property of one of these types is a copy, as with any value
// type), built with Vector3(1, 2, 3) or Vector3.New(1, 2, 3), and carry their arithmetic as
// metamethods (+, -, unary -, * and / by a number, == by value; Quaternion * Quaternion and
// Quaternion * Vector3).
#pragma once

#include "engine/Math.h"
#include "engine/Matrix4x4.h"
#include "engine/lua/Usertype.h"

namespace skiff::engine::lua {

template <>
struct IsValueType<engine::Vector2> : std::true_type {};
template <>
struct IsValueType<engine::Vector3> : std::true_type {};
template <>
struct IsValueType<engine::Vector4> : std::true_type {};
template <>
struct IsValueType<engine::Quaternion> : std::true_type {};
template <>
struct IsValueType<engine::Color> : std::true_type {};
template <>
struct IsValueType<engine::Rect> : std::true_type {};
template <>
struct IsValueType<engine::Bounds> : std::true_type {};
template <>
struct IsValueType<engine::Ray> : std::true_type {};
template <>
struct IsValueType<engine::Matrix4x4> : std::true_type {};

void BindMath(LuaState& state);

}  // namespace skiff::engine::lua
