// FaultServer: a small file server on cpp-httplib that misbehaves on request.
//
// cpp-httplib would apply byte ranges itself; the handler parses the Range header on its own
// and clears the parsed ranges, so a fault such as "answer 200 to a range" is really sent as
// written. Bodies go out through a content provider with the announced length, which lets a
// fault send fewer bytes (cut: the provider fails and the connection closes) or more bytes
// (extra) than the headers say. Stalls wait on a condition variable that Stop wakes, so a
// test never waits for a stall to run out when it is done.
#include <httplib.h>
#include <algorithm>
#include <cctype>
#include <deque>
#include <stdexcept>
#include <thread>

#include "tests/support/Support.h"
#include "tests/support/internal/HttpServerThread.h"

namespace skiff::test {

namespace fs = std::filesystem;

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return std::nullopt;
}

struct FaultServer::Impl {
  fs::path root;
  httplib::Server server;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::deque<Fault> queue;
  Fault defaultFault;
  std::vector<RecordedRequest> recorded;

  // --- path faults (a hostile server's scenarios) ---
  struct PathFault {
    std::string suffix;
    Fault fault;
    int skip = 0;
  };
  std::vector<PathFault> pathFaults;

  bool Stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
  // --- end of path faults ---

  Fault NextFault(const std::string& path) {
    std::lock_guard lock(mutex);
    for (PathFault& p : pathFaults) {
      if (!path.ends_with(p.suffix)) continue;
      if (p.skip > 0) {
        --p.skip;
        return defaultFault;
      }
      return p.fault;
    }
    if (queue.empty()) return defaultFault;
    Fault fault = queue.front();
    queue.pop_front();
    return fault;
  }

  // Waits d or until the server stops; false when it stopped.
  bool Stall(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, d, [&] { return stopping; });
  }

  void Record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [name, value] : req.headers) r.headers[name] = value;
    r.body = req.body;
    std::lock_guard lock(mutex);
    recorded.push_back(std::move(r));
  }
};

namespace {

struct Range {
  std::size_t first = 0;
  std::size_t last = 0;  // inclusive
};

// "bytes=N-" or "bytes=N-M" against a body of `size` bytes; nullopt when absent or unusable.
std::optional<Range> ParseRange(const std::string& header, std::size_t size) {
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string rangeText = header.substr(prefix.size());
  const auto dash = rangeText.find('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  try {
    Range range;
    range.first = std::stoull(rangeText.substr(0, dash));
    range.last = dash + 1 < rangeText.size() ? std::stoull(rangeText.substr(dash + 1)) : size - 1;
    if (range.first >= size || range.last < range.first) return std::nullopt;
    range.last = std::min(range.last, size - 1);
    return range;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A body made up on the spot, 64 KiB a write, ending when the client goes or the server stops.
void ServeHostileBody(FaultServer::Impl& impl, const Fault& fault, httplib::Response& res) {
  auto block = std::make_shared<std::string>(64 * 1024, 'Z');
  res.status = 200;
  if (fault.kind == Fault::Kind::EndlessBody) {
    res.set_chunked_content_provider("application/octet-stream", [&impl, block](std::size_t, httplib::DataSink& sink) {
      while (!impl.Stopping()) {
        if (!sink.write(block->data(), block->size())) return false;
      }
      return false;
    });
    return;
  }
  res.set_content_provider(fault.bytes, "application/octet-stream",
                           [&impl, block](std::size_t, std::size_t length, httplib::DataSink& sink) {
                             if (impl.Stopping()) return false;
                             return sink.write(block->data(), std::min(length, block->size()));
                           });
}

}  // namespace

FaultServer::FaultServer(const fs::path& root) : impl_(std::make_unique<Impl>()) {
  impl_->root = root;
  Impl* impl = impl_.get();
  auto echo = [this, impl](const httplib::Request& req, httplib::Response& res) {
    ++requestCount_;
    impl->Record(req);
    for (const auto& [name, value] : req.headers) {
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      res.set_header("X-Echo-" + name, value);
    }
    res.status = 200;
    res.set_content(req.body, "application/octet-stream");
  };
  impl_->server.Get("/echo", echo);
  impl_->server.Post("/echo", echo);
  impl_->server.Put("/echo", echo);
  impl_->server.Delete("/echo", echo);
  impl_->server.Patch("/echo", echo);

  impl_->server.Get(R"(/.*)", [this, impl](const httplib::Request& req, httplib::Response& res) {
    ++requestCount_;
    impl->Record(req);
    // The request object belongs to the server's connection loop and is not const there;
    // clearing its ranges keeps cpp-httplib from rewriting our answer.
    const_cast<httplib::Request&>(req).ranges.clear();
    const Fault fault = impl->NextFault(req.path);
    if (fault.kind == Fault::Kind::EndlessBody || fault.kind == Fault::Kind::Oversized) {
      ServeHostileBody(*impl, fault, res);
      return;
    }

    if (fault.kind == Fault::Kind::StallBeforeHeaders && !impl->Stall(fault.stall)) {
      res.status = 503;
      return;
    }
    if (fault.kind == Fault::Kind::Status) {
      res.status = fault.status;
      res.set_content("fault status " + std::to_string(fault.status), "text/plain");
      return;
    }
    const fs::path file = impl->root / req.path.substr(1);
    std::error_code ec;
    if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file, ec)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    auto body = std::make_shared<std::string>(ReadFile(file));
    std::size_t first = 0;
    std::size_t length = body->size();
    res.status = 200;
    if (fault.kind != Fault::Kind::IgnoreRange && req.has_header("Range")) {
      const auto range = ParseRange(req.get_header_value("Range"), body->size());
      if (!range) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
        return;
      }
      first = range->first;
      length = range->last - range->first + 1;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) +
                                          "/" + std::to_string(body->size()));
    }
    res.set_header("Accept-Ranges", "bytes");
    res.set_content_provider(
        length, "application/octet-stream",
        [impl, fault, body, first, length](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset != 0) return false;  // everything goes out in the first call
          if (fault.kind == Fault::Kind::StallBody && !impl->Stall(fault.stall)) return false;
          const char* data = body->data() + first;
          if (fault.kind == Fault::Kind::CutAfter) {
            sink.write(data, std::min(fault.bytes, length));
            return false;  // closes the connection short of the announced length
          }
          sink.write(data, length);
          if (fault.kind == Fault::Kind::ExtraBytes) {
            const std::string extra(fault.bytes, 'X');
            sink.write(extra.data(), extra.size());
          }
          return true;
        });
  });

  port_ = internal::StartHttpServer(impl_->server, impl_->thread, "FaultServer");
}

FaultServer::~FaultServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  internal::StopHttpServer(impl_->server, impl_->thread);
}

std::string FaultServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FaultServer::PushFault(const Fault& fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->queue.push_back(fault);
}

void FaultServer::SetDefaultFault(const Fault& fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->defaultFault = fault;
}

void FaultServer::SetPathFault(const std::string& pathSuffix, const Fault& fault, int skip) {
  std::lock_guard lock(impl_->mutex);
  impl_->pathFaults.push_back({pathSuffix, fault, skip});
}

void FaultServer::ClearPathFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->pathFaults.clear();
}

std::vector<RecordedRequest> FaultServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

}  // namespace skiff::test
