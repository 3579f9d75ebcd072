// The SDK against AnalyticsCollector: what a batch looks like, what every event carries, the
// automatic events, the sender's retries with their back-off on the test clock, a refused
// batch, the size limits and the queue's cap.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "engine/Time.h"
#include "engine/analytics/AnalyticsSdk.h"
#include "engine/web/WebRequest.h"
#include "tests/support/Collector.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::engine {
namespace {

using test::AnalyticsCollector;
using Answer = AnalyticsCollector::Answer;

// Every SDK built from Config() within one test uses the same folder and collector, so a later
// instance takes up the queue and identity an earlier one left on disk. The folder is declared
// before the collector and therefore outlives it.
class AnalyticsSdkTest : public test::EngineTest {
 protected:
  AnalyticsConfig Config() const {
    AnalyticsConfig config;
    config.appId = "app-1";
    config.server = collector.url();
    config.folder = dir.path() / "analytics";
    // Without jitter the back-off delays are exact; tests that want jitter set it themselves.
    config.jitter = 0;
    config.connectTimeoutMs = 2000;
    config.readTimeoutMs = 2000;
    return config;
  }
  // Steps frames, letting the network work between them, until done() holds.
  static bool Until(const std::function<bool()>& done) {
    // The deadline is on the real clock, while the frames advance the engine's clock in fixed
    // steps. A back-off of several seconds thus passes in a few dozen frames, and a condition that
    // never holds fails after 20 s. done() runs before the first frame and again after each one,
    // so callers also use it to sample the SDK's state.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      WebRequest::WaitForNetwork(2);
      Step();
    }
    return true;
  }
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> out;
    for (const auto& event : collector.events()) out.push_back(nlohmann::json::parse(event.json));
    return out;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& event : collector.events()) out.push_back(event.name);
    return out;
  }

  test::TempDir dir{"skiff-analytics"};
  AnalyticsCollector collector;
};

// Both events are tracked before the first frame, so they must travel in one document. The first
// is tracked while logged in and the second after Logout, which shows that the account is fixed
// when an event is tracked and not when it is sent.
TEST_F(AnalyticsSdkTest, BatchCarriesEveryFieldWithSuperPropertiesAndAccount) {
  AnalyticsSdk sdk(Config());
  sdk.SetSuperProperties({{"channel", "test"}, {"level", 1}});
  sdk.Login("alice");
  AnalyticsValue::Dictionary nested{{"list", AnalyticsValue::List{1, "two", true, AnalyticsValue::List{2.5}}},
                                    {"map", AnalyticsValue::Dictionary{{"k", nullptr}}}};
  auto first = sdk.Track("login", {{"level", 7}, {"ok", true}, {"ratio", 0.5}, {"nested", nested}});
  sdk.Logout();
  auto second = sdk.Track("lobby", {{"room", "hall"}});
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(sdk.queuedEvents(), 2u) << "committed before Track returned";

  // The collector can hold the events before the SDK has handled the answer, so the wait also asks
  // for an empty queue.
  ASSERT_TRUE(Until([&] { return collector.events().size() == 2 && sdk.queuedEvents() == 0; }));
  ASSERT_EQ(collector.documents().size(), 1u) << "one document for both events";
  auto document = nlohmann::json::parse(collector.documents()[0]);
  EXPECT_EQ(document["app_id"], "app-1");
  EXPECT_EQ(document["device_id"], sdk.deviceId());
  ASSERT_EQ(document["events"].size(), 2u);

  // The pattern accepts only version 4 UUIDs: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::regex iso("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z");
  auto events = Events();
  for (const auto& event : events) {
    EXPECT_TRUE(std::regex_match(event["id"].get<std::string>(), uuid)) << event;
    EXPECT_TRUE(std::regex_match(event["time"].get<std::string>(), iso)) << event;
    EXPECT_EQ(event["device_id"], sdk.deviceId());
    EXPECT_EQ(event["properties"]["channel"], "test") << "super property on every event";
  }
  EXPECT_EQ(events[0]["id"], *first);
  EXPECT_EQ(events[1]["seq"].get<int>(), events[0]["seq"].get<int>() + 1);
  EXPECT_EQ(events[0]["account"], "alice");
  EXPECT_TRUE(events[1]["account"].is_null()) << "logged out";
  EXPECT_EQ(events[0]["properties"]["level"], 7) << "the event's own value wins";
  EXPECT_EQ(events[1]["properties"]["level"], 1);
  EXPECT_EQ(events[0]["properties"]["nested"],
            nlohmann::json::parse(R"({"list":[1,"two",true,[2.5]],"map":{"k":null}})"));
}

