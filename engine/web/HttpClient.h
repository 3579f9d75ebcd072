// HttpClient: a blocking HTTP(S) GET for worker threads, on the curl easy interface.
//
// It is made for resumable downloads: a request may ask for the bytes from a start offset to
// the end (Range: bytes=N-), the result tells 200 from 206 from errors and carries the announced
// length (Content-Length; for a 206 also the total from Content-Range), and the body streams
// through a callback in blocks of at most blockSize bytes, so memory stays at one block.
// Two time-outs guard a stalled server: the response time-out bounds the wait for the response
// headers (connecting included), the read time-out bounds each silence between body reads. The
// calling thread waits on curl's sockets in short slices and checks both between slices, so a
// time-out fires within about 50 ms of its limit. Bodies of non-2xx answers (error pages,
// redirects) are never handed to the body callback, and a 206 part that does not start at the
// asked offset is refused. Abort() may be called from any thread and wakes the wait at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace skiff::engine {

enum class HttpOutcome {
  Ok,               // complete response with a 2xx status
  HttpError,        // the server answered with a status outside 2xx (see status)
  ConnectionError,  // refused, unresolved, cut before the announced end, TLS failure
  Timeout,          // response or read time-out
  Aborted,          // Abort() was called
  SinkError,        // the body callback returned false (e.g. the file write failed)
};

const char* ToString(HttpOutcome outcome);

struct HttpResponse {
  HttpOutcome outcome = HttpOutcome::ConnectionError;
  long status = 0;                  // 0 when no response arrived
  std::int64_t contentLength = -1;  // Content-Length of the body, -1 when not announced
  std::int64_t totalLength = -1;    // whole resource: Content-Range total for 206, else contentLength
  std::int64_t rangeStart = 0;      // the start offset that was asked for
  bool rangeIgnored = false;        // a range was asked for and the server answered 200 (whole body)
  std::uint64_t bodyBytes = 0;      // bytes handed to the body callback
  std::string error;                // empty when outcome is Ok

  bool ok() const { return outcome == HttpOutcome::Ok; }
};

class HttpClient {
 public:
  // Return false to stop the transfer (the outcome becomes SinkError).
  using BodySink = std::function<bool(std::span<const std::uint8_t> block)>;
  // Called once with the final response's status and lengths (outcome still Ok), before
  // the first body block of a 2xx answer; return false to stop (outcome SinkError).
  using HeadSink = std::function<bool(const HttpResponse& head)>;

  static constexpr long kDefaultResponseTimeoutMs = 5000;
  static constexpr long kDefaultReadTimeoutMs = 2000;
  static constexpr std::size_t kDefaultBlockSize = 1024;

  HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void SetResponseTimeoutMs(long ms) { responseTimeoutMs_ = ms; }
  void SetReadTimeoutMs(long ms) { readTimeoutMs_ = ms; }
  void SetBlockSize(std::size_t bytes) { blockSize_ = bytes == 0 ? 1 : bytes; }
  void SetVerifyCertificates(bool verify) { verifyCertificates_ = verify; }
  // A PEM file of certificate authorities to verify https against instead of the system's
  // bundle (a private content server's CA); empty (the default) means the system's store.
  void SetCaFile(std::string path) { caFile_ = std::move(path); }
  long responseTimeoutMs() const { return responseTimeoutMs_; }
  long readTimeoutMs() const { return readTimeoutMs_; }

  // GET url; with rangeStart > 0 asks for the bytes from rangeStart to the end. Blocks until
  // the response ends, fails, times out or is aborted.
  HttpResponse Get(const std::string& url, std::int64_t rangeStart, const BodySink& sink, const HeadSink& onHead = {});
  // GET url and stop after the headers without reading the body: status and lengths only.
  HttpResponse GetHeaders(const std::string& url);

  // Thread-safe. Stops the transfer in progress and every later one on this client.
  void Abort();
  bool aborted() const { return aborted_.load(); }

 private:
  HttpResponse Run(const std::string& url, std::int64_t rangeStart, const BodySink* sink, const HeadSink* onHead,
                   bool headersOnly);

  long responseTimeoutMs_ = kDefaultResponseTimeoutMs;
  long readTimeoutMs_ = kDefaultReadTimeoutMs;
  std::size_t blockSize_ = kDefaultBlockSize;
  bool verifyCertificates_ = true;
  std::string caFile_;
  std::atomic<bool> aborted_{false};
  std::mutex wakeMutex_;
  void* activeMulti_ = nullptr;  // the curl multi handle of the run in progress, for Abort
};

}  // namespace skiff::engine
