// A fresh engine on a test clock for each test: frames are stepped, never waited for.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace skiff::testing {

class EngineTest : public ::testing::Test {
protected:
    // 0.25 s a frame: a binary fraction, so times add up exactly.
    static constexpr double kDelta = 0.25;

    void SetUp() override {
        auto& engine = engine::Engine::Instance();
        engine.SetClock(std::make_unique<engine::TestClock>(kDelta));
        engine.Reset();
        engine::Log::SetStderr(false);
        sink_ = engine::Log::AddSink([this](engine::LogLevel level, std::string_view text) {
            lines.push_back({level, std::string(text)});
        });
    }
    void TearDown() override {
        engine::Log::RemoveSink(sink_);
        engine::Log::SetStderr(true);
        engine::Engine::Instance().Reset();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine::Engine::Instance().Step();
    }

    std::vector<std::string> LinesOf(engine::LogLevel level) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.level == level) out.push_back(l.text);
        return out;
    }

    struct Line {
        engine::LogLevel level;
        std::string text;
    };
    std::vector<Line> lines;

private:
    int sink_ = 0;
};

}  // namespace skiff::testing