// The first SDK is destroyed before any frame runs, so its event can only reach the collector from
// disk, sent by the second one. The sequence goes on at 2 instead of starting over.
TEST_F(AnalyticsSdkTest, DeviceIdAndSequenceOutliveTheProcess) {
  std::string device;
  {
    AnalyticsSdk sdk(Config());
    device = sdk.deviceId();
    sdk.Track("a");
  }
  AnalyticsSdk again(Config());
  EXPECT_EQ(again.deviceId(), device);
  again.Track("b");
  ASSERT_TRUE(Until([&] { return collector.events().size() == 2; }));
  auto events = Events();
  EXPECT_EQ(events[0]["seq"], 1);
  EXPECT_EQ(events[1]["seq"], 2);
}

// Four runs share one folder: one that ends with an end event, one that ends cleanly without it,
// one that dies, and one that reports the death. No frame runs before the last, which therefore
// sends everything in the order it was tracked.
TEST_F(AnalyticsSdkTest, AutomaticEventsFollowTheMaskAndThePreviousEnd) {
  const int mask = kAutoAppStart | kAutoAppEnd | kAutoAppInstall | kAutoAppCrash;
  {
    AnalyticsSdk first(Config());
    EXPECT_TRUE(first.firstInstallation());
    first.EnableAutoTrack(mask);
  }  // a clean end
  {
    AnalyticsSdk second(Config());
    EXPECT_FALSE(second.firstInstallation());
    EXPECT_FALSE(second.previousRunCrashed());
    // The mask decides which events are sent, not whether the end counts as clean: this run must
    // not be reported as a crash either.
    second.EnableAutoTrack(kAutoAppStart);  // no end event this time
  }
  // A run that dies without ending: a child that exits without running any destructor.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AnalyticsSdk dying(Config());
    dying.Track("last_words");
    // _exit skips the destructor of dying, so no clean end is recorded, but last_words was
    // committed to disk when Track returned. The child must not return from here, or it would
    // carry on with the parent's test.
    _exit(0);
  }
  int status = 0;
  // The child has to be gone before the next SDK opens the same folder.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  AnalyticsSdk third(Config());
  EXPECT_TRUE(third.previousRunCrashed());
  third.EnableAutoTrack(kAutoAppStart | kAutoAppCrash);

  ASSERT_TRUE(Until([&] { return third.queuedEvents() == 0 && !third.sending(); }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"app_install", "app_start", "app_end", "app_start", "last_words",
                                               "app_crash", "app_start"}));
}

// jitter is the largest share a delay may be shortened by: with 0.5, a base of 4 s becomes
// something between 2 and 4 s.
struct RetryCase {
  const char* name;
  double jitter;
  std::uint64_t seed;
};

class AnalyticsRetryTest : public AnalyticsSdkTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(AnalyticsRetryTest, ServerErrorsRetryWithBackOffOnTheEngineClock) {
  AnalyticsConfig config = Config();
  config.retryCapSeconds = 4;
  config.jitter = GetParam().jitter;
  config.jitterSeed = GetParam().seed;
  // Five failures are queued ahead of the collector's normal answer, so the sixth request
  // succeeds.
  for (int i = 0; i < 5; ++i) collector.PushAnswer({500, {}});
  AnalyticsSdk sdk(config);
  sdk.Track("retried");

