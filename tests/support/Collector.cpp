// The collector's server and bookkeeping; one mutex guards everything the handler touches.
#include "tests/support/Collector.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "tests/support/Support.h"
#include "tests/support/internal/HttpServerThread.h"

namespace skiff::test {

// Runs an HTTP server whose handler logs each batch, picks an answer for it and, when that answer
// is a success, stores the batch's new events. The handler, the setters and the getters meet in
// one shared state under its mutex, and the getters return copies, so a test can read while
// requests arrive. Stopping sets a flag that cuts stalls short before the server is shut down.
struct AnalyticsCollector::Impl {
  httplib::Server server;
  std::thread thread;
  std::filesystem::path idsFile;
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::deque<Answer> answers;
  Answer defaultAnswer;
  int requests = 0;
  std::vector<std::string> documents;
  std::vector<CollectedEvent> events;
  std::unordered_set<std::string> seen;
  std::size_t duplicates = 0;

  // The caller holds the mutex. A body that is not a JSON object with an events array is dropped
  // here, though its request still gets the success answer.
  void Accept(const std::string& body) {
    nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (!document.is_object() || !document["events"].is_array()) return;
    std::ofstream ids;
    if (!idsFile.empty()) ids.open(idsFile, std::ios::app);
    for (const auto& event : document["events"]) {
      std::string id = event.value("id", "");
      // With ids a, b, a, the third insert fails: two events are kept and duplicates becomes 1.
      if (!seen.insert(id).second) {
        ++duplicates;
        continue;
      }
      events.push_back({id, event.value("name", ""), event.dump()});
      if (ids.is_open()) ids << id << '\n';
    }
  }
};

AnalyticsCollector::AnalyticsCollector(std::filesystem::path idsFile) : impl_(std::make_shared<Impl>()) {
  impl_->idsFile = std::move(idsFile);
  if (!impl_->idsFile.empty()) {
    std::ifstream in(impl_->idsFile);
    for (std::string id; std::getline(in, id);)
      if (!id.empty()) impl_->seen.insert(id);
  }
  // A raw pointer, because a shared one held by the handler would make Impl own itself through its
  // server and never be freed.
  Impl* impl = impl_.get();
  impl_->server.Post("/track", [impl](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    {
      std::unique_lock lock(impl->mutex);
      ++impl->requests;
      impl->documents.push_back(request.body);
      if (!impl->answers.empty()) {
        answer = impl->answers.front();
        impl->answers.pop_front();
      } else {
        answer = impl->defaultAnswer;
      }
      // The wait releases the mutex, so other requests proceed during a stall. It returns true
      // only on stopping, and that batch is then not accepted; a stall that runs out falls through
      // to the chosen answer.
      if (answer.stall.count() > 0 && impl->wake.wait_for(lock, answer.stall, [&] { return impl->stopping; })) {
        response.status = 503;
        return;
      }
      if (answer.status >= 200 && answer.status < 300) impl->Accept(request.body);
    }
    response.status = answer.status;
    response.set_content("{}", "application/json");
  });
  port_ = internal::StartHttpServer(impl_->server, impl_->thread, "AnalyticsCollector");
}

AnalyticsCollector::~AnalyticsCollector() { Stop(); }

void AnalyticsCollector::Stop() {
  {
    // Setting the flag under the mutex keeps a handler from missing the wake between its check and
    // its wait.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  internal::StopHttpServer(impl_->server, impl_->thread);
}

std::string AnalyticsCollector::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void AnalyticsCollector::PushAnswer(Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.push_back(answer);
}

void AnalyticsCollector::SetDefaultAnswer(Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->defaultAnswer = answer;
}

int AnalyticsCollector::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<std::string> AnalyticsCollector::documents() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->documents;
}

std::vector<CollectedEvent> AnalyticsCollector::events() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->events;
}

std::size_t AnalyticsCollector::duplicates() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->duplicates;
}

}  // namespace skiff::test
