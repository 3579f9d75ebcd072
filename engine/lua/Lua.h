// Our Lua binding, whole: include this one header.
//
//   LuaState      the state, chunks in environments, the loader hook, the maintenance tick
//   LuaRef ...    table and function references, LuaValue, VarArgs
//   Stack<T>      how each host type crosses
//   BindClass<T>  usertypes: methods, statics, fields, properties, inheritance
//   Callback<...> Lua functions as identity-comparable callbacks (LuaCallback.h)
//   containers    std::vector, std::deque (a queue), std::map / unordered_map as objects
//   conventions   tasks as completion callbacks (Tasks.h), type names for generic members
//                 (TypeArgument.h), the caller's own tables (CallerTables.h), DateTime
//                 (DateTime.h); ref and out parameters come back as extra results (Invoke.h)
//   LeakChecker   snapshots of what Lua holds, and what keeps growing
//   BindMath, BindEngine  the engine's value types and kernel classes
#pragma once

#include "engine/lua/Boundary.h"
#include "engine/lua/CallerTables.h"
#include "engine/lua/ClassRegistry.h"
#include "engine/lua/Containers.h"
#include "engine/lua/DateTime.h"
#include "engine/lua/EngineHandles.h"
#include "engine/lua/EngineTypes.h"
#include "engine/lua/Invoke.h"
#include "engine/lua/LeakChecker.h"
#include "engine/lua/LuaCallback.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaRef.inl"
#include "engine/lua/LuaState.h"
#include "engine/lua/MathTypes.h"
#include "engine/lua/Stack.h"
#include "engine/lua/Tasks.h"
#include "engine/lua/TypeArgument.h"
#include "engine/lua/TypeInfo.h"
#include "engine/lua/Usertype.h"
