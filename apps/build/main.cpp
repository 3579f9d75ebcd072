// skiff-build: the content tool's entry; every command lives in BuildCommands.
#include <unistd.h>

#include <iostream>

#include "apps/build/BuildCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return skiff::build::RunBuildTool(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}
