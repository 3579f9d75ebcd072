// Kill -9 during a first install from the shipped package and the patch that follows, at moments
// spread over the copy, the download, the unpacks and the installs (the driver numbers them and
// stops itself at the chosen one; the test kills it there). After each kill the local data
// folder must hold nothing, the first release whole or the second release whole once the next
// start has completed what the journal decided; and a restart must end in the game with the
// second release installed, every file matching its digest in the release's FileList.json.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <sstream>

#include "startup/definitions/BuildSettings.h"
#include "tests/integration/hotupdate/ReleaseFixture.h"
#include "tests/support/BuildSettingsOverride.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct DriverRun {
  bool stopped = false;  // it stopped itself at the chosen moment (and was killed there)
  int exitCode = -1;
  std::string output;
};

// Runs the driver; when it stops itself (its "STOP" line is the last it writes before the
// SIGSTOP), kills it with SIGKILL right there.
DriverRun RunDriver(const std::vector<std::string>& args) {
  std::vector<std::string> argv{SKIFF_HOTFIX_CRASH_DRIVER};
  argv.insert(argv.end(), args.begin(), args.end());
  LineProcess driver(std::move(argv), {});
  DriverRun run;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!driver.outputEnded()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("the driver hung");  // the destructor kills it
    const std::string line = driver.ReadLine(left);
    if (line.empty()) continue;
    run.output += line + "\n";
    if (line.rfind("STOP ", 0) == 0) {
      run.stopped = true;
      driver.Signal(SIGKILL);
      driver.Wait(10s);
      return run;
    }
  }
  run.exitCode = driver.Wait(10s);
  return run;
}

// Phase -> the moments the clean run numbered in it (1, 2, ... within the phase).
std::map<std::string, std::vector<long>> MomentsByPhase(const std::string& output) {
  std::map<std::string, std::vector<long>> phases;
  std::istringstream lines(output);
  std::string tag;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    long n = 0, k = 0;
    std::string phase;
    if (fields >> tag >> n >> phase >> k && tag == "P") phases[phase].push_back(k);
  }
  return phases;
}

// Up to `count` moments spread evenly over a phase, its first and last included.
std::vector<long> Spread(const std::vector<long>& moments, std::size_t count) {
  if (moments.size() <= count) return moments;
  std::vector<long> picked;
  for (std::size_t i = 0; i < count; ++i) picked.push_back(moments[i * (moments.size() - 1) / (count - 1)]);
  return picked;
}

class HotFixCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WritePackagedFolder(packaged.path(), first);
    ServerTree tree(serverRoot.path(), "Debug");
    tree.AnnounceRelease(7, second.version);
    tree.PublishPatch(7, 2, 1, first, second);
    nginx = std::make_unique<NginxServer>(serverRoot.path());
  }
  std::vector<std::string> Args(const fs::path& persistent) const {
    return {"--packaged", packaged.path().string(), "--persistent", persistent.string(), "--url", nginx->url("")};
  }
  static fs::path LocalData(const fs::path& persistent) { return persistent / kPlatform / "Cache" / "Data"; }

  // "" when the folder holds nothing, the first release or the second release whole.
  std::string OneReleaseWhole(const fs::path& localData) const {
    std::error_code ec;
    if (!fs::exists(localData, ec) || fs::is_empty(localData, ec)) return "";
    const std::string asFirst = InstalledDifference(localData, first);
    if (asFirst.empty()) return "";
    const std::string asSecond = InstalledDifference(localData, second);
    if (asSecond.empty()) return "";
    return "neither release: first (" + asFirst + "), second (" + asSecond + ")";
  }

  // The driver inherits the settings: the releases here are unsigned, which they allow.
  const BuildSettingsOverride settings{BuildSettings::EmbeddedText(), {{"AllowUnsignedReleases", true}}};
  TempDir packaged{"skiff-crash-packaged"};
  TempDir serverRoot{"skiff-crash-server"};
  TempDir scratch{"skiff-crash-runs"};
  // Many files, so the unpacks span frames; the patch changes a few and adds one.
  const Release first{"1.0.1.7", SomeAssets("first", 160, 24'000)};
  const Release second = first.Next("1.0.2.7", {{"assetsbundleres/g1/a1.u", AssetBytes("p1", 900'000)},
                                                {"assetsbundleres/g2/a6.u", AssetBytes("p2", 40'000)},
                                                {"assetsbundleres/new/n.u", AssetBytes("p3", 1'500'000)}});
  std::unique_ptr<NginxServer> nginx;
};

TEST_F(HotFixCrashTest, KilledAnywhereTheNextStartEndsWithOneReleaseWhole) {
  const fs::path cleanFolder = scratch.path() / "clean";
  const DriverRun clean = RunDriver(Args(cleanFolder));
  ASSERT_EQ(clean.exitCode, 0) << clean.output;
  ASSERT_EQ(InstalledDifference(LocalData(cleanFolder), second), "");

  const auto phases = MomentsByPhase(clean.output);
  for (const char* phase : {"copy#1", "unpack#1", "install#1", "download#2", "unpack#2", "install#2"}) {
    ASSERT_TRUE(phases.count(phase)) << "no moment in " << phase << "\n" << clean.output;
  }
  std::vector<std::pair<std::string, long>> points;
  for (const auto& [phase, moments] : phases) {
    for (long n : Spread(moments, phase == "check" ? 2 : 4)) points.emplace_back(phase, n);
  }
  ASSERT_GE(points.size(), 20u);

  int kills = 0;
  std::map<std::string, int> killsByPhase;
  // One run stopped at the n-th moment of a phase, then restarted; true when the stop landed.
  auto trial = [&](const std::string& phase, long n) {
    SCOPED_TRACE("moment " + std::to_string(n) + " of " + phase);
    const fs::path persistent = scratch.path() / ("run-" + phase + "-" + std::to_string(n));
    auto args = Args(persistent);
    args.insert(args.end(), {"--stop-in", phase, "--stop-index", std::to_string(n)});
    const DriverRun killed = RunDriver(args);
    if (killed.stopped) {
      ++kills;
      ++killsByPhase[phase];
      RunDriver({"--packaged", packaged.path().string(), "--persistent", persistent.string(), "--recover-only"});
      EXPECT_EQ(OneReleaseWhole(LocalData(persistent)), "");
    } else {
      EXPECT_EQ(killed.exitCode, 0) << killed.output;  // timing moved the moment past the end
    }
    const DriverRun restarted = RunDriver(Args(persistent));
    EXPECT_EQ(restarted.exitCode, 0) << restarted.output;
    EXPECT_NE(restarted.output.find("ENTERED"), std::string::npos);
    EXPECT_EQ(InstalledDifference(LocalData(persistent), second), "");
    fs::remove_all(persistent);
    return killed.stopped;
  };
  for (const auto& [phase, n] : points) trial(phase, n);
  // Frame moments follow the real clock, so a phase may hold fewer of them on another run: a
  // phase that got no kill is tried again from its first moment on until one lands.
  for (const auto& [phase, moments] : phases) {
    for (long n : moments) {
      if (killsByPhase[phase] > 0) break;
      trial(phase, n);
    }
  }
  while (kills < 20) {
    bool landed = false;
    for (const auto& [phase, n] : points) {
      if (kills >= 20) break;
      landed = trial(phase, n) || landed;
    }
    if (!landed) break;
  }
  EXPECT_GE(kills, 20);
  for (const char* phase : {"copy#1", "unpack#1", "install#1", "download#2", "unpack#2", "install#2"}) {
    EXPECT_GE(killsByPhase[phase], 1) << "no kill landed in " << phase;
  }
}

}  // namespace
}  // namespace skiff::test
