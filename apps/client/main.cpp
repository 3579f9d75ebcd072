// skiff-client: runs a game on the framework, headless, until --frames, --seconds, the game's
// own quit or a signal.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "apps/client/ClientOptions.h"
#include "apps/client/ClientRun.h"

int main(int argc, char** argv) {
  using namespace skiff::client;
  std::vector<std::string> args(argv + 1, argv + argc);
  ClientOptions options;
  try {
    options = ParseClientOptions(args);
  } catch (const OptionError& e) {
    std::fprintf(stderr, "skiff-client: %s\n", e.what());
    return 2;
  }
  if (options.help) {
    std::fputs(ClientUsage().c_str(), stdout);
    return 0;
  }
  try {
    return RunClient(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skiff-client: %s\n", e.what());
    return 1;
  }
}
