/*
 * Forwards samples to the engine's profiler and keeps a per-thread count of the open ones.
 */
#include "core/ProfilerSample.h"

#include "engine/Profiler.h"

namespace skiff {
namespace {
thread_local int t_openSamples = 0;
}

void ProfilerSample::BeginSample(std::string_view name) {
  if (!EnableProfilerSample) return;
  engine::Profiler::BeginSample(name);
  // Counted after the engine call, so a begin that throws leaves nothing for EndSample to close.
  ++t_openSamples;
}

void ProfilerSample::EndSample() {
  if (t_openSamples == 0) return;
  --t_openSamples;
  engine::Profiler::EndSample();
}

}  // namespace skiff
