// WebRequest: one HTTP(S) or local-file request driven from the main thread, once per frame.
//
// Every request in flight sits in one libcurl multi handle. A poller registered with the engine
// (Engine::AddPoller, on the first Send) calls WebRequest::PollAll() at the start of each frame:
// curl moves whatever the sockets allow without blocking, finished transfers are settled, then
// their completion callbacks run and awaiting tasks resume, all on the main thread. A request
// settles no earlier than the poll after the one during which it was sent, so a result is
// never delivered inside the frame that asked for it.
//
// Local reads (a plain path or a file:// address, how the packaged data folder is read) take
// the same path without curl: status 200 and the file's bytes when it is a readable regular
// file, 404 otherwise.
//
// A file target is written to "<target>.download" beside it and renamed into place only when
// the transfer succeeded, so a failed or cut download never leaves a partial body or an error
// page where a caller expects the file.
//
// Limits guard against a hostile or broken server: a body limit (memory and file targets alike)
// fails the request as soon as the announced length or the bytes received pass it, so memory
// never grows past it; a connect time-out bounds the connection, and a read time-out bounds
// every silence (from the send to the first header, and between body reads), checked at each
// poll against the steady clock.
//
// Requests are main-thread objects: create, send, read and abort them on the main thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Task.h"
#include "engine/texture/Texture.h"

namespace skiff::engine {

enum class WebRequestResult {
  InProgress,           // not settled yet
  Success,              // transfer complete and status below 400
  ConnectionError,      // no usable response: refused, unresolved, cut, timed out
  ProtocolError,        // a response with status 400 or above; see responseCode()
  DataProcessingError,  // the body arrived but could not be used (texture decode, file write)
  Aborted,              // Abort() was called before the request settled
};

const char* ToString(WebRequestResult result);

// Why a ConnectionError had no usable response, for callers that tell them apart.
enum class TransportFailure { None, HostUnreachable, TimedOut, Other };

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  enum class Method { Get, Post };
  // Where the body goes.
  enum class Target { Memory, File, Texture };

