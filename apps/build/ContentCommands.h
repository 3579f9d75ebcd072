// The game-content commands of the tool: content (a project becomes a packaged data folder),
// release (a packaged folder joins a content server's layout, with patch folders) and serve (a
// folder over HTTP). They throw CommandLineError for a wrong command line (exit 2) and any other
// exception when the work fails (exit 1).
//
//   skiff-build content PROJECT --out DIR [--platform P] [--version X.Y.Z.W]
//   skiff-build release DIR --server-root ROOT --channel NAME [--previous OLD_DIR ...] [--sign-key KEY]
//   skiff-build serve ROOT [--port N]
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/build/BuildCommands.h"

namespace skiff::build {

class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void ContentCommand(const std::vector<std::string>& args, ToolStreams& streams);
void ReleaseCommand(const std::vector<std::string>& args, ToolStreams& streams);
void ServeCommand(const std::vector<std::string>& args, ToolStreams& streams);

std::string ContentUsage();

}  // namespace skiff::build
