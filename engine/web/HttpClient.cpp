// The blocking client runs one curl easy handle inside a private multi handle, so the calling
// thread waits in curl_multi_poll with a short ceiling and checks the two time-outs and the
// abort flag between waits; Abort() wakes the poll at once. Headers are parsed as they come
// (a redirect starts a new set), and the body is cut into blocks of at most blockSize bytes
// before it reaches the sink.
#include "engine/web/HttpClient.h"

#include <curl/curl.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string_view>

namespace skiff::engine {

const char* ToString(HttpOutcome outcome) {
  switch (outcome) {
    case HttpOutcome::Ok:
      return "Ok";
    case HttpOutcome::HttpError:
      return "HttpError";
    case HttpOutcome::ConnectionError:
      return "ConnectionError";
    case HttpOutcome::Timeout:
      return "Timeout";
    case HttpOutcome::Aborted:
      return "Aborted";
    case HttpOutcome::SinkError:
      return "SinkError";
  }
  return "?";
}

namespace {

using Clock = std::chrono::steady_clock;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::int64_t ParseInt(std::string_view s) {
  s = TrimView(s);
  if (s.empty()) return -1;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > (std::int64_t{1} << 53)) return -1;
  }
  return value;
}

// State shared with curl's callbacks for one run.
struct Exchange {
  const HttpClient::BodySink* sink = nullptr;
  const HttpClient::HeadSink* onHead = nullptr;
  bool headReported = false;
  std::size_t blockSize = 1024;
  bool headersOnly = false;
  std::int64_t rangeStart = 0;

  long status = 0;
  bool headersDone = false;
  bool stoppedAfterHeaders = false;
  bool sinkRefused = false;
  bool rangeMismatch = false;
  std::int64_t contentLength = -1;
  std::int64_t rangeFirst = -1;
  std::int64_t rangeTotal = -1;
  bool hasLocation = false;
  std::uint64_t bodyBytes = 0;
  Clock::time_point lastActivity = Clock::now();
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  const std::string_view line = TrimView(std::string_view(data, n));
  x.lastActivity = Clock::now();
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new response (after a redirect or a 100 Continue): forget the previous headers.
    const auto space = line.find(' ');
    x.status = space == std::string_view::npos ? 0 : static_cast<long>(ParseInt(line.substr(space + 1, 3)));
    x.contentLength = -1;
    x.rangeFirst = -1;
    x.rangeTotal = -1;
    x.hasLocation = false;
    x.headersDone = false;
  } else if (line.empty()) {
    const bool interim = x.status >= 100 && x.status < 200;
    const bool redirect = x.status >= 300 && x.status < 400 && x.hasLocation;
    if (!interim && !redirect) {
      x.headersDone = true;
      if (x.headersOnly) {
        x.stoppedAfterHeaders = true;
        return 0;  // ends the transfer with a write error that Run reads as done
      }
    }
  } else if (StartsWithNoCase(line, "content-length:")) {
    x.contentLength = ParseInt(line.substr(15));
  } else if (StartsWithNoCase(line, "location:")) {
    x.hasLocation = true;
  } else if (StartsWithNoCase(line, "content-range:")) {
    // "bytes first-last/total"
    std::string_view value = TrimView(line.substr(14));
    if (StartsWithNoCase(value, "bytes ")) value.remove_prefix(6);
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash != std::string_view::npos) x.rangeFirst = ParseInt(value.substr(0, dash));
    if (slash != std::string_view::npos) x.rangeTotal = ParseInt(value.substr(slash + 1));
  }
  return n;
}

void FillLengths(HttpResponse& response, const Exchange& x) {
  response.contentLength = x.contentLength;
  if (x.status == 206) {
    response.totalLength = x.rangeTotal;
  } else {
    response.totalLength = x.contentLength;
    response.rangeIgnored = x.rangeStart > 0 && x.status >= 200 && x.status < 300;
  }
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  x.lastActivity = Clock::now();
  // Error pages and redirect bodies are not the resource: never hand them on.
  if (x.status < 200 || x.status >= 300) return n;
  if (x.status == 206 && x.rangeFirst != x.rangeStart) {
    x.rangeMismatch = true;  // a part we did not ask for would corrupt the file
    return 0;
  }
  if (!x.headReported) {
    x.headReported = true;
    if (x.onHead != nullptr && *x.onHead) {
      HttpResponse head;
      head.outcome = HttpOutcome::Ok;
      head.status = x.status;
      head.rangeStart = x.rangeStart;
      FillLengths(head, x);
      if (!(*x.onHead)(head)) {
        x.sinkRefused = true;
        return 0;
      }
    }
  }
  if (x.sink == nullptr || !*x.sink) {
    x.bodyBytes += n;
    return n;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < n;) {
    const std::size_t block = std::min(x.blockSize, n - done);
    if (!(*x.sink)(std::span<const std::uint8_t>(bytes + done, block))) {
      x.sinkRefused = true;
      return 0;
    }
    done += block;
    x.bodyBytes += block;
  }
  return n;
}

}  // namespace

