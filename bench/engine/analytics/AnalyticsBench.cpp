// Tracking cost and delivery rate of the analytics SDK.
//
// TrackBesidePlainInserts: 100,000 events through AnalyticsSdk::Track (id, time stamp, super
// properties merged, JSON text, one committed row each) beside 100,000 plain SQLite inserts of
// the same texts, each its own transaction, with the queue's pragmas (WAL, synchronous=NORMAL)
// and a prepared statement. The ratio is the SDK's time over the plain inserts' (goal <= 1.5).
// SenderDelivery: 20,000 queued events delivered to the tests' collector on 127.0.0.1 with
// engine frames stepped as fast as the network allows; events per second of wall time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/analytics/AnalyticsSdk.h"
#include "engine/web/WebRequest.h"
#include "tests/support/Collector.h"
#include "tests/support/Support.h"

namespace {

using namespace skiff;
using Clock = std::chrono::steady_clock;

constexpr int kTracked = 100000;

engine::AnalyticsValue::Dictionary Properties(int i) {
  return {{"level", i % 60}, {"room", "hall"}, {"ok", (i % 2) == 0}};
}

engine::AnalyticsConfig Config(const std::filesystem::path& folder, std::string server) {
  engine::AnalyticsConfig config;
  config.appId = "bench";
  config.server = std::move(server);
  config.folder = folder;
  config.queueCapacity = 2 * kTracked;
  return config;
}

double PlainInserts(const std::filesystem::path& file, const std::vector<std::string>& bodies) {
  sqlite3* db = nullptr;
  sqlite3_open(file.string().c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE events(seq INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO events(seq, body) VALUES(?, ?)", -1, &insert, nullptr);
  const auto start = Clock::now();
  std::int64_t seq = 1;
  for (const auto& body : bodies) {
    sqlite3_bind_int64(insert, 1, seq++);
    sqlite3_bind_text(insert, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return seconds;
}

void BM_TrackBesidePlainInserts(benchmark::State& state) {
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.1));
  double ours = 0;
  double plain = 0;
  for (auto _ : state) {
    test::TempDir dir("skiff-analytics-bench");
    std::vector<std::string> bodies;
    {
      // Nothing answers on port 1: the sender backs off and stays out of the timing.
      engine::AnalyticsSdk sdk(Config(dir.path() / "sdk", "http://127.0.0.1:1"));
      sdk.SetSuperProperties({{"channel", "bench"}, {"version", "1.0.0"}});
      sdk.Login("player-1");
      const auto start = Clock::now();
      for (int i = 0; i < kTracked; ++i) benchmark::DoNotOptimize(sdk.Track("bench_event", Properties(i)));
      ours += std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The plain side stores texts of the same length as the SDK's rows.
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() / "sdk" / "analytics_queue.db").string().c_str(), &db);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT body FROM events ORDER BY seq", -1, &rows, nullptr);
    while (sqlite3_step(rows) == SQLITE_ROW)
      bodies.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
    sqlite3_finalize(rows);
    sqlite3_close(db);
    plain += PlainInserts(dir.path() / "plain.db", bodies);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["plain_s"] = plain / n;
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
  state.counters["track_us"] = ours / n / kTracked * 1e6;
}
BENCHMARK(BM_TrackBesidePlainInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SenderDelivery(benchmark::State& state) {
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.001));
  constexpr int kQueued = 20000;
  double seconds = 0;
  for (auto _ : state) {
    test::TempDir dir("skiff-analytics-bench");
    test::AnalyticsCollector collector;
    engine::AnalyticsSdk sdk(Config(dir.path(), collector.url()));
    for (int i = 0; i < kQueued; ++i) sdk.Track("bench_event", Properties(i));
    const auto start = Clock::now();
    while (sdk.queuedEvents() > 0 || sdk.sending()) {
      engine::WebRequest::WaitForNetwork(1);
      engine::Engine::Instance().Step();
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (collector.events().size() != static_cast<std::size_t>(kQueued)) state.SkipWithError("events missing");
  }
  state.counters["events_per_s"] = kQueued * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_SenderDelivery)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
