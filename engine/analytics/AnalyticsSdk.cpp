// The SDK's event building and its sender. Event bodies are built as JSON text once, at Track,
// and stored as such; a batch is those texts joined into the envelope, never parsed again.
#include "engine/analytics/AnalyticsSdk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/analytics/EventQueue.h"
#include "engine/web/WebRequest.h"

namespace skiff::engine {

namespace {

// Turns tracked events into JSON text, keeps them in a file-backed queue and posts them to the
// server in batches, one request at a time. Track appends to the queue; the engine's poller calls
// Pump, which sends the oldest events, and Settle then removes them or has BackOff delay the next
// try. Marker files carry state between runs: one says the install event was queued, the other
// stays behind when a run did not reach End. The alive_ token stops poller and request callbacks
// from using a destroyed SDK.
constexpr const char* kQueueFile = "analytics_queue.db";
constexpr const char* kDeviceIdFile = "analytics_device_id";
constexpr const char* kInstalledMarker = "analytics_installed";
constexpr const char* kRunningMarker = "analytics_running";

std::string Quoted(const std::string& text) {
  // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
  // would throw on it.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string RandomHexId(std::mt19937_64& random) {
  // A version 4 UUID in its text form.
  std::uint64_t high = random(), low = random();
  // Sets the version digit to 4 here, and the top two bits of low to binary 10 for the variant.
  // The remaining 122 bits stay random.
  high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
  low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

std::mt19937_64 SeededFromDevice() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device(), device(), device()};
  return std::mt19937_64(seed);
}

// Written beside, then renamed over: a reader never sees half a file.
void WriteWhole(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path staging = path;
  staging += ".tmp";
  {
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing before the test brings a failed write into the stream state. The inner scope then
    // closes the file before the rename.
    out.flush();
    if (!out) throw EventQueueError("analytics: cannot write " + staging.string());
  }
  std::error_code error;
  std::filesystem::rename(staging, path, error);
  if (error) throw EventQueueError("analytics: cannot write " + path.string() + ": " + error.message());
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as an empty string, which PlausibleDeviceId rejects, so the constructor
  // makes a new id.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool PlausibleDeviceId(const std::string& id) {
  // Checks length and characters, not where the dashes stand. EventBody and SendNextBatch put the
  // id into JSON without escaping, which works because these characters need none. A trailing
  // newline makes 37 characters and fails.
  return id.size() == 36 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
         });
}

}  // namespace

std::string AnalyticsTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto milliseconds = duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  int millis = static_cast<int>(milliseconds % 1000);
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives second 0 and
  // -1 ms, corrected to second -1 and 999 ms.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

AnalyticsSdk::AnalyticsSdk(AnalyticsConfig config)
    : config_(std::move(config)), idRandom_(SeededFromDevice()), jitterRandom_(config_.jitterSeed) {
  std::error_code error;
  std::filesystem::create_directories(config_.folder, error);
  if (error) throw EventQueueError("analytics: cannot create " + config_.folder.string() + ": " + error.message());
  queue_ = std::make_unique<EventQueue>(config_.folder / kQueueFile, config_.queueCapacity);

  deviceId_ = ReadWhole(config_.folder / kDeviceIdFile);
  if (!PlausibleDeviceId(deviceId_)) {
    deviceId_ = RandomHexId(idRandom_);
    WriteWhole(config_.folder / kDeviceIdFile, deviceId_);
  }
  firstInstallation_ = !std::filesystem::exists(config_.folder / kInstalledMarker);
  // Must be read before the next line writes the marker for this run, or each start would look
  // like one after a crash.
  previousRunCrashed_ = std::filesystem::exists(config_.folder / kRunningMarker);
  WriteWhole(config_.folder / kRunningMarker, AnalyticsTimestamp(std::chrono::system_clock::now()));

  std::weak_ptr<bool> alive = alive_;
  pollerId_ = Engine::Instance().AddPoller([this, alive] {
    if (!alive.expired()) Pump();
  });
}

AnalyticsSdk::~AnalyticsSdk() {
  // End can throw while building its event, and an exception must not leave the destructor.
  try {
    End();
  } catch (const std::exception& e) {
    Log::Error(std::string("analytics: ") + e.what());
  }
  // Expires the token first, so a callback run by the abort below finds it gone and does not enter
  // Settle.
  alive_.reset();
  Engine::Instance().RemovePoller(pollerId_);
  if (inFlight_) inFlight_->Abort();
}

