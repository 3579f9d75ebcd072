// AnalyticsSdk: game events kept in a local queue and delivered at least once to a collector.
//
// Track() writes the whole event (id, sequence number, account, device id, UTC time, the super
// properties merged under the event's own) to the SQLite queue and returns only once it is
// committed, so an event Track returned for survives a crash. The sender, pumped once per frame
// by an engine poller, posts the oldest events as one JSON document to {server}/track with the
// engine's web requests, one batch at a time; the rows go only after a 2xx answer. Errors,
// time-outs and 5xx answers retry the same batch after a back-off (1 s doubling to a cap,
// jittered from a seed) measured on the engine clock; a 4xx answer drops that batch with one
// error line, since sending it again cannot help. The collector deduplicates by event id: an
// answer lost on the way makes a batch arrive twice. The wire format is in docs/analytics.md.
//
// The persistent folder holds the queue, the device id (made once), the installation marker
// and a marker that lives while the SDK runs: found at start, it means the previous run ended
// without End() (killed or crashed), which the crash event reports.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "engine/analytics/AnalyticsValue.h"

namespace skiff::engine {

class EventQueue;
class WebRequest;

struct AnalyticsConfig {
  std::string appId;
  std::string server;            // base address; batches go to server + "/track"
  std::filesystem::path folder;  // persistent folder of the SDK's files (created)
  std::size_t queueCapacity = 100000;
  std::size_t batchEvents = 50;
  std::size_t batchBytes = 64 * 1024;
  std::size_t maxEventBytes = 1024 * 1024;
  double firstRetrySeconds = 1.0;
  double retryCapSeconds = 60.0;
  double jitter = 0.25;  // each delay is shortened by up to this fraction
  std::uint64_t jitterSeed = 0;
  long connectTimeoutMs = 5000;
  long readTimeoutMs = 15000;
  long quitFlushMs = 2000;  // longest the application's quit waits for the queue to go
};

// Automatic events, by bit.
enum AnalyticsAutoEvent : int {
  kAutoAppStart = 1,
  kAutoAppEnd = 2,
  kAutoAppCrash = 16,
  kAutoAppInstall = 32,
};

class AnalyticsSdk {
 public:
  // Opens the folder's queue and identity; throws std::runtime_error naming the file that failed.
  explicit AnalyticsSdk(AnalyticsConfig config);
  // A destroyed SDK ended cleanly: End() runs if it has not.
  ~AnalyticsSdk();
  AnalyticsSdk(const AnalyticsSdk&) = delete;
  AnalyticsSdk& operator=(const AnalyticsSdk&) = delete;

  // Turns automatic events on; the start, installation and crash events of this run are tracked
  // when their bit is first enabled.
  void EnableAutoTrack(int mask);
  void Login(std::string accountId);
  void Logout();
  // Merged into every later event; a key given again takes the new value.
  void SetSuperProperties(const AnalyticsValue::Dictionary& properties);
  // The event's id once committed; nullopt (with an error line) when refused or not stored.
  std::optional<std::string> Track(const std::string& eventName, const AnalyticsValue::Dictionary& properties = {});
  // The end event (when enabled) and the clean-end mark. Later calls do nothing.
  void End();

  // One step of the sender; the engine poller calls it every frame.
  void Pump();
  // Sends until the queue is empty, outside the frame loop (the application's quit), for at
  // most `limit` of real time; it stops at the first failure, leaving the rest for the next
  // start. True when the queue is empty.
  bool Flush(std::chrono::milliseconds limit);

  const std::string& deviceId() const { return deviceId_; }
  const std::string& accountId() const { return accountId_; }
  bool firstInstallation() const { return firstInstallation_; }
  bool previousRunCrashed() const { return previousRunCrashed_; }
  std::size_t queuedEvents() const;
  bool sending() const { return inFlight_ != nullptr; }
  // Engine-clock second before which no batch is sent (the back-off), 0 when none.
  double nextAttemptAt() const { return nextAttemptAt_; }
  int failedAttempts() const { return failedAttempts_; }
  // Seconds of the latest back-off.
  double lastRetryDelay() const { return lastRetryDelay_; }
  const AnalyticsConfig& config() const { return config_; }

 private:
  std::string NewEventId();
  std::string EventBody(const std::string& eventName, const AnalyticsValue::Dictionary& properties);
  void SendNextBatch();
  void Settle(WebRequest& request);
  void BackOff(const std::string& why);

  AnalyticsConfig config_;
  std::unique_ptr<EventQueue> queue_;
  std::string deviceId_;
  std::string accountId_;
  AnalyticsValue::Dictionary superProperties_;
  bool firstInstallation_ = false;
  bool previousRunCrashed_ = false;
  int autoMask_ = 0;
  bool ended_ = false;
  std::mt19937_64 idRandom_;
  std::mt19937_64 jitterRandom_;
  int pollerId_ = -1;

  std::shared_ptr<WebRequest> inFlight_;
  std::int64_t batchFirst_ = 0;
  std::int64_t batchLast_ = 0;
  int failedAttempts_ = 0;
  double nextAttemptAt_ = 0;
  double lastRetryDelay_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "2026-01-31T12:34:56.789Z" for a point of the system clock.
std::string AnalyticsTimestamp(std::chrono::system_clock::time_point when);

}  // namespace skiff::engine
