// Runs the client for a parsed command line: settings, boot scene, frame loop, shut-down.
#pragma once

#include <functional>
#include <stdexcept>

#include "apps/client/ClientOptions.h"

namespace skiff::client {

// Cannot start or go on (missing scene, unreadable file): main prints it as one line.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The exit code of a run whose start reported a fatal error (StartFailure).
inline constexpr int kStartFailedExitCode = 3;

// Returns the process exit code of a run that ended: 0, or kStartFailedExitCode when the start
// failed (at once, or at the end with --keep-running).
// registerGame runs once the framework's components are registered and before any scene
// loads: a game's own client registers its components for templates there
// (engine::ComponentRegistry) and adds its Lua binder (LuaManager::AddBinder).
using GameRegistration = std::function<void()>;

int RunClient(const ClientOptions& options, const GameRegistration& registerGame = {});

// The whole program: parses argv, prints usage and errors, runs. skiff-client's main is this
// call; a game with C++ of its own builds its client as the same one line with its hook.
int RunClient(int argc, char** argv, const GameRegistration& registerGame = {});

}  // namespace skiff::client