void AnalyticsSdk::EnableAutoTrack(int mask) {
  // Only bits that were off count, so enabling the same events again does not repeat them: a mask
  // of 3 over 1 leaves 2.
  const int newlyOn = mask & ~autoMask_;
  autoMask_ |= mask;
  if ((newlyOn & kAutoAppInstall) && firstInstallation_) {
    // The marker is written only once the event is queued, so a failed Track leaves the install to
    // be reported by a later run.
    if (Track("app_install")) WriteWhole(config_.folder / kInstalledMarker, deviceId_);
  }
  if ((newlyOn & kAutoAppCrash) && previousRunCrashed_) Track("app_crash");
  if (newlyOn & kAutoAppStart) Track("app_start");
}

void AnalyticsSdk::Login(std::string accountId) { accountId_ = std::move(accountId); }

void AnalyticsSdk::Logout() { accountId_.clear(); }

void AnalyticsSdk::SetSuperProperties(const AnalyticsValue::Dictionary& properties) {
  for (const auto& [key, value] : properties) superProperties_[key] = value;
}

std::string AnalyticsSdk::NewEventId() { return RandomHexId(idRandom_); }

std::string AnalyticsSdk::EventBody(const std::string& eventName, const AnalyticsValue::Dictionary& properties) {
  AnalyticsValue::Dictionary merged = superProperties_;
  // Applied after the super properties, so an event's own value wins for the same key.
  for (const auto& [key, value] : properties) merged[key] = value;
  std::string body = "{\"id\":" + Quoted(NewEventId());
  // The number is read here but taken up by the later Append, so nothing may be appended between
  // building a body and storing it.
  body += ",\"seq\":" + std::to_string(queue_->nextSequence());
  body += ",\"name\":" + Quoted(eventName);
  body += ",\"time\":\"" + AnalyticsTimestamp(std::chrono::system_clock::now()) + "\"";
  body += ",\"account\":" + (accountId_.empty() ? std::string("null") : Quoted(accountId_));
  body += ",\"device_id\":\"" + deviceId_ + "\"";
  body += ",\"properties\":" + AnalyticsValue(std::move(merged)).ToJson() + "}";
  return body;
}

std::optional<std::string> AnalyticsSdk::Track(const std::string& eventName,
                                               const AnalyticsValue::Dictionary& properties) {
  if (eventName.empty()) {
    Log::Error("analytics: an event without a name is not tracked");
    return std::nullopt;
  }
  std::string body = EventBody(eventName, properties);
  if (body.size() > config_.maxEventBytes) {
    Log::Error("analytics: event \"" + eventName + "\" is " + std::to_string(body.size()) + " bytes, more than the " +
               std::to_string(config_.maxEventBytes) + " allowed; not tracked");
    return std::nullopt;
  }
  // The id is the body's first field: read back rather than kept twice.
  std::string id = body.substr(7, 36);
  try {
    queue_->Append(body);
  } catch (const EventQueueError& e) {
    Log::Error(std::string(e.what()) + "; event \"" + eventName + "\" not tracked");
    return std::nullopt;
  }
  return id;
}

void AnalyticsSdk::End() {
  if (ended_) return;
  // Set before tracking, so a later call, such as the destructor's after an application quit, does
  // nothing.
  ended_ = true;
  if (autoMask_ & kAutoAppEnd) Track("app_end");
  std::error_code error;
  std::filesystem::remove(config_.folder / kRunningMarker, error);
}

std::size_t AnalyticsSdk::queuedEvents() const { return queue_->size(); }

void AnalyticsSdk::Pump() {
  if (inFlight_ || Time::realtimeSinceStartup() < nextAttemptAt_) return;
  try {
    // The drop report is queued before the batch is chosen. A queue error in either step backs
    // off, so it is not retried and logged at each poll.
    if (queue_->droppedUnreported() > 0) {
      AnalyticsValue::Dictionary report{{"count", queue_->droppedUnreported()}};
      queue_->AppendDropReport(EventBody("analytics_dropped", report));
    }
    SendNextBatch();
  } catch (const EventQueueError& e) {
    Log::Error(e.what());
    BackOff("queue error");
  }
}

