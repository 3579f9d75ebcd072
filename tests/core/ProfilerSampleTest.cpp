// Profiler samples are recorded only while the switch is on, and End closes only what this
// class opened.
#include "core/ProfilerSample.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Profiler.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

long long CountOf(const char* name) {
  const auto samples = engine::Profiler::Samples();
  auto it = samples.find(name);
  return it == samples.end() ? 0 : it->second.count;
}

TEST(ProfilerSample, RecordsOnlyWhileEnabled) {
  engine::Profiler::SetEnabled(true);
  engine::Profiler::Clear();
  LogCapture log;

  ProfilerSample::SetEnabled(false);
  ProfilerSample::BeginSample("Procedure Update");
  ProfilerSample::EndSample();
  EXPECT_EQ(CountOf("Procedure Update"), 0);

  ProfilerSample::SetEnabled(true);
  ProfilerSample::BeginSample("Procedure Update");
  ProfilerSample::EndSample();
  EXPECT_EQ(CountOf("Procedure Update"), 1);

  // Switched off inside a sample: the sample still closes; a stray End does nothing.
  ProfilerSample::BeginSample("Procedure FixedUpdate");
  ProfilerSample::SetEnabled(false);
  ProfilerSample::EndSample();
  ProfilerSample::EndSample();
  EXPECT_EQ(CountOf("Procedure FixedUpdate"), 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error, ""), 0) << "the engine's profiler never saw an unmatched End";

  engine::Profiler::SetEnabled(false);
}

}  // namespace
}  // namespace skiff::test
