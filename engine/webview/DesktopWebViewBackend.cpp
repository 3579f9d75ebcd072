/*
 * Loads a page as a plain web request instead of rendering it, and reports progress to a sink.
 * Load() drops any earlier request, announces the start, then sends; the completion callback turns
 * the result into an error or a finished page. The body is only scanned as text, for its title and
 * for the first link that carries a message. One request is held at a time, in request_.
 */
#include "engine/webview/DesktopWebViewBackend.h"

#include <cctype>

#include "engine/web/WebRequest.h"

namespace skiff::engine {

namespace {

constexpr int kErrorUnknown = -1;
constexpr int kErrorHostLookup = -2;
constexpr int kErrorTimeout = -8;
constexpr int kErrorUnsupportedScheme = -10;
constexpr int kErrorFileNotFound = -14;

bool IsFileAddress(const std::string& url) { return url.rfind("file://", 0) == 0; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Entities a link's address may carry in HTML.
std::string Unescape(std::string text) {
  // Stepping past the new "&" keeps decoding to one level: "&amp;amp;" becomes "&amp;", not "&".
  for (std::size_t at = 0; (at = text.find("&amp;", at)) != std::string::npos; ++at) text.replace(at, 5, "&");
  return text;
}

}  // namespace

DesktopWebViewBackend::~DesktopWebViewBackend() { Stop(); }

void DesktopWebViewBackend::Stop() {
  if (!request_) return;
  auto request = std::move(request_);
  // The callback is cleared before the abort, so an abandoned load can't report to its sink.
  request->SetCompletionCallback({});
  if (!request->isDone()) request->Abort();
}

void DesktopWebViewBackend::CleanCache() { title_.clear(); }

// The sink is captured by reference, so it must outlive the request or Stop() must run first.
void DesktopWebViewBackend::Load(const std::string& url, const WebViewSettings& settings, WebViewSink& sink) {
  Stop();
  title_.clear();
  sink.PageStarted(url);
  if (IsFileAddress(url) && !settings.allowFileAccessFromFileURLs) {
    sink.PageError(kErrorUnsupportedScheme, "file access is off for " + url);
    return;
  }
  request_ = WebRequest::Get(url);
  request_->SetConnectTimeoutMs(connectTimeoutMs);
  request_->SetReadTimeoutMs(readTimeoutMs);
  request_->SetCompletionCallback([this, url, &sink](WebRequest& done) {
    // Empties request_ before the sink is called, so a Load() made from the sink finds nothing to
    // stop, while the finished request lives until this callback returns.
    auto keep = std::move(request_);
    if (done.result() == WebRequestResult::Aborted) return;
    const long status = done.responseCode();
    if (IsFileAddress(url) && status == 404) {
      sink.PageError(kErrorFileNotFound, done.error());
      return;
    }
    // Status 0 means no response came. An HTTP error such as 500 still counts as a finished page
    // and passes its status on.
    if (status == 0) {
      int code = kErrorUnknown;
      if (done.transportFailure() == TransportFailure::HostUnreachable) code = kErrorHostLookup;
      else if (done.transportFailure() == TransportFailure::TimedOut) code = kErrorTimeout;
      sink.PageError(code, done.error());
      return;
    }
    const std::string body = done.text();
    title_ = TitleOf(body);
    sink.PageFinished(static_cast<int>(status), url);
    if (std::string message = FirstMessageLink(body); !message.empty()) sink.MessageReceived(message);
  });
  request_->Send();
}

std::string DesktopWebViewBackend::FirstMessageLink(const std::string& html) {
  // Matching uses the lower-cased copy; offsets agree with html, from which the link is cut with
  // its case intact.
  const std::string lower = Lower(html);
  for (std::size_t at = lower.find("href"); at != std::string::npos; at = lower.find("href", at + 4)) {
    std::size_t value = at + 4;
    while (value < lower.size() && std::isspace(static_cast<unsigned char>(lower[value]))) ++value;
    // Skips longer names such as "hreflang".
    if (value >= lower.size() || lower[value] != '=') continue;
    ++value;
    while (value < lower.size() && std::isspace(static_cast<unsigned char>(lower[value]))) ++value;
    if (value >= lower.size()) break;
    const char quote = lower[value];
    std::size_t end;
    if (quote == '"' || quote == '\'') {
      ++value;
      end = lower.find(quote, value);
    } else {
      end = lower.find_first_of(" \t\r\n>", value);
    }
    // An unclosed value runs to the end of the text.
    if (end == std::string::npos) end = lower.size();
    if (lower.compare(value, std::string_view(kMessageScheme).size(), kMessageScheme) == 0)
      return Unescape(html.substr(value, end - value));
  }
  return {};
}

std::string DesktopWebViewBackend::TitleOf(const std::string& html) {
  const std::string lower = Lower(html);
  std::size_t open = lower.find("<title");
  if (open == std::string::npos) return {};
  open = lower.find('>', open);
  if (open == std::string::npos) return {};
  const std::size_t close = lower.find("</title", open);
  if (close == std::string::npos) return {};
  // For "<title>Hi</title>", open is 6 and close is 9, giving two characters from 7.
  return html.substr(open + 1, close - open - 1);
}

}  // namespace skiff::engine