HttpClient::HttpClient() { InitCurlOnce(); }

HttpResponse HttpClient::Get(const std::string& url, std::int64_t rangeStart, const BodySink& sink,
                             const HeadSink& onHead) {
  return Run(url, rangeStart, &sink, &onHead, false);
}

HttpResponse HttpClient::GetHeaders(const std::string& url) { return Run(url, 0, nullptr, nullptr, true); }

void HttpClient::Abort() {
  aborted_.store(true);
  std::lock_guard lock(wakeMutex_);
  if (activeMulti_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(activeMulti_));
}

HttpResponse HttpClient::Run(const std::string& url, std::int64_t rangeStart, const BodySink* sink,
                             const HeadSink* onHead, bool headersOnly) {
  HttpResponse response;
  response.rangeStart = rangeStart;
  if (aborted_.load()) {
    response.outcome = HttpOutcome::Aborted;
    response.error = "aborted";
    return response;
  }

  Exchange x;
  x.sink = sink;
  x.onHead = onHead;
  x.blockSize = blockSize_;
  x.headersOnly = headersOnly;
  x.rangeStart = rangeStart;

  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, responseTimeoutMs_);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verifyCertificates_ ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verifyCertificates_ ? 2L : 0L);
  if (!caFile_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
  const std::string range = std::to_string(rangeStart) + "-";
  if (rangeStart > 0) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  curl_multi_add_handle(multi, easy);
  {
    std::lock_guard lock(wakeMutex_);
    activeMulti_ = multi;
  }

  const auto start = Clock::now();
  x.lastActivity = start;
  bool timedOut = false;
  bool abortedNow = false;
  CURLcode code = CURLE_OK;
  while (true) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    bool finished = false;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        code = message->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (aborted_.load()) {
      abortedNow = true;
      break;
    }
    const auto now = Clock::now();
    if (!x.headersDone && now - start > std::chrono::milliseconds(responseTimeoutMs_)) {
      timedOut = true;
      response.error = "no response within " + std::to_string(responseTimeoutMs_) + " ms";
      break;
    }
    if (x.headersDone && now - x.lastActivity > std::chrono::milliseconds(readTimeoutMs_)) {
      timedOut = true;
      response.error = "no data for " + std::to_string(readTimeoutMs_) + " ms";
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
  }
  {
    std::lock_guard lock(wakeMutex_);
    activeMulti_ = nullptr;
  }

  response.status = x.status;
  response.bodyBytes = x.bodyBytes;
  FillLengths(response, x);

  if (abortedNow) {
    response.outcome = HttpOutcome::Aborted;
    response.error = "aborted";
  } else if (timedOut) {
    response.outcome = HttpOutcome::Timeout;
  } else if (x.stoppedAfterHeaders) {
    response.outcome = x.status >= 200 && x.status < 300 ? HttpOutcome::Ok : HttpOutcome::HttpError;
    if (!response.ok()) response.error = "HTTP status " + std::to_string(x.status);
  } else if (x.sinkRefused) {
    response.outcome = HttpOutcome::SinkError;
    response.error = "the body could not be stored";
  } else if (x.rangeMismatch) {
    response.outcome = HttpOutcome::ConnectionError;
    response.error =
        "the server sent a part from " + std::to_string(x.rangeFirst) + " instead of " + std::to_string(rangeStart);
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    response.outcome = HttpOutcome::Timeout;
    response.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  } else if (code != CURLE_OK) {
    response.outcome = HttpOutcome::ConnectionError;
    response.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  } else if (x.status < 200 || x.status >= 300) {
    response.outcome = HttpOutcome::HttpError;
    response.error = "HTTP status " + std::to_string(x.status);
  } else {
    response.outcome = HttpOutcome::Ok;
  }

  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  return response;
}

}  // namespace skiff::engine
