// The process the no-loss test kills: it tracks events numbered from --from to --to, printing
// "<number> <id>" for each one once Track has returned, and pumps the sender every event. Past
// the last it ends the SDK cleanly, sends until the queue is empty and prints "drained".
// Usage: analytics-track-child FOLDER SERVER FROM TO
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/analytics/AnalyticsSdk.h"
#include "engine/web/WebRequest.h"

int main(int argc, char** argv) {
  using namespace skiff::engine;
  if (argc != 5) {
    std::fprintf(stderr, "usage: analytics-track-child FOLDER SERVER FROM TO\n");
    return 2;
  }
  Engine::Instance().SetClock(std::make_unique<TestClock>(0.05));
  AnalyticsConfig config;
  config.appId = "no-loss";
  config.server = argv[2];
  config.folder = argv[1];
  config.retryCapSeconds = 2;  // on the test clock: a few frames
  config.jitterSeed = 3;
  config.readTimeoutMs = 2000;
  AnalyticsSdk sdk(config);
  sdk.EnableAutoTrack(kAutoAppStart | kAutoAppEnd | kAutoAppCrash | kAutoAppInstall);
  const int from = std::atoi(argv[3]);
  const int to = std::atoi(argv[4]);
  for (int i = from; i <= to; ++i) {
    auto id = sdk.Track("numbered", {{"n", i}});
    if (!id) return 1;
    std::printf("%d %s\n", i, id->c_str());
    std::fflush(stdout);
    Engine::Instance().Step();
    // The game's own work between two events; it also keeps the reader of the lines close
    // behind, so the kills land near the moments the test picked.
    usleep(300);
  }
  sdk.End();
  while (sdk.queuedEvents() > 0 || sdk.sending()) {
    WebRequest::WaitForNetwork(5);
    Engine::Instance().Step();
  }
  std::printf("drained\n");
  std::fflush(stdout);
  return 0;
}
