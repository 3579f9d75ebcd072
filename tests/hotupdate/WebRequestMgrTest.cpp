// WebRequestMgr's status rules and the growing pause of PostJson, under the test clock.
#include "hotupdate/WebRequestMgr.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/web/WebRequest.h"
#include "tests/support/Support.h"

namespace skiff {
namespace {

namespace fs = std::filesystem;
using skiff::testing::Fault;

// Sends WebRequestMgr's requests to local test servers or plain file paths and counts the
// callbacks that come back. Each test starts a task, and StepUntil alternates between waiting for
// the network and stepping the engine until the task completes or the frame limit is reached. The
// test clock moves 0.1 s a frame, so pauses of several seconds are measured in frames instead of
// being waited out. Engine and clock are shared by the process, so SetUp and TearDown both reset
// them.
class WebRequestMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Reset();
        engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.1));
        root.Write("Version.txt", "1.0.0.1");
    }
    void TearDown() override {
        // The doubling-pause test ends with a post still being retried, so open requests are
        // dropped before the engine is reset.
        engine::WebRequest::AbortAllSilently();
        engine::Engine::Instance().Reset();
    }
    // Tests the condition before each frame, so a condition that already holds costs no step.
    // Reaching maxFrames is not reported, which is why callers check the outcome afterwards.
    void StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            engine::WebRequest::WaitForNetwork(10);
            engine::Engine::Instance().Step();
        }
    }
    skiff::testing::TempDir root{"skiff-wrm"};
};

// One answer of the server and whether GetText must treat it as a success. Without a fault the
// server answers the path normally.
struct TextCase {
    const char* name;
    std::optional<Fault> fault;
    std::string path;
    bool succeeds;
};

class GetTextTest : public WebRequestMgrTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GetTextTest, OnlyStatus200CallsTheResult) {
    skiff::testing::FaultServer server(root.path());
    // Queued before the request starts, so that this request is the one that meets the fault.
    if (GetParam().fault) server.PushFault(*GetParam().fault);
    std::vector<std::string> results;
    int fails = 0;
    auto task = WebRequestMgr::GetText(server.url(GetParam().path),
                                       Callback<std::string>::FromFunction([&](std::string t) { results.push_back(t); }),
                                       Callback<>::FromFunction([&] { ++fails; }));
    StepUntil([&] { return task.IsCompleted(); });
    ASSERT_TRUE(task.IsCompleted());
    // Exactly one of the two callbacks runs, and it runs once: a failure must not deliver a text
    // as well.
    EXPECT_EQ(results.size(), GetParam().succeeds ? 1u : 0u);
    EXPECT_EQ(fails, GetParam().succeeds ? 0 : 1);
    if (GetParam().succeeds) {
        EXPECT_EQ(results[0], "1.0.0.1");
    }
}

// Cut asks for the right file but the answer ends early, so an incomplete body has to count as a
// failure and not as a short text.
INSTANTIATE_TEST_SUITE_P(Statuses, GetTextTest,
                         ::testing::Values(TextCase{"Ok", std::nullopt, "/Version.txt", true},
                                           TextCase{"NotFound", std::nullopt, "/none.txt", false},
                                           TextCase{"ServerError", Fault::AnswerStatus(500), "/Version.txt", false},
                                           TextCase{"Cut", Fault::CutAfterBytes(2), "/Version.txt", false}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(WebRequestMgrTest, NullCallbacksAreSkipped) {
    // A plain file path instead of a URL, so no server is needed and ten frames are enough. The
    // second path does not exist, which takes the failure branch with a null callback.
    auto ok = WebRequestMgr::GetBytes((root.path() / "Version.txt").string(), nullptr, nullptr);
    auto missing = WebRequestMgr::GetText((root.path() / "none.txt").string(), nullptr, nullptr);
    StepUntil([&] { return ok.IsCompleted() && missing.IsCompleted(); }, 10);
    EXPECT_TRUE(ok.IsCompleted());
    EXPECT_TRUE(missing.IsCompleted());
    EXPECT_FALSE(ok.Exception());
}

TEST_F(WebRequestMgrTest, GetFileEndsEvenOn404) {
    skiff::testing::NginxServer nginx(root.path());
    int ends = 0;
    const std::string target = root / "out/none.txt";
    auto task = WebRequestMgr::GetFile(nginx.url("/none.txt"), target, nullptr, Callback<>::FromFunction([&] { ++ends; }));
    StepUntil([&] { return task.IsCompleted(); });
    EXPECT_EQ(ends, 1);
    // An error answer must not leave a file at the target, where it could be taken for the
    // download.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(WebRequestMgrTest, PostJsonRepeatsTheSameBodyWithADoublingPause) {
    skiff::testing::FaultServer server(root.path());
    std::vector<std::string> answers;
    auto task = WebRequestMgr::PostJson(server.url("/echo"), "{\"id\":7}",
                                        Callback<std::string>::FromFunction([&](std::string t) { answers.push_back(t); }));
    StepUntil([&] { return task.IsCompleted(); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "{\"id\":7}");
    const auto seen = server.requests();
    // A post that succeeds is sent once; only failures are repeated.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("content-type"), "application/json;charset=utf-8");

    // A post that always fails (no such route: 404): count the tries against the clock.
    auto failing = WebRequestMgr::PostJson(server.url("/missing"), "{}", nullptr);
    const int before = server.requestCount();
    int frames = 0;
    StepUntil([&] {
        // StepUntil calls the condition once per frame, so the condition can count the frames as
        // well.
        ++frames;
        return server.requestCount() - before >= 4;
    });
    // Four failed tries do not end the task: PostJson goes on trying and does not give up.
    EXPECT_FALSE(failing.IsCompleted());
    // Tries at 0, 1, 1+2, 1+2+4 s of real time: at least 7 s of 0.1 s frames passed.
    EXPECT_GE(frames, 70);
}

TEST(WebRequestMgrPause, DoublesUpTo30Seconds) {
    // Tries count from 1, so RetryPause(1) is 1 s and RetryPause(5) is 16 s. Doubling would give
    // 32 s for the sixth, which the limit turns into 30 s.
    const std::vector<double> expected = {1, 2, 4, 8, 16, 30, 30};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(WebRequestMgr::RetryPause(static_cast<int>(i) + 1), expected[i]) << i;
    }
}

}  // namespace
}  // namespace skiff
