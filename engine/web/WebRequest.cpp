// The pump behind WebRequest: one curl multi handle, the list of requests in flight, and a
// pass counter. Each PollAll() is one pass: curl advances without blocking, finished easy
// handles are settled, local reads move one slice, then every settled request sent in an
// earlier pass is notified (callback, then awaiting tasks one at a time). A request settled
// by Abort waits in the list for the next pass like any other, so no callback runs inside
// Send or Abort. Local files are read a slice per pass so a large packaged file being copied
// does not stall one frame for the whole copy.
#include "engine/web/WebRequest.h"

#include <curl/curl.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace skiff::engine {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

const char* ToString(WebRequestResult result) {
  switch (result) {
    case WebRequestResult::InProgress:
      return "InProgress";
    case WebRequestResult::Success:
      return "Success";
    case WebRequestResult::ConnectionError:
      return "ConnectionError";
    case WebRequestResult::ProtocolError:
      return "ProtocolError";
    case WebRequestResult::DataProcessingError:
      return "DataProcessingError";
    case WebRequestResult::Aborted:
      return "Aborted";
  }
  return "?";
}

namespace {

constexpr std::size_t kLocalSlice = 4 * 1024 * 1024;  // bytes of a local file read per pass
constexpr std::size_t kErrorBodyLimit = 64 * 1024;    // error page kept in memory for files

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A plain path or a file:// address names a local file; anything else with "://" goes to curl.
std::optional<std::string> LocalPathOf(const std::string& url) {
  constexpr std::string_view scheme = "file://";
  if (url.size() >= scheme.size() && Lower(url.substr(0, scheme.size())) == scheme) {
    std::string rest = url.substr(scheme.size());
    if (Lower(rest.substr(0, 10)) == "localhost/") rest.erase(0, 9);
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '%' && i + 2 < rest.size()) {
        const int hi = HexValue(rest[i + 1]);
        const int lo = HexValue(rest[i + 2]);
        if (hi >= 0 && lo >= 0) {
          decoded.push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          continue;
        }
      }
      decoded.push_back(rest[i]);
    }
    return decoded;
  }
  if (url.find("://") == std::string::npos) return url;
  return std::nullopt;
}

TransportFailure TransportFailureOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return TransportFailure::HostUnreachable;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::TimedOut;
    default:
      return TransportFailure::Other;
  }
}

std::string TooLargeText(const std::string& url, std::uint64_t limit) {
  return "the response of " + url + " is larger than the limit of " + std::to_string(limit) + " bytes";
}

// Whether `bytes` in all pass the request's body limit.
bool PastLimit(std::uint64_t limit, std::uint64_t bytes) { return limit != 0 && bytes > limit; }

}  // namespace

struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::FILE* file = nullptr;  // the ".download" part of a file target
  std::string partPath;
  std::FILE* localIn = nullptr;  // a local read in progress
  std::string localPath;
  bool local = false;
  bool writeFailed = false;
  SteadyClock::time_point lastActivity = SteadyClock::now();  // for the read time-out
  char errorBuffer[CURL_ERROR_SIZE] = {};

  void CloseFile() {
    if (file != nullptr) {
      std::fclose(file);
      file = nullptr;
    }
  }
  void DiscardPart() {
    CloseFile();
    if (!partPath.empty()) {
      std::error_code ec;
      fs::remove(partPath, ec);
      partPath.clear();
    }
  }
  ~Transfer() {
    DiscardPart();
    if (localIn != nullptr) std::fclose(localIn);
    if (headers != nullptr) curl_slist_free_all(headers);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

// ---------------------------------------------------------------------------------------------
// The pump

class WebRequestPump {
 public:
  static WebRequestPump& Instance() {
    static WebRequestPump pump;
    return pump;
  }

  WebRequestPump() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
  }
  ~WebRequestPump() {
    AbortAll();
    curl_multi_cleanup(multi_);
  }

  void Add(std::shared_ptr<WebRequest> request) {
    EnsurePoller();
    request->sentPass_ = pass_;
    if (request->transfer_->easy != nullptr) curl_multi_add_handle(multi_, request->transfer_->easy);
    active_.push_back(std::move(request));
  }

  void Detach(WebRequest& request) {
    if (request.transfer_ && request.transfer_->easy != nullptr) {
      curl_multi_remove_handle(multi_, request.transfer_->easy);
    }
  }

  void Poll();
  void WaitForNetwork(int timeoutMs);
  std::size_t ActiveCount() const { return active_.size(); }
  void AbortAll();

  // curl callbacks
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnBody(char* data, size_t size, size_t count, void* user);

 private:
  void EnsurePoller() {
    if (pollerRegistered_) return;
    Engine::Instance().AddPoller([] { WebRequest::PollAll(); });
    pollerRegistered_ = true;
  }
  void SettleCurl(CURL* easy, CURLcode code);
  void SettleSilent(WebRequest& request);
  // Ends the curl transfer of a settled request: out of the multi handle, file moved or dropped.
  void EndCurl(WebRequest& request);
  void ReadLocalSlice(WebRequest& request);
  void RefuseLocalBody(WebRequest& request);
  void Finish(WebRequest& request);

  CURLM* multi_ = nullptr;
  std::vector<std::shared_ptr<WebRequest>> active_;
  std::uint64_t pass_ = 0;
  bool pollerRegistered_ = false;
};

