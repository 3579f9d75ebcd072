// Task bodies of the timer service, and the tables of what runs.
//
// Every body catches TaskCanceled (a wait ended by its token) and ends quietly; any other
// exception leaves the body and, the task being fire-and-forget, reaches the engine's
// unhandled-exception log once.
#include "util/TimeTask.h"

#include <utility>

#include "engine/MainThread.h"
#include "engine/Math.h"

namespace skiff {
namespace {

using engine::CancellationToken;
using engine::TaskCanceled;

// The wait before a first call: the end of the current frame when there is no delay.
engine::detail::WaitAwaiter FirstWait(double seconds, bool realTime, CancellationToken token) {
  if (seconds <= 0 || engine::Mathf::Approximately(static_cast<float>(seconds), 0.0f))
    return engine::EndOfFrame(std::move(token));
  return realTime ? engine::WaitRealSeconds(seconds, std::move(token)) : engine::WaitSeconds(seconds, std::move(token));
}

// The wait between two calls: at least one frame.
engine::detail::WaitAwaiter IntervalWait(double seconds, bool realTime, CancellationToken token) {
  if (seconds <= 0) return engine::NextFrame(std::move(token));
  return realTime ? engine::WaitRealSeconds(seconds, std::move(token)) : engine::WaitSeconds(seconds, std::move(token));
}

// Starts on the main thread: now when already there, else at the next frame start.
void OnMainThread(std::function<void()> start) {
  if (engine::MainThread::IsMainThread()) start();
  else engine::MainThread::Post(std::move(start));
}

}  // namespace

// --- keyed tasks ---

void TimeTask::StartCountDown(const std::string& keyName, int countDown, Callback<int> updateCallBack,
                              Action endCallBack, float notifyInterval, bool realTime, float delayTime) {
  if (!updateCallBack) return;
  OnMainThread([=] {
    if (tokenSourceDic.count(keyName) != 0) return;
    auto source = std::make_shared<engine::CancellationTokenSource>();
    // Recorded before the body starts, so that anything the body does finds its key.
    tokenSourceDic.emplace(keyName, source);
    CountDownBody(keyName, countDown, updateCallBack, endCallBack, notifyInterval, realTime, delayTime, source)
        .Forget();
  });
}

void TimeTask::InvokeRepeating(const std::string& keyName, Action repeatAction, float repeatTime, bool realTime,
                               float delayTime) {
  if (!repeatAction) return;
  OnMainThread([=] {
    if (tokenSourceDic.count(keyName) != 0) return;
    auto source = std::make_shared<engine::CancellationTokenSource>();
    tokenSourceDic.emplace(keyName, source);
    RepeatingBody(repeatAction, repeatTime, realTime, delayTime, source).Forget();
  });
}

void TimeTask::StopTask(const std::string& keyName) {
  if (!engine::MainThread::IsMainThread()) {
    engine::MainThread::Post([keyName] { StopTask(keyName); });
    return;
  }
  auto it = tokenSourceDic.find(keyName);
  if (it == tokenSourceDic.end()) return;
  it->second->Cancel();
  tokenSourceDic.erase(it);
}

// A finished count-down frees its key, unless the key was stopped and taken again meanwhile.
void TimeTask::ForgetKey(const std::string& keyName, const TokenSource& source) {
  auto it = tokenSourceDic.find(keyName);
  if (it != tokenSourceDic.end() && it->second == source) tokenSourceDic.erase(it);
}

engine::Task<void> TimeTask::CountDownBody(std::string keyName, int countDown, Callback<int> updateCallBack,
                                           Action endCallBack, float notifyInterval, bool realTime, float delayTime,
                                           TokenSource source) {
  try {
    co_await FirstWait(delayTime, realTime, source->Token());
    if (source->IsCancellationRequested()) co_return;
    int n = countDown;
    while (true) {
      if (source->IsCancellationRequested()) co_return;
      n -= 1;
      updateCallBack(n);
      if (n < 1) break;
      co_await IntervalWait(notifyInterval, realTime, source->Token());
    }
    if (source->IsCancellationRequested()) co_return;
    endCallBack();
    ForgetKey(keyName, source);
  } catch (const TaskCanceled&) {
  }
}

engine::Task<void> TimeTask::RepeatingBody(Action repeatAction, float repeatTime, bool realTime, float delayTime,
                                           TokenSource source) {
  try {
    co_await FirstWait(delayTime, realTime, source->Token());
    while (!source->IsCancellationRequested()) {
      repeatAction();
      co_await IntervalWait(repeatTime, realTime, source->Token());
    }
  } catch (const TaskCanceled&) {
  }
}

// --- one-shot tasks ---

namespace {
template <class StartBody>
TimeTask::TokenSource StartOneShot(std::unordered_set<TimeTask::TokenSource>& list, StartBody startBody) {
  auto source = std::make_shared<engine::CancellationTokenSource>();
  OnMainThread([&list, source, startBody] {
    // Stopped before it began (a start handed over from another thread).
    if (source->IsCancellationRequested()) return;
    list.insert(source);
    startBody(source);
  });
  return source;
}
}  // namespace

TimeTask::TokenSource TimeTask::DelayInvoke(float delayTime, Action callBack, bool realTime) {
  if (!callBack) return nullptr;
  return StartOneShot(tokenSourceList,
                      [=](const TokenSource& source) { DelayBody(delayTime, callBack, realTime, source).Forget(); });
}

TimeTask::TokenSource TimeTask::DelayFrameInvoke(int frame, Action callBack) {
  if (!callBack) return nullptr;
  return StartOneShot(tokenSourceList,
                      [=](const TokenSource& source) { FrameDelayBody(frame, callBack, source).Forget(); });
}

TimeTask::TokenSource TimeTask::WaitInvoke(std::function<bool()> wait, Action callBack) {
  if (!callBack || !wait) return nullptr;
  return StartOneShot(tokenSourceList, [=](const TokenSource& source) { WaitBody(wait, callBack, source).Forget(); });
}

void TimeTask::StopInvoke(const TokenSource& token) {
  if (token == nullptr) return;
  if (!engine::MainThread::IsMainThread()) {
    engine::MainThread::Post([token] { StopInvoke(token); });
    return;
  }
  // A handle whose start is still on its way from another thread is cancelled as well, so
  // that it never begins.
  token->Cancel();
  tokenSourceList.erase(token);
}

// Taken off the list before the call: a callback that throws leaves nothing behind.
void TimeTask::ForgetInvoke(const TokenSource& source) { tokenSourceList.erase(source); }

engine::Task<void> TimeTask::DelayBody(float delayTime, Action callBack, bool realTime, TokenSource source) {
  try {
    co_await FirstWait(delayTime, realTime, source->Token());
    if (source->IsCancellationRequested()) co_return;
    ForgetInvoke(source);
    callBack();
  } catch (const TaskCanceled&) {
  }
}

engine::Task<void> TimeTask::FrameDelayBody(int frame, Action callBack, TokenSource source) {
  try {
    const int frames = frame < 1 ? 1 : frame;
    for (int i = 0; i < frames; ++i) co_await engine::EndOfFrame(source->Token());
    if (source->IsCancellationRequested()) co_return;
    ForgetInvoke(source);
    callBack();
  } catch (const TaskCanceled&) {
  }
}

engine::Task<void> TimeTask::WaitBody(std::function<bool()> wait, Action callBack, TokenSource source) {
  try {
    // Already true: the end of this frame, like every call that needs no wait.
    if (wait()) co_await engine::EndOfFrame(source->Token());
    else co_await engine::WaitUntil(wait, source->Token());
    if (source->IsCancellationRequested()) co_return;
    ForgetInvoke(source);
    callBack();
  } catch (const TaskCanceled&) {
  }
}

void TimeTask::StopAllTask() {
  if (!engine::MainThread::IsMainThread()) {
    engine::MainThread::Post([] { StopAllTask(); });
    return;
  }
  for (auto& [key, source] : tokenSourceDic) source->Cancel();
  tokenSourceDic.clear();
  for (const auto& source : tokenSourceList) source->Cancel();
  tokenSourceList.clear();
}

}  // namespace skiff
