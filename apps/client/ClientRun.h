// Runs the client for a parsed command line: settings, boot scene, frame loop, shut-down.
#pragma once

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
int RunClient(const ClientOptions& options);

}  // namespace skiff::client