size_t WebRequestPump::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& request = *static_cast<WebRequest*>(user);
  const std::size_t n = size * count;
  request.transfer_->lastActivity = SteadyClock::now();
  const std::string_view line = Trim(std::string_view(data, n));
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (redirect, 100 Continue): only the last one's headers count.
    request.responseHeaders_.clear();
    request.expectedBytes_ = -1;
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      request.responseCode_ = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    }
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string name = Lower(std::string(Trim(line.substr(0, colon))));
  const std::string value(Trim(line.substr(colon + 1)));
  request.responseHeaders_[name] = value;
  if (name == "content-length") {
    char* end = nullptr;
    const long long length = std::strtoll(value.c_str(), &end, 10);
    if (end != value.c_str() && *end == '\0' && length >= 0) request.expectedBytes_ = length;
    // A body announced past the limit is refused before a byte of it is read.
    const bool redirect = request.responseCode_ >= 300 && request.responseCode_ < 400;
    if (!redirect && request.expectedBytes_ >= 0 &&
        PastLimit(request.maxBodyBytes_, static_cast<std::uint64_t>(request.expectedBytes_))) {
      request.bodyTooLarge_ = true;
      return 0;
    }
  }
  return n;
}

size_t WebRequestPump::OnBody(char* data, size_t size, size_t count, void* user) {
  auto& request = *static_cast<WebRequest*>(user);
  auto& transfer = *request.transfer_;
  const std::size_t n = size * count;
  const bool redirecting =
      request.responseCode_ >= 300 && request.responseCode_ < 400 && request.responseHeaders_.count("location") != 0;
  if (redirecting) return n;
  transfer.lastActivity = SteadyClock::now();
  if (PastLimit(request.maxBodyBytes_, request.downloadedBytes_ + n)) {
    request.bodyTooLarge_ = true;
    return 0;
  }
  request.downloadedBytes_ += n;
  if (request.target_ == WebRequest::Target::File && request.responseCode_ < 400) {
    if (std::fwrite(data, 1, n, transfer.file) != n) {
      transfer.writeFailed = true;
      return 0;
    }
    return n;
  }
  // Memory targets keep the body; a file target keeps the start of an error page for error().
  if (request.target_ != WebRequest::Target::File || request.body_.size() < kErrorBodyLimit) {
    request.body_.insert(request.body_.end(), reinterpret_cast<const std::uint8_t*>(data),
                         reinterpret_cast<const std::uint8_t*>(data) + n);
  }
  return n;
}

