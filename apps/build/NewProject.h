// skiff-build new DIR [--name NAME]: a new game project that builds and runs as it is.
//
// The project is the template folder "templates/new-project" of the tool's data (beside the
// executable in a build tree, share/skiff/ of an installed one) with @GAME_NAME@ and @GAME_ID@
// replaced, a ".in" suffix dropped and "gitignore" written as ".gitignore"; then the game's own
// keys: a release key pair in keys/ and config/build-settings.json with fresh content keys and
// the pair's public half. Everything is written into a hidden folder beside DIR first and moved
// into place at the end, so a failure leaves no half-made project.
#pragma once

#include <string>
#include <vector>

#include "apps/build/BuildCommands.h"

namespace skiff::build {

void NewProjectCommand(const std::vector<std::string>& args, ToolStreams& streams);

std::string NewProjectUsage();

}  // namespace skiff::build