bool AnalyticsSdk::Flush(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int failuresBefore = failedAttempts_;
  // Cancels a pending back-off wait so that the first Pump may send at once. A failure after this
  // point raises failedAttempts_ above failuresBefore and ends the flush early, leaving the events
  // queued.
  nextAttemptAt_ = 0;
  while (queue_->size() > 0 || inFlight_) {
    if (std::chrono::steady_clock::now() > deadline || failedAttempts_ > failuresBefore) return false;
    if (!inFlight_) Pump();
    if (!inFlight_) continue;
    WebRequest::WaitForNetwork(10);
    WebRequest::PollAll();
  }
  return true;
}

void AnalyticsSdk::SendNextBatch() {
  // A single event larger than a batch goes alone (Oldest always returns the first row).
  std::vector<QueuedEvent> events = queue_->Oldest(config_.batchEvents, config_.batchBytes);
  if (events.empty()) return;
  std::string document = "{\"app_id\":" + Quoted(config_.appId) + ",\"device_id\":\"" + deviceId_ +
                         "\",\"sent_at\":\"" + AnalyticsTimestamp(std::chrono::system_clock::now()) + "\",\"events\":[";
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) document += ',';
    document += events[i].body;
  }
  document += "]}";
  // Settle removes exactly this range of sequence numbers once the server has answered.
  batchFirst_ = events.front().sequence;
  batchLast_ = events.back().sequence;

  std::string address = config_.server;
  while (!address.empty() && address.back() == '/') address.pop_back();
  inFlight_ = WebRequest::Post(address + "/track", std::move(document), "application/json");
  inFlight_->SetConnectTimeoutMs(config_.connectTimeoutMs);
  inFlight_->SetReadTimeoutMs(config_.readTimeoutMs);
  inFlight_->SetMaxBodyBytes(64 * 1024);
  std::weak_ptr<bool> alive = alive_;
  inFlight_->SetCompletionCallback([this, alive](WebRequest& request) {
    if (!alive.expired()) Settle(request);
  });
  inFlight_->Send();
}

void AnalyticsSdk::Settle(WebRequest& request) {
  // Emptying inFlight_ lets Pump send again, while the local pointer keeps the request alive until
  // this method returns.
  std::shared_ptr<WebRequest> keep = std::move(inFlight_);
  const long status = request.responseCode();
  const std::string batch = std::to_string(batchFirst_) + "-" + std::to_string(batchLast_);
  try {
    if (request.result() != WebRequestResult::Aborted && status >= 200 && status < 300 &&
        request.result() == WebRequestResult::Success) {
      queue_->Remove(batchFirst_, batchLast_);
      failedAttempts_ = 0;
      nextAttemptAt_ = 0;
      return;
    }
    // A 4xx answer drops the batch and clears the delay, so later events are not held up behind
    // it. Other failures keep the batch and go on to BackOff, as does a Remove that throws.
    if (status >= 400 && status < 500) {
      Log::Error("analytics: " + request.url() + " refused the batch of events " + batch + " with status " +
                 std::to_string(status) + "; dropped");
      queue_->Remove(batchFirst_, batchLast_);
      failedAttempts_ = 0;
      nextAttemptAt_ = 0;
      return;
    }
  } catch (const EventQueueError& e) {
    Log::Error(e.what());
  }
  BackOff(status > 0 ? "status " + std::to_string(status) : request.error());
}

void AnalyticsSdk::BackOff(const std::string& why) {
  const double base =
      std::min(config_.retryCapSeconds, config_.firstRetrySeconds * std::pow(2.0, std::min(failedAttempts_, 62)));
  const double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(jitterRandom_);
  // Jitter only shortens the wait: a base of 16 s with jitter 0.5 and fraction 0.5 gives 12 s.
  const double delay = base * (1.0 - std::clamp(config_.jitter, 0.0, 1.0) * fraction);
  ++failedAttempts_;
  lastRetryDelay_ = delay;
  nextAttemptAt_ = Time::realtimeSinceStartup() + delay;
  // Logs only the first failure in a row; Settle resets the count when a batch is accepted or
  // refused.
  if (failedAttempts_ == 1)
    Log::Info("analytics: sending to " + config_.server + " failed (" + why + "); retrying with back-off");
}

}  // namespace skiff::engine