void WebRequestPump::Poll() {
  ++pass_;
  int running = 0;
  curl_multi_perform(multi_, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg == CURLMSG_DONE) SettleCurl(message->easy_handle, message->data.result);
  }
  const auto now = SteadyClock::now();
  // Settling a silent request calls nobody and leaves the list as it is: no copy needed.
  for (auto& request : active_) {
    if (request->isDone() || !request->transfer_ || request->transfer_->easy == nullptr) continue;
    if (request->readTimeoutMs_ > 0 &&
        now - request->transfer_->lastActivity > std::chrono::milliseconds(request->readTimeoutMs_)) {
      SettleSilent(*request);
    }
  }
  for (auto& request : std::vector<std::shared_ptr<WebRequest>>(active_)) {
    if (!request->isDone() && request->transfer_ && request->transfer_->local && request->sentPass_ < pass_) {
      ReadLocalSlice(*request);
    }
  }

  // Notify outside the list: callbacks and resumed tasks may send or abort other requests.
  std::vector<std::shared_ptr<WebRequest>> ready;
  std::erase_if(active_, [&](const std::shared_ptr<WebRequest>& request) {
    if (request->isDone() && request->sentPass_ < pass_) {
      ready.push_back(request);
      return true;
    }
    return false;
  });
  for (auto& request : ready) {
    request->notified_ = true;
    if (request->completion_) {
      auto callback = std::move(request->completion_);
      try {
        callback(*request);
      } catch (const std::exception& e) {
        Log::Exception(e);
      }
    }
    for (auto& completion : std::exchange(request->completions_, {})) completion.SetResult(request);
    while (!request->waiters_.empty()) {
      auto handle = request->waiters_.front();
      request->waiters_.erase(request->waiters_.begin());
      handle.resume();
    }
  }
}

// Moves a finished file target into place, or decodes a texture target.
void WebRequestPump::Finish(WebRequest& request) {
  auto& transfer = *request.transfer_;
  if (request.target_ == WebRequest::Target::File) {
    if (request.result_ == WebRequestResult::Success) {
      transfer.CloseFile();
      std::error_code ec;
      fs::rename(transfer.partPath, request.targetPath_, ec);
      if (ec) {
        request.result_ = WebRequestResult::DataProcessingError;
        request.error_ = "cannot move the download to " + request.targetPath_ + ": " + ec.message();
      } else {
        transfer.partPath.clear();
      }
    }
    transfer.DiscardPart();
  } else if (request.target_ == WebRequest::Target::Texture && request.result_ == WebRequestResult::Success) {
    std::string why;
    request.texture_ = TryDecodeImage(request.body_, request.url_, true, &why);
    if (!request.texture_) {
      request.result_ = WebRequestResult::DataProcessingError;
      request.error_ = "cannot decode the texture: " + why;
    }
  }
}

void WebRequestPump::SettleSilent(WebRequest& request) {
  request.result_ = WebRequestResult::ConnectionError;
  request.error_ = "no data from " + request.url_ + " for " + std::to_string(request.readTimeoutMs_) + " ms";
  request.transportFailure_ = TransportFailure::TimedOut;
  curl_multi_remove_handle(multi_, request.transfer_->easy);
  EndCurl(request);
}

void WebRequestPump::EndCurl(WebRequest& request) {
  Finish(request);
  curl_easy_cleanup(request.transfer_->easy);
  request.transfer_->easy = nullptr;
}

