// The rig's script environment for the Lua binding, kept out of the public header so that
// includers of Cameras.h need no Lua headers.
#pragma once

#include "engine/lua/Lua.h"
#include "motion/Cameras.h"

namespace skiff::motion_internal {

// The bound script's environment, or an invalid table when none is bound.
engine::lua::LuaTable ScriptEnvOf(const TargetCamera& rig);

}  // namespace skiff::motion_internal
