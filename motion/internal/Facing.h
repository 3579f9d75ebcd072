// How movements turn their object: to look along a direction with world up kept up, and to face a
// direction in the plane (the object's local x axis along it, optionally mirrored top to bottom).
// A zero direction keeps the current rotation, so an object sitting on its target never snaps to
// an arbitrary facing.
#pragma once

#include "engine/Math.h"
#include "engine/Transform.h"

namespace skiff::motion_internal {

// The rotation whose forward (z) axis is `forward` and whose up leans to world up; identity for
// a zero direction. Looking straight up or down, the roll keeps world forward as up.
engine::Quaternion LookRotation(engine::Vector3 forward);

// World rotation about z by (the signed angle from world up to d about world forward) - 270
// degrees; with flipY, then a half turn about the local x axis.
void FaceInPlane(engine::Transform& transform, engine::Vector3 direction, bool flipY);

// Looks along a direction in 3D (nothing for a zero direction).
void LookAlong(engine::Transform& transform, engine::Vector3 direction);

}  // namespace skiff::motion_internal
