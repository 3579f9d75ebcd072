// Profiler samples are recorded only while the switch is on, and End closes only what this
// class opened.
#include "core/ProfilerSample.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Profiler.h"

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
    int errors = 0;
    const int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view) {
        if (level == engine::LogLevel::Error) ++errors;
    });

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
    EXPECT_EQ(errors, 0) << "the engine's profiler never saw an unmatched End";

    engine::Log::RemoveSink(sink);
    engine::Profiler::SetEnabled(false);
}

}  // namespace
}  // namespace skiff::test