  // Factories; the request is sent by Send().
  static std::shared_ptr<WebRequest> Get(std::string url);  // body kept in memory
  static std::shared_ptr<WebRequest> GetFile(std::string url, std::string targetPath);
  static std::shared_ptr<WebRequest> GetTexture(std::string url);  // decoded, CPU-readable
  static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType = {});

  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // --- set up (before Send) ---
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Peer and host verification of https against the system's certificate store: on by
  // default; turn it off only for a test server with a self-signed certificate.
  void SetVerifyCertificates(bool verify) { verifyCertificates_ = verify; }
  // A PEM file of certificate authorities to verify https against instead of the system's
  // bundle (a private content server's CA); empty (the default) means the system's store.
  void SetCaFile(std::string path) { caFile_ = std::move(path); }
  // Whole-request time-out in milliseconds; 0 (the default) means none.
  void SetTimeoutMs(long timeoutMs) { timeoutMs_ = timeoutMs; }
  // Milliseconds allowed to connect; 0 (the default) leaves curl's own.
  void SetConnectTimeoutMs(long timeoutMs) { connectTimeoutMs_ = timeoutMs; }
  // Longest silence in milliseconds before the response starts or between body reads; 0 (the
  // default) means none. A silent server settles the request as ConnectionError.
  void SetReadTimeoutMs(long timeoutMs) { readTimeoutMs_ = timeoutMs; }
  // Largest body accepted, in bytes; 0 (the default) means none. A longer body (announced or
  // received) settles the request as DataProcessingError, with bodyTooLarge() set.
  void SetMaxBodyBytes(std::uint64_t bytes) { maxBodyBytes_ = bytes; }
  std::uint64_t maxBodyBytes() const { return maxBodyBytes_; }
  // Called once on the main thread when the request settles (also on abort).
  void SetCompletionCallback(std::function<void(WebRequest&)> callback);

  // Starts the request. Returns at once; calling it twice is a programmer error (throws).
  void Send();
  // Stops the transfer; the request settles as Aborted and its callback runs at the next poll.
  void Abort();

  // --- state and results ---
  const std::string& url() const { return url_; }
  Method method() const { return method_; }
  Target target() const { return target_; }
  bool isSent() const { return sent_; }
  bool isDone() const { return result_ != WebRequestResult::InProgress; }
  WebRequestResult result() const { return result_; }
  // Status of the final response; 0 when none arrived.
  long responseCode() const { return responseCode_; }
  // Why the request failed; empty on success.
  const std::string& error() const { return error_; }
  // The body passed the limit of SetMaxBodyBytes.
  bool bodyTooLarge() const { return bodyTooLarge_; }
  // For ConnectionError: the host could not be resolved or connected to, or it fell silent.
  TransportFailure transportFailure() const { return transportFailure_; }

  // Fraction 0..1 of the announced body; 0 while the length is unknown, 1 once settled well.
  float downloadProgress() const;
  std::uint64_t downloadedBytes() const { return downloadedBytes_; }
  // Announced body length, or -1 while unknown.
  std::int64_t expectedBytes() const { return expectedBytes_; }

  // Headers of the final response, names lower-cased.
  const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }
  std::optional<std::string> GetResponseHeader(std::string name) const;

  // Memory and Post targets: the body as received.
  const std::vector<std::uint8_t>& data() const { return body_; }
  std::string text() const { return std::string(body_.begin(), body_.end()); }
  // Texture target: the decoded texture after Success, else nullptr.
  std::shared_ptr<Texture> texture() const { return texture_; }
  // File target: the path the body was written to.
  const std::string& targetPath() const { return targetPath_; }

  // --- awaiting from a coroutine task: `co_await *request` or `co_await request->Wait()` ---
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<WebRequest> request) : request_(std::move(request)) {}
    Awaiter(Awaiter&& other) noexcept;
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    Awaiter& operator=(Awaiter&&) = delete;
    ~Awaiter();
    bool await_ready() const noexcept { return request_->isDone(); }
    void await_suspend(std::coroutine_handle<> handle);
    WebRequest& await_resume() const noexcept { return *request_; }

   private:
    std::shared_ptr<WebRequest> request_;
    std::coroutine_handle<> handle_;
  };
  // Sends the request first if it has not been sent.
  Awaiter Wait();
  // The same as a Completion for tasks: sends if needed; set with this request when it has
  // settled and its callback ran (Aborted included).
  Completion<std::shared_ptr<WebRequest>> Completed();
  Awaiter operator co_await() { return Wait(); }

  // --- the driver ---
  // Advances every request in flight without blocking; the engine poller calls it each frame.
  static void PollAll();
  // Blocks up to timeoutMs until a socket of a request in flight has activity (or returns at
  // once when local reads are pending). For tests that step frames while the network works.
  static void WaitForNetwork(int timeoutMs);
  // Number of requests sent and not yet settled and notified.
  static std::size_t ActiveCount();
  // Aborts everything in flight without notifying anyone and forgets waiting tasks' handles;
  // for engine resets and tests.
  static void AbortAllSilently();

 private:
  friend class WebRequestPump;
  WebRequest(Method method, Target target, std::string url);

  Method method_;
  Target target_;
  std::string url_;
  std::string requestBody_;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  std::string targetPath_;
  bool verifyCertificates_ = true;
  std::string caFile_;
  long timeoutMs_ = 0;
  long connectTimeoutMs_ = 0;
  long readTimeoutMs_ = 0;
  std::uint64_t maxBodyBytes_ = 0;
  bool bodyTooLarge_ = false;
  TransportFailure transportFailure_ = TransportFailure::None;
  std::function<void(WebRequest&)> completion_;

  bool sent_ = false;
  bool notified_ = false;
  std::uint64_t sentPass_ = 0;
  WebRequestResult result_ = WebRequestResult::InProgress;
  long responseCode_ = 0;
  std::string error_;
  std::uint64_t downloadedBytes_ = 0;
  std::int64_t expectedBytes_ = -1;
  std::map<std::string, std::string> responseHeaders_;
  std::vector<std::uint8_t> body_;
  std::shared_ptr<Texture> texture_;
  std::vector<std::coroutine_handle<>> waiters_;
  std::vector<Completion<std::shared_ptr<WebRequest>>> completions_;

  struct Transfer;  // curl state while in flight
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace skiff::engine
