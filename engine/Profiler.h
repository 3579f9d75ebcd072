// Named samples: BeginSample/EndSample pairs (nestable, per thread) add one count and the elapsed
// seconds to their name's total while the profiler is enabled (off by default).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace skiff::engine {

struct ProfilerSampleStats {
  long long count = 0;
  double totalSeconds = 0;
};

struct Profiler {
  static void BeginSample(std::string_view name);
  // Without a matching BeginSample on this thread: an error line, no effect.
  static void EndSample();
  static void SetEnabled(bool enabled);
  static bool enabled();
  static std::map<std::string, ProfilerSampleStats, std::less<>> Samples();
  static void Clear();
};

}  // namespace skiff::engine
