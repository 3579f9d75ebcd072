/*
 * Coroutine wrappers over the engine's web requests, with one set of limits shared by them all. A
 * request first passes through Limited, which applies the time-outs and, for bodies held in
 * memory, a size bound. Except in GetFile, Settle then awaits its completion, and IsOk decides
 * between the success and failure paths. Results go back either through callbacks or, in the Fetch
 * functions, as an Answer the awaiting caller inspects. Limits are read as a request is prepared,
 * so SetLimits affects later requests and leaves those already prepared alone.
 */
#include "hotupdate/transfer/WebRequestMgr.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/web/WebRequest.h"

namespace skiff {

using engine::WebRequest;

namespace {

WebRequestMgr::Limits& CurrentLimits() {
  static WebRequestMgr::Limits limits;
  return limits;
}

// Both tests are needed: a request can settle as Success and still carry a status other than 200.
// A 204, for instance, counts as a failure here.
bool IsOk(const WebRequest& request) {
  return request.result() == engine::WebRequestResult::Success && request.responseCode() == 200;
}

// Why a settled request is not a success, naming its address.
std::string FailureOf(const WebRequest& request) {
  // An error that already contains the address is returned as it is, so the address is not printed
  // twice.
  if (!request.error().empty() && request.error().find(request.url()) != std::string::npos) return request.error();
  if (request.result() == engine::WebRequestResult::Success) {
    return request.url() + " answered status " + std::to_string(request.responseCode());
  }
  return request.url() + ": " + (request.error().empty() ? engine::ToString(request.result()) : request.error());
}

// The time-outs, and the memory bound unless the body goes to a file.
std::shared_ptr<WebRequest> Limited(std::shared_ptr<WebRequest> request) {
  const auto& limits = CurrentLimits();
  request->SetConnectTimeoutMs(limits.connectTimeoutMs);
  request->SetReadTimeoutMs(limits.readTimeoutMs);
  // File targets are skipped so that the bound FetchFile sets beforehand is not overwritten.
  if (request->target() != WebRequest::Target::File) request->SetMaxBodyBytes(limits.maxMemoryBodyBytes);
  return request;
}

// Sends the request and waits for it; a refusal by a limit is logged, as callers without a
// failure callback would not learn of it otherwise.
engine::Task<std::shared_ptr<WebRequest>> Settle(std::shared_ptr<WebRequest> request) {
  auto settled = co_await Limited(std::move(request))->Completed();
  if (settled->bodyTooLarge()) engine::Log::Error(settled->error());
  co_return settled;
}

// GET into memory one frame later; status 200 hands extract(request) to the result callback.
template <class T, class Extract>
engine::Task<> GetInMemory(std::string url, Callback<T> actionResult, Callback<> actionFail, Extract extract) {
  co_await engine::NextFrame();
  auto request = co_await Settle(WebRequest::Get(std::move(url)));
  if (IsOk(*request)) {
    if (actionResult) actionResult(extract(*request));
  } else if (actionFail) {
    actionFail();
  }
}

WebRequestMgr::Answer AnswerOf(const WebRequest& request, bool withText) {
  WebRequestMgr::Answer answer;
  answer.ok = IsOk(request);
  answer.status = request.responseCode();
  // Error and text are exclusive: a failed answer leaves text empty even if the server sent a
  // body.
  if (!answer.ok) answer.error = FailureOf(request);
  else if (withText) answer.text = request.text();
  return answer;
}

}  // namespace

void WebRequestMgr::SetLimits(const Limits& limits) { CurrentLimits() = limits; }

const WebRequestMgr::Limits& WebRequestMgr::limits() { return CurrentLimits(); }

double WebRequestMgr::RetryPause(int repetition) {
  double pause = kFirstRetryPauseSeconds;
  // Doubles once per repetition after the first: repetition 1 gives the first pause, 2 twice that,
  // 3 four times. Stopping at the longest pause keeps a large count from looping on, and the final
  // min trims the last doubling's overshoot.
  for (int i = 1; i < repetition && pause < kLongestRetryPauseSeconds; ++i) pause *= 2;
  return std::min(pause, kLongestRetryPauseSeconds);
}

engine::Task<> WebRequestMgr::GetFile(std::string source, std::string target, Callback<float> notify,
                                      Callback<> endCall) {
  co_await engine::NextFrame();
  auto request = Limited(WebRequest::GetFile(std::move(source), std::move(target)));
  request->Send();
  // Progress is reported once per frame while the request is unfinished, so notify may never see
  // the final value.
  while (!request->isDone()) {
    if (notify) notify(request->downloadProgress());
    co_await engine::NextFrame();
  }
  // Runs however the request ended; the callback is not told whether the file arrived.
  if (endCall) endCall();
}

engine::Task<> WebRequestMgr::GetText(std::string url, Callback<std::string> actionResult, Callback<> actionFail) {
  return GetInMemory(std::move(url), std::move(actionResult), std::move(actionFail),
                     [](const WebRequest& r) { return r.text(); });
}

engine::Task<> WebRequestMgr::GetBytes(std::string url, Callback<std::vector<std::uint8_t>> actionResult,
                                       Callback<> actionFail) {
  return GetInMemory(std::move(url), std::move(actionResult), std::move(actionFail),
                     [](const WebRequest& r) { return r.data(); });
}

engine::Task<> WebRequestMgr::GetTexture(std::string url, Callback<std::shared_ptr<engine::Texture>> callback,
                                         Callback<> actionFail) {
  // Unlike the text and byte variants, this sends without first waiting a frame.
  auto request = co_await Settle(WebRequest::GetTexture(std::move(url)));
  if (IsOk(*request)) {
    if (callback) callback(request->texture());
  } else if (actionFail) {
    actionFail();
  }
}

engine::Task<> WebRequestMgr::PostJson(std::string url, std::string data, Callback<std::string> actionResult) {
  for (int repetition = 1;; ++repetition) {
    // The address and body are passed as copies, not moved, because the next repetition needs them
    // again.
    auto request = co_await Settle(WebRequest::Post(url, data, "application/json;charset=utf-8"));
    if (IsOk(*request)) {
      if (actionResult) actionResult(request->text());
      co_return;
    }
    co_await engine::WaitRealSeconds(RetryPause(repetition));
  }
}

engine::Task<WebRequestMgr::Answer> WebRequestMgr::FetchText(std::string url) {
  co_await engine::NextFrame();
  auto request = co_await Settle(WebRequest::Get(std::move(url)));
  co_return AnswerOf(*request, true);
}

engine::Task<WebRequestMgr::Answer> WebRequestMgr::FetchFile(std::string source, std::string target,
                                                             std::uint64_t maxBytes) {
  co_await engine::NextFrame();
  auto request = WebRequest::GetFile(std::move(source), std::move(target));
  request->SetMaxBodyBytes(maxBytes);
  request = co_await Settle(std::move(request));
  // No text is requested, since the body went to the target file.
  co_return AnswerOf(*request, false);
}

}  // namespace skiff
