// WebRequestMgr's status rules, the limits every request carries, the flow's answers with their
// reasons, and the growing pause of PostJson, under the test clock.
#include "hotupdate/transfer/WebRequestMgr.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/web/WebRequest.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

class WebRequestMgrTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root.Write("Version.txt", "1.0.0.1");
  }
  // Requests still running are dropped before the engine goes down, without calling back into
  // locals of a test that has ended. The PostJson test needs this: its failing post is still
  // repeating when the test returns.
  void TearDown() override {
    engine::WebRequest::AbortAllSilently();
    EngineTest::TearDown();
  }
  // Bounded by frames and not by the clock. Waiting for the network before each step gives real
  // sockets time to answer, so the frames do not run out before the data arrives.
  void StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames && !done(); ++i) {
      engine::WebRequest::WaitForNetwork(10);
      engine::Engine::Instance().Step();
    }
  }
  skiff::test::TempDir root{"skiff-wrm"};
};

struct TextCase {
  const char* name;
  std::optional<Fault> fault;
  std::string path;
  bool succeeds;
};

class GetTextTest : public WebRequestMgrTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GetTextTest, OnlyStatus200CallsTheResult) {
  skiff::test::FaultServer server(root.path());
  if (GetParam().fault) server.PushFault(*GetParam().fault);
  std::vector<std::string> results;
  int fails = 0;
  auto task = WebRequestMgr::GetText(server.url(GetParam().path),
                                     Callback<std::string>::FromFunction([&](std::string t) { results.push_back(t); }),
                                     Callback<>::FromFunction([&] { ++fails; }));
  // Waits for the task and not for a callback, so the counts below are final: exactly one of the
  // two callbacks ran, and it ran once.
  StepUntil([&] { return task.IsCompleted(); });
  ASSERT_TRUE(task.IsCompleted());
  EXPECT_EQ(results.size(), GetParam().succeeds ? 1u : 0u);
  EXPECT_EQ(fails, GetParam().succeeds ? 0 : 1);
  if (GetParam().succeeds) {
    EXPECT_EQ(results[0], "1.0.0.1");
  }
}

// Cut stops after 2 of the 7 bytes of Version.txt. The answer had begun normally, yet the partial
// text must count as a failure and never reach the result callback.
INSTANTIATE_TEST_SUITE_P(Statuses, GetTextTest,
                         ::testing::Values(TextCase{"Ok", std::nullopt, "/Version.txt", true},
                                           TextCase{"NotFound", std::nullopt, "/none.txt", false},
                                           TextCase{"ServerError", Fault::AnswerStatus(500), "/Version.txt", false},
                                           TextCase{"Cut", Fault::CutAfterBytes(2), "/Version.txt", false}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* name;
  Fault fault;
  std::string why;  // the end of the reason, after the address
};

class WebRequestMgrLimitTest : public WebRequestMgrTest, public ::testing::WithParamInterface<LimitCase> {
 protected:
  // The limits are shared by all requests, not held per call. Small values keep the test short:
  // 300 ms of silence, and 64 * 1024 = 65536 bytes, the number that appears in the expected
  // reasons.
  void SetUp() override {
    WebRequestMgrTest::SetUp();
    WebRequestMgr::Limits limits;
    limits.readTimeoutMs = 300;
    limits.maxMemoryBodyBytes = 64 * 1024;
    WebRequestMgr::SetLimits(limits);
  }
  // Puts the defaults back, since the limits outlive the fixture and later tests, the one on the
  // defaults among them, would otherwise see 300 ms.
  void TearDown() override {
    WebRequestMgr::SetLimits({});
    WebRequestMgrTest::TearDown();
  }
};

TEST_P(WebRequestMgrLimitTest, EveryRequestFailsPastItsLimitsAndSaysWhy) {
  const LimitCase& c = GetParam();
  skiff::test::FaultServer server(root.path());
  // Five requests go out together and each needs the fault, so it is set as the default; a pushed
  // one would hit only the first.
  server.SetDefaultFault(c.fault);
  const std::string url = server.url("/Version.txt");
  int fails = 0;
  int results = 0;
  auto text = WebRequestMgr::GetText(url, Callback<std::string>::FromFunction([&](std::string) { ++results; }),
                                     Callback<>::FromFunction([&] { ++fails; }));
  auto bytes = WebRequestMgr::GetBytes(
      url, Callback<std::vector<std::uint8_t>>::FromFunction([&](std::vector<std::uint8_t>) { ++results; }),
      Callback<>::FromFunction([&] { ++fails; }));
  auto texture = WebRequestMgr::GetTexture(
      url,
      Callback<std::shared_ptr<engine::Texture>>::FromFunction([&](std::shared_ptr<engine::Texture>) { ++results; }),
      Callback<>::FromFunction([&] { ++fails; }));
  auto answer = WebRequestMgr::FetchText(url);
  // FetchFile takes its own size limit as an argument. It equals the memory limit here so that one
  // expected reason fits both answers.
  auto file = WebRequestMgr::FetchFile(url, root / "out/copy.txt", 64 * 1024);
  StepUntil([&] {
    return text.IsCompleted() && bytes.IsCompleted() && texture.IsCompleted() && answer.IsCompleted() &&
           file.IsCompleted();
  });
  ASSERT_TRUE(answer.IsCompleted() && file.IsCompleted());
  // The three callback forms report only that they failed; the two Fetch forms below carry the
  // address and the reason in their answer.
  EXPECT_EQ(fails, 3);
  EXPECT_EQ(results, 0);
  for (const WebRequestMgr::Answer& a : {answer.Result(), file.Result()}) {
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find(url), std::string::npos) << a.error;
    EXPECT_TRUE(a.error.ends_with(c.why)) << a.error;
  }
  // A refused or broken transfer must not leave a partial file at the target, where it could be
  // taken for a finished one.
  EXPECT_FALSE(fs::exists(root / "out/copy.txt"));
  if (c.why.find("larger") != std::string::npos) {
    bool logged = false;
    for (const auto& line : log.Texts()) logged = logged || line.find(c.why) != std::string::npos;
    EXPECT_TRUE(logged) << "a refusal by size is logged for callers without a failure callback";
  }
}

