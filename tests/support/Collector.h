// AnalyticsCollector: an analytics collector on 127.0.0.1 for tests (cpp-httplib).
//
// POST /track takes one batch document, answers with the next queued answer (a status, after an
// optional stall) or the default, and on a 2xx answer keeps every event it has not seen by id:
// deduplication, as a real collector does for at-least-once delivery. With an ids file, the ids
// seen are appended to it (and read back at start), so a restarted collector still knows them.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace skiff::test {

struct CollectedEvent {
  std::string id;
  std::string name;
  std::string json;  // the event's own JSON text, as received
};

class AnalyticsCollector {
 public:
  struct Answer {
    int status = 200;
    std::chrono::milliseconds stall{0};  // before answering; ends early when the server stops
  };
  explicit AnalyticsCollector(std::filesystem::path idsFile = {});
  ~AnalyticsCollector();
  // Stops answering and waits for the answers under way, so events() is then final.
  void Stop();
  AnalyticsCollector(const AnalyticsCollector&) = delete;
  AnalyticsCollector& operator=(const AnalyticsCollector&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:port", the SDK's server address

  void PushAnswer(Answer answer);
  void SetDefaultAnswer(Answer answer);

  int requestCount() const;
  std::vector<std::string> documents() const;  // every /track body received, in order
  std::vector<CollectedEvent> events() const;  // distinct events accepted, in arrival order
  std::size_t duplicates() const;              // events accepted again under a known id

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace skiff::test
