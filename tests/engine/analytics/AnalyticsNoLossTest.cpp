// No event lost: a child process tracks 2,000 numbered events against a slow collector and is
// killed with SIGKILL at ten seeded random moments, each time started again from the number
// after the last one it printed; the collector is restarted once midway, keeping its ids on
// disk. At the end the collector holds every id the child printed, and beyond those only ids
// in flight at a kill (an event tracked whose line was not printed yet: the number the next
// run starts from) and the automatic events: one installation, one crash per kill, one start
// per run, one end.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "tests/support/Collector.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

constexpr int kEvents = 2000;
constexpr int kKills = 10;

TEST(AnalyticsNoLossTest, EveryPrintedEventArrivesAcrossKillsAndACollectorRestart) {
  TempDir dir("skiff-analytics-noloss");
  const auto idsFile = dir.path() / "collector-ids.txt";
  const std::string folder = (dir.path() / "device").string();
  auto collector = std::make_unique<AnalyticsCollector>(idsFile);
  collector->SetDefaultAnswer({200, std::chrono::milliseconds(15)});
  std::vector<CollectedEvent> collected;  // what earlier collectors accepted

  std::mt19937 random(20260101);
  std::set<int> killAt;  // kill once this many lines were printed in all
  while (static_cast<int>(killAt.size()) < kKills)
    killAt.insert(std::uniform_int_distribution<int>(1, kEvents - 100)(random));

  std::map<std::string, int> printed;  // id -> number
  std::set<int> resumedFrom;           // numbers a restarted run began at
  int next = 1;
  int kills = 0;
  int runs = 0;
  bool drained = false;
  auto take = [&](const std::string& line) {
    std::istringstream fields(line);
    int number = 0;
    std::string id;
    fields >> number >> id;
    EXPECT_EQ(number, next) << line;
    if (number != next || id.size() != 36) return false;
    printed[id] = number;
    ++next;
    return true;
  };
  while (!drained) {
    ++runs;
    ASSERT_LE(runs, kKills + 1);
    LineProcess child({SKIFF_ANALYTICS_TRACK_CHILD_EXECUTABLE, folder, collector->url(), std::to_string(next),
                       std::to_string(kEvents)},
                      {false, false});
    const int killPoint = killAt.empty() ? -1 : *killAt.begin();
    while (true) {
      std::string line = child.ReadLine(std::chrono::seconds(20));
      ASSERT_FALSE(line.empty()) << "the child stopped printing (run " << runs << ")";
      if (line == "drained") {
        drained = true;
        EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0);
        break;
      }
      ASSERT_TRUE(take(line));
      if (killPoint > 0 && static_cast<int>(printed.size()) >= killPoint) {
        child.Signal(SIGKILL);
        EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 128 + SIGKILL);
        // Lines the child printed before it died and the test had not read yet count too.
        while (!child.outputEnded()) {
          std::string rest = child.ReadLine(std::chrono::seconds(5));
          if (!rest.empty()) {
            ASSERT_TRUE(take(rest));
          }
        }
        killAt.erase(killAt.begin());
        ++kills;
        resumedFrom.insert(next);
        break;
      }
    }
    if (kills == kKills / 2 && runs == kKills / 2) {
      // A batch of the killed run may still be under way: stopped first, the old collector's
      // events are all of them.
      collector->Stop();
      for (const auto& event : collector->events()) collected.push_back(event);
      collector.reset();  // the next run finds a new collector that knows the old one's ids
      collector = std::make_unique<AnalyticsCollector>(idsFile);
      collector->SetDefaultAnswer({200, std::chrono::milliseconds(15)});
    }
  }
  EXPECT_EQ(kills, kKills);
  EXPECT_EQ(static_cast<int>(printed.size()), kEvents);
  for (const auto& event : collector->events()) collected.push_back(event);

  std::set<std::string> ids;
  std::map<std::string, int> automatic;
  for (const auto& event : collected) {
    EXPECT_TRUE(ids.insert(event.id).second) << "accepted twice: " << event.id;
    if (event.name != "numbered") {
      ++automatic[event.name];
      continue;
    }
    if (printed.count(event.id) == 0) {
      const int number = nlohmann::json::parse(event.json)["properties"]["n"].get<int>();
      EXPECT_EQ(resumedFrom.count(number), 1u) << "an unprinted event that was not in flight at a kill: " << number;
    }
  }
  for (const auto& [id, number] : printed) EXPECT_EQ(ids.count(id), 1u) << "lost: event " << number << " " << id;
  EXPECT_EQ(automatic, (std::map<std::string, int>{
                           {"app_crash", kills}, {"app_end", 1}, {"app_install", 1}, {"app_start", runs}}));
}

}  // namespace
}  // namespace skiff::test
