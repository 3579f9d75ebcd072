/*
 * Runs web requests as coroutines and hands their outcome to callbacks. Text and byte downloads
 * share GetInMemory, which judges the finished request with IsOk and converts the body with the
 * lambda it was given; the texture download makes the same check itself, without the frame's
 * delay. File downloads poll their request once per frame to report progress, and posts loop until
 * one succeeds.
 */
#include "hotupdate/WebRequestMgr.h"

#include <algorithm>

#include "engine/web/WebRequest.h"

namespace skiff {

using engine::WebRequest;

namespace {

bool IsOk(const WebRequest& request) {
    return request.result() == engine::WebRequestResult::Success && request.responseCode() == 200;
}

// GET into memory one frame later; status 200 hands extract(request) to the result callback.
template <class T, class Extract>
engine::Task<> GetInMemory(std::string url, Callback<T> actionResult, Callback<> actionFail, Extract extract) {
    co_await engine::NextFrame();
    auto request = co_await WebRequest::Get(std::move(url))->Completed();
    if (IsOk(*request)) {
        if (actionResult) actionResult(extract(*request));
    } else if (actionFail) {
        actionFail();
    }
}

}  // namespace

// Doubles from the first pause and caps the result: repetitions 1 to 5 give 1, 2, 4, 8 and 16 s,
// the sixth reaches 32 and is cut to 30. The loop stops at the cap, so a large repetition does not
// run long or overflow.
double WebRequestMgr::RetryPause(int repetition) {
    double pause = kFirstRetryPauseSeconds;
    for (int i = 1; i < repetition && pause < kLongestRetryPauseSeconds; ++i) pause *= 2;
    return std::min(pause, kLongestRetryPauseSeconds);
}

engine::Task<> WebRequestMgr::GetFile(std::string source, std::string target, Callback<float> notify,
                                      Callback<> endCall) {
    co_await engine::NextFrame();
    auto request = WebRequest::GetFile(std::move(source), std::move(target));
    request->Send();
    // Progress goes out only while the request is unfinished, so notify may never see a final 1.0;
    // endCall marks the end.
    while (!request->isDone()) {
        if (notify) notify(request->downloadProgress());
        co_await engine::NextFrame();
    }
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
    auto request = co_await WebRequest::GetTexture(std::move(url))->Completed();
    if (IsOk(*request)) {
        if (callback) callback(request->texture());
    } else if (actionFail) {
        actionFail();
    }
}

engine::Task<> WebRequestMgr::PostJson(std::string url, std::string data, Callback<std::string> actionResult) {
    for (int repetition = 1;; ++repetition) {
        // url and data are not moved from, because the next try sends them again.
        auto request = co_await WebRequest::Post(url, data, "application/json;charset=utf-8")->Completed();
        if (IsOk(*request)) {
            if (actionResult) actionResult(request->text());
            co_return;
        }
        co_await engine::WaitRealSeconds(RetryPause(repetition));
    }
}

}  // namespace skiff