  std::vector<double> gaps;
  double failedAt = -1;
  int seenFailures = 0;
  // The condition doubles as a probe run once a frame. It notes the engine time when the failure
  // count rises and, when sending starts again, stores the time between as one gap. Clearing
  // failedAt makes each failure yield a single gap.
  ASSERT_TRUE(Until([&] {
    if (sdk.failedAttempts() > seenFailures) {
      seenFailures = sdk.failedAttempts();
      failedAt = Time::realtimeSinceStartup();
    } else if (failedAt >= 0 && sdk.sending()) {
      gaps.push_back(Time::realtimeSinceStartup() - failedAt);
      failedAt = -1;
    }
    return collector.events().size() == 1 && sdk.queuedEvents() == 0 && !sdk.sending();
  }));
  // The delay doubles from 1 s and stops at the cap of 4: 1, 2, 4, then 4 again where doubling
  // would give 8 and 16.
  const std::vector<double> bases{1, 2, 4, 4, 4};
  ASSERT_EQ(gaps.size(), bases.size());
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    EXPECT_GE(gaps[i], bases[i] * (1 - GetParam().jitter) - 1e-9) << "retry " << i;
    // Retries start on frame boundaries, so one may come up to 0.1 s after its delay has run out;
    // the 1e-9 absorbs rounding.
    EXPECT_LE(gaps[i], bases[i] + 0.1 + 1e-9) << "retry " << i << " (one frame late at most)";
  }
  EXPECT_EQ(collector.requestCount(), 6);
  EXPECT_EQ(sdk.failedAttempts(), 0) << "a success ends the back-off";
}

