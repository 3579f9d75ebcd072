// Named stretches of work for the engine's profiler, recorded only while the switch is on (the
// application definitions set it from the profiler setting).
//
// The switch gates Begin; End closes only what this class opened, counted per thread, so
// turning the switch off in the middle of a sample does not leave the engine's profiler with
// an open sample, and an End without a Begin does nothing. What is recorded, and whether, is
// then the engine profiler's own business (it has an enabled flag of its own).
#pragma once

#include <string_view>

namespace skiff {

struct ProfilerSample {
  static inline bool EnableProfilerSample = false;

  static void SetEnabled(bool enabled) { EnableProfilerSample = enabled; }
  static bool IsEnabled() { return EnableProfilerSample; }

  static void BeginSample(std::string_view name);
  static void EndSample();
};

}  // namespace skiff
