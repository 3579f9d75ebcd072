// Peak resident size of work run in a forked child, for the benches that report memory beside
// a peer: each side gets a fresh process, so neither sees heap the other left resident.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace skiff::bench {

// Peak resident size (KiB) of a child that runs `work` after the fork; throws when it fails.
template <class Work>
long PeakOfChildKiB(Work work) {
  const pid_t child = ::fork();
  if (child == 0) {
    bool ok = true;
    try {
      work();
    } catch (...) {
      ok = false;
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  const bool done = child > 0 && ::wait4(child, &status, 0, &usage) == child;
  if (!done || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the measuring child failed");
  return usage.ru_maxrss;
}

}  // namespace skiff::bench