// The first two rows cover a body without a stated length and one announced at 1536 << 20 =
// 1610612736 bytes. The stalls last 30 s against a limit of 300 ms, once before the headers and
// once within the body, so the time limit has to hold in both phases.
INSTANTIATE_TEST_SUITE_P(
    Servers, WebRequestMgrLimitTest,
    ::testing::Values(LimitCase{"EndlessBody", Fault::Endless(), "is larger than the limit of 65536 bytes"},
                      LimitCase{"HugeAnnounced", Fault::OversizedBody(std::size_t{1536} << 20),
                                "is larger than the limit of 65536 bytes"},
                      LimitCase{"StallBeforeHeaders", Fault::StallHeaders(std::chrono::seconds(30)), "for 300 ms"},
                      LimitCase{"StallInBody", Fault::StallInBody(std::chrono::seconds(30)), "for 300 ms"},
                      LimitCase{"ServerError", Fault::AnswerStatus(500), "HTTP/1.1 500"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebRequestMgrLimits, DefaultsAreThirtySecondsAndEightMebibytes) {
  const WebRequestMgr::Limits limits = WebRequestMgr::limits();
  EXPECT_EQ(limits.connectTimeoutMs, 30'000);
  EXPECT_EQ(limits.readTimeoutMs, 30'000);
  EXPECT_EQ(limits.maxMemoryBodyBytes, 8u << 20);
}

TEST_F(WebRequestMgrTest, NullCallbacksAreSkipped) {
  auto ok = WebRequestMgr::GetBytes((root.path() / "Version.txt").string(), nullptr, nullptr);
  auto missing = WebRequestMgr::GetText((root.path() / "none.txt").string(), nullptr, nullptr);
  // Both requests read local paths, so ten frames are enough. The one for the missing file
  // completes as well, although there is no callback to tell.
  StepUntil([&] { return ok.IsCompleted() && missing.IsCompleted(); }, 10);
  EXPECT_TRUE(ok.IsCompleted());
  EXPECT_TRUE(missing.IsCompleted());
  EXPECT_FALSE(ok.Exception());
}

TEST_F(WebRequestMgrTest, GetFileEndsEvenOn404) {
  skiff::test::NginxServer nginx(root.path());
  int ends = 0;
  const std::string target = root / "out/none.txt";
  auto task =
      WebRequestMgr::GetFile(nginx.url("/none.txt"), target, nullptr, Callback<>::FromFunction([&] { ++ends; }));
  StepUntil([&] { return task.IsCompleted(); });
  // The end callback reports that the request is over, not that it worked: on a 404 it still fires
  // once and no file is written.
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(WebRequestMgrTest, PostJsonRepeatsTheSameBodyWithADoublingPause) {
  skiff::test::FaultServer server(root.path());
  std::vector<std::string> answers;
  auto task =
      WebRequestMgr::PostJson(server.url("/echo"), "{\"id\":7}",
                              Callback<std::string>::FromFunction([&](std::string t) { answers.push_back(t); }));
  StepUntil([&] { return task.IsCompleted(); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "{\"id\":7}");
  const auto seen = server.requests();
  // One request in total: a post that succeeds is not repeated.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("content-type"), "application/json;charset=utf-8");

  // A post that always fails (no such route: 404): count the tries against the clock.
  auto failing = WebRequestMgr::PostJson(server.url("/missing"), "{}", nullptr);
  const int before = server.requestCount();
  int frames = 0;
  // The counter sits in the condition, which StepUntil evaluates once before each frame, so it
  // follows the number of frames stepped.
  StepUntil([&] {
    ++frames;
    return server.requestCount() - before >= 4;
  });
  // PostJson has no failure callback and does not give up, so after four tries its task is still
  // open.
  EXPECT_FALSE(failing.IsCompleted());
  // Tries at 0, 1, 1+2, 1+2+4 s of real time: at least 7 s of 0.1 s frames passed.
  EXPECT_GE(frames, 70);
}

TEST(WebRequestMgrPause, DoublesUpTo30Seconds) {
  // Try n is followed by 2^(n-1) seconds, at most 30: the fifth pause is 16, the sixth would be 32
  // and is held at 30. Tries count from 1, hence the i + 1 below.
  const std::vector<double> expected = {1, 2, 4, 8, 16, 30, 30};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(WebRequestMgr::RetryPause(static_cast<int>(i) + 1), expected[i]) << i;
  }
}

}  // namespace
}  // namespace skiff::test