void WebRequestPump::SettleCurl(CURL* easy, CURLcode code) {
  WebRequest* raw = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
  auto it = std::find_if(active_.begin(), active_.end(),
                         [&](const std::shared_ptr<WebRequest>& r) { return r.get() == raw; });
  if (it == active_.end()) return;
  WebRequest& request = **it;
  auto& transfer = *request.transfer_;
  curl_multi_remove_handle(multi_, easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  request.responseCode_ = status;

  if (code != CURLE_OK) {
    if (request.bodyTooLarge_) {
      request.result_ = WebRequestResult::DataProcessingError;
      request.error_ = TooLargeText(request.url_, request.maxBodyBytes_);
    } else if (transfer.writeFailed) {
      request.result_ = WebRequestResult::DataProcessingError;
      request.error_ = "cannot write " + transfer.partPath;
    } else {
      request.result_ = WebRequestResult::ConnectionError;
      request.error_ = transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer : curl_easy_strerror(code);
      request.transportFailure_ = TransportFailureOf(code);
    }
  } else if (status >= 400) {
    request.result_ = WebRequestResult::ProtocolError;
    request.error_ = "HTTP/1.1 " + std::to_string(status);
  } else {
    request.result_ = WebRequestResult::Success;
  }
  EndCurl(request);
}

void WebRequestPump::RefuseLocalBody(WebRequest& request) {
  auto& transfer = *request.transfer_;
  std::fclose(transfer.localIn);
  transfer.localIn = nullptr;
  transfer.local = false;
  request.bodyTooLarge_ = true;
  request.result_ = WebRequestResult::DataProcessingError;
  request.error_ = TooLargeText(transfer.localPath, request.maxBodyBytes_);
  request.body_.clear();
  transfer.DiscardPart();
}

void WebRequestPump::ReadLocalSlice(WebRequest& request) {
  auto& transfer = *request.transfer_;
  if (transfer.localIn == nullptr) {
    // First pass: answer like a server would.
    std::error_code ec;
    const fs::path path = transfer.localPath;
    if (request.method_ != WebRequest::Method::Get) {
      request.result_ = WebRequestResult::ProtocolError;
      request.responseCode_ = 405;
      request.error_ = "a local file can only be read: " + transfer.localPath;
      transfer.DiscardPart();
      return;
    }
    transfer.localIn = fs::is_regular_file(path, ec) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (transfer.localIn == nullptr) {
      request.result_ = WebRequestResult::ProtocolError;
      request.responseCode_ = 404;
      request.error_ = "HTTP/1.1 404 Not Found: " + transfer.localPath;
      transfer.DiscardPart();
      return;
    }
    const auto size = fs::file_size(path, ec);
    if (!ec) {
      request.expectedBytes_ = static_cast<std::int64_t>(size);
      request.responseHeaders_["content-length"] = std::to_string(size);
    }
    request.responseCode_ = 200;
    if (!ec && PastLimit(request.maxBodyBytes_, size)) {
      RefuseLocalBody(request);
      return;
    }
  }
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::size_t moved = 0;
  while (moved < kLocalSlice) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), transfer.localIn);
    if (n == 0) {
      const bool failed = std::ferror(transfer.localIn) != 0;
      std::fclose(transfer.localIn);
      transfer.localIn = nullptr;
      transfer.local = false;
      request.result_ = failed ? WebRequestResult::DataProcessingError : WebRequestResult::Success;
      if (failed) request.error_ = "cannot read " + transfer.localPath;
      Finish(request);
      return;
    }
    moved += n;
    request.downloadedBytes_ += n;
    if (PastLimit(request.maxBodyBytes_, request.downloadedBytes_)) {  // the file grew meanwhile
      RefuseLocalBody(request);
      return;
    }
    if (request.target_ == WebRequest::Target::File) {
      if (std::fwrite(buffer.data(), 1, n, transfer.file) != n) {
        std::fclose(transfer.localIn);
        transfer.localIn = nullptr;
        transfer.local = false;
        request.result_ = WebRequestResult::DataProcessingError;
        request.error_ = "cannot write " + transfer.partPath;
        transfer.DiscardPart();
        return;
      }
    } else {
      request.body_.insert(request.body_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
}

void WebRequestPump::WaitForNetwork(int timeoutMs) {
  bool anyCurl = false;
  for (const auto& request : active_) {
    if (request->isDone() || (request->transfer_ && request->transfer_->local)) return;
    anyCurl = true;
  }
  if (!anyCurl) return;
  curl_multi_poll(multi_, nullptr, 0, timeoutMs, nullptr);
}

void WebRequestPump::AbortAll() {
  auto all = std::move(active_);
  active_.clear();
  for (auto& request : all) {
    Detach(*request);
    request->transfer_.reset();
    if (!request->isDone()) {
      request->result_ = WebRequestResult::Aborted;
      request->error_ = "aborted";
    }
    request->waiters_.clear();
    request->completions_.clear();
    request->completion_ = nullptr;
    request->notified_ = true;
  }
}

// ---------------------------------------------------------------------------------------------
// WebRequest

WebRequest::WebRequest(Method method, Target target, std::string url)
    : method_(method), target_(target), url_(std::move(url)) {}

WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::shared_ptr<WebRequest>(new WebRequest(Method::Get, Target::Memory, std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::GetFile(std::string url, std::string targetPath) {
  auto request = std::shared_ptr<WebRequest>(new WebRequest(Method::Get, Target::File, std::move(url)));
  request->targetPath_ = std::move(targetPath);
  return request;
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
  return std::shared_ptr<WebRequest>(new WebRequest(Method::Get, Target::Texture, std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
  auto request = std::shared_ptr<WebRequest>(new WebRequest(Method::Post, Target::Memory, std::move(url)));
  request->requestBody_ = std::move(body);
  if (!contentType.empty()) request->SetRequestHeader("Content-Type", contentType);
  return request;
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (sent_) throw std::logic_error("WebRequest::SetRequestHeader after Send: " + url_);
  // A CR or LF would let a value smuggle extra header lines into the request.
  if (name.empty() || name.find_first_of(":\r\n ") != std::string::npos ||
      value.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("WebRequest::SetRequestHeader: malformed header '" + name + "'");
  }
  requestHeaders_.emplace_back(name, value);
}

void WebRequest::SetCompletionCallback(std::function<void(WebRequest&)> callback) { completion_ = std::move(callback); }

void WebRequest::Send() {
  if (sent_) throw std::logic_error("WebRequest::Send called twice: " + url_);
  sent_ = true;
  transfer_ = std::make_unique<Transfer>();
  auto& transfer = *transfer_;

  if (target_ == Target::File) {
    // The body goes to a part file beside the target, renamed into place on success.
    std::error_code ec;
    const fs::path target(targetPath_);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    transfer.partPath = targetPath_ + ".download";
    transfer.file = std::fopen(transfer.partPath.c_str(), "wb");
    if (transfer.file == nullptr) {
      transfer.partPath.clear();
      result_ = WebRequestResult::DataProcessingError;
      error_ = "cannot write " + targetPath_;
      WebRequestPump::Instance().Add(shared_from_this());
      return;
    }
  }

  if (auto local = LocalPathOf(url_)) {
    transfer.local = true;
    transfer.localPath = *local;
    WebRequestPump::Instance().Add(shared_from_this());
    return;
  }

  CURL* easy = curl_easy_init();
  transfer.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verifyCertificates_ ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verifyCertificates_ ? 2L : 0L);
  if (!caFile_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestPump::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestPump::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (timeoutMs_ > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs_);
  if (connectTimeoutMs_ > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
  transfer.lastActivity = SteadyClock::now();
  if (method_ == Method::Post) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody_.data());
    // No "Expect: 100-continue" round trip for small bodies.
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");
  }
  for (const auto& [name, value] : requestHeaders_) {
    transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
  }
  if (transfer.headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
  WebRequestPump::Instance().Add(shared_from_this());
}

void WebRequest::Abort() {
  if (!sent_ || isDone()) return;
  WebRequestPump::Instance().Detach(*this);
  transfer_.reset();
  result_ = WebRequestResult::Aborted;
  error_ = "aborted";
}

float WebRequest::downloadProgress() const {
  if (result_ == WebRequestResult::Success) return 1.0f;
  if (expectedBytes_ <= 0) return 0.0f;
  return std::min(1.0f,
                  static_cast<float>(static_cast<double>(downloadedBytes_) / static_cast<double>(expectedBytes_)));
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string name) const {
  auto it = responseHeaders_.find(Lower(std::move(name)));
  if (it == responseHeaders_.end()) return std::nullopt;
  return it->second;
}

WebRequest::Awaiter::Awaiter(Awaiter&& other) noexcept
    : request_(std::move(other.request_)), handle_(std::exchange(other.handle_, {})) {}

WebRequest::Awaiter::~Awaiter() {
  // A coroutine destroyed while waiting must not be resumed later.
  if (handle_ && request_) std::erase(request_->waiters_, handle_);
}

void WebRequest::Awaiter::await_suspend(std::coroutine_handle<> handle) {
  handle_ = handle;
  request_->waiters_.push_back(handle);
}

WebRequest::Awaiter WebRequest::Wait() {
  if (!sent_) Send();
  return Awaiter(shared_from_this());
}

Completion<std::shared_ptr<WebRequest>> WebRequest::Completed() {
  if (!sent_) Send();
  Completion<std::shared_ptr<WebRequest>> completion;
  if (notified_) {
    completion.SetResult(shared_from_this());
  } else {
    completions_.push_back(completion);
  }
  return completion;
}

void WebRequest::PollAll() { WebRequestPump::Instance().Poll(); }
void WebRequest::WaitForNetwork(int timeoutMs) { WebRequestPump::Instance().WaitForNetwork(timeoutMs); }
std::size_t WebRequest::ActiveCount() { return WebRequestPump::Instance().ActiveCount(); }
void WebRequest::AbortAllSilently() { WebRequestPump::Instance().AbortAll(); }

}  // namespace skiff::engine