INSTANTIATE_TEST_SUITE_P(Jitter, AnalyticsRetryTest,
                         ::testing::Values(RetryCase{"none", 0, 0}, RetryCase{"half", 0.5, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalyticsSdkTest, SameSeedGivesTheSameDelays) {
  std::vector<double> delays[2];
  for (int run = 0; run < 2; ++run) {
    // A fresh folder gives the second run an empty queue, so the two runs share nothing but the
    // configuration and its seed. It is declared before the SDK and so is removed after it.
    test::TempDir folder("skiff-analytics-seed");
    AnalyticsConfig config = Config();
    config.folder = folder.path();
    config.server = "http://127.0.0.1:1";  // refused at once
    config.jitter = 0.5;
    config.jitterSeed = 42;
    AnalyticsSdk sdk(config);
    sdk.Track("x");
    while (delays[run].size() < 4) {
      int before = sdk.failedAttempts();
      ASSERT_TRUE(Until([&] { return sdk.failedAttempts() > before; }));
      // Read right after the failure count rises, while the value still belongs to that failure.
      delays[run].push_back(sdk.lastRetryDelay());
    }
  }
  EXPECT_EQ(delays[0], delays[1]);
}

// The answer is held back for 10 s against a read timeout of 300 ms, so the first attempt must
// fail in real time. The retry then waits at least the first back-off of 1 s on the engine clock,
// and the event arrives once, under the id Track returned.
TEST_F(AnalyticsSdkTest, StalledAnswerTimesOutAndIsRetried) {
  AnalyticsConfig config = Config();
  config.readTimeoutMs = 300;
  collector.PushAnswer({200, std::chrono::seconds(10)});
  AnalyticsSdk sdk(config);
  auto id = sdk.Track("stalled");
  double failedAt = -1;
  double resentAt = -1;
  ASSERT_TRUE(Until([&] {
    if (failedAt < 0 && sdk.failedAttempts() == 1) failedAt = Time::realtimeSinceStartup();
    if (failedAt >= 0 && resentAt < 0 && sdk.sending()) resentAt = Time::realtimeSinceStartup();
    return !collector.events().empty() && sdk.queuedEvents() == 0;
  }));
  ASSERT_GE(failedAt, 0) << "the stalled request timed out";
  EXPECT_GE(resentAt - failedAt, 1.0);
  ASSERT_EQ(collector.events().size(), 1u);
  EXPECT_EQ(collector.events()[0].id, *id);
}

// Six events in batches of two make three requests, answered 200, 400 and then the default. The
// refused b1 and b2 leave the queue for good, so the count stays at three requests, and c1 and c2
// follow without delay.
TEST_F(AnalyticsSdkTest, ClientErrorDropsOnlyItsBatch) {
  AnalyticsConfig config = Config();
  config.batchEvents = 2;
  collector.PushAnswer({200, {}});
  collector.PushAnswer({400, {}});
  AnalyticsSdk sdk(config);
  for (const char* name : {"a1", "a2", "b1", "b2", "c1", "c2"}) sdk.Track(name);
  ASSERT_TRUE(Until([&] { return sdk.queuedEvents() == 0 && !sdk.sending(); }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a1", "a2", "c1", "c2"}));
  EXPECT_EQ(collector.requestCount(), 3);
  EXPECT_EQ(log.Count(LogLevel::Error, "status 400"), 1);
  EXPECT_EQ(sdk.failedAttempts(), 0) << "no back-off for a refused batch";
}

TEST_F(AnalyticsSdkTest, SizeLimitsOfEventsAndBatches) {
  AnalyticsSdk sdk(Config());
  // An event over the size limit is refused by Track itself, with an error and no id, and never
  // enters the queue.
  EXPECT_FALSE(sdk.Track("huge", {{"blob", std::string(1024 * 1024, 'x')}}));
  EXPECT_EQ(log.Count(LogLevel::Error, "event \"huge\" is"), 1);
  EXPECT_FALSE(sdk.Track(""));
  for (int i = 0; i < 3; ++i) sdk.Track("small");
  // At 100 KiB this event is above the batch limit of 64 KiB but still allowed as an event. It
  // closes the batch of three before it, goes out alone, and the 60 after it split into 50 and 10.
  sdk.Track("big", {{"blob", std::string(100 * 1024, 'y')}});
  for (int i = 0; i < 60; ++i) sdk.Track("small");
  ASSERT_TRUE(Until([&] { return sdk.queuedEvents() == 0 && !sdk.sending(); }));
  std::vector<std::size_t> sizes;
  for (const auto& text : collector.documents()) {
    auto document = nlohmann::json::parse(text);
    sizes.push_back(document["events"].size());
    // A batch of one is exempt from the size check because a single large event may exceed the
    // limit.
    if (document["events"].size() > 1) {
      EXPECT_LE(text.size(), 64u * 1024 + 256);
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 50, 10})) << "the big event alone, then at most 50";
}

TEST_F(AnalyticsSdkTest, FlushSendsTheQueueWithoutFramesAndStopsAtAFailure) {
  AnalyticsConfig config = Config();
  config.batchEvents = 2;
  AnalyticsSdk sdk(config);
  for (const char* name : {"a", "b", "c"}) sdk.Track(name);
  // Flush drives the network itself, with no Step in this test: a and b go in one request, c in a
  // second.
  EXPECT_TRUE(sdk.Flush(std::chrono::seconds(10)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));

  collector.PushAnswer({500, {}});
  sdk.Track("d");
  EXPECT_FALSE(sdk.Flush(std::chrono::seconds(10))) << "gives up at the first failure";
  EXPECT_EQ(sdk.queuedEvents(), 1u);
  // The third request is the failed one. Flush does not wait out a back-off, and d stays queued
  // for a later attempt.
  EXPECT_EQ(collector.requestCount(), 3);
}

TEST_F(AnalyticsSdkTest, QueueCapDropsTheOldestAndReportsHowMany) {
  AnalyticsConfig config = Config();
  config.queueCapacity = 5;
  AnalyticsSdk sdk(config);
  for (int i = 1; i <= 8; ++i) sdk.Track("e" + std::to_string(i));  // no frame yet: nothing sent
  EXPECT_EQ(sdk.queuedEvents(), 5u);
  ASSERT_TRUE(Until([&] { return sdk.queuedEvents() == 0 && !sdk.sending(); }));
  // With room for five, e6, e7 and e8 push out e1, e2 and e3. The loss is reported by an event of
  // its own with a count of 3, which arrives after the survivors and was not yet part of the five
  // counted above.
  EXPECT_EQ(Names(), (std::vector<std::string>{"e4", "e5", "e6", "e7", "e8", "analytics_dropped"}));
  EXPECT_EQ(Events().back()["properties"]["count"], 3);
}

}  // namespace
}  // namespace skiff::engine
