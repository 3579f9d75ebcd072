// Task bodies of the timer service, and the tables of what runs.
//
// Every body catches TaskCanceled (a wait ended by its token) and ends quietly; any other
// exception leaves the body and, the task being fire-and-forget, reaches the engine's
// unhandled-exception log once.
#include "util/TimeTask.h"

#include <utility>

#include "engine/Log.h"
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

// --- delayed calls ---
//
// The most common timer, so it skips the coroutine: a record holding the engine's wait node,
// the handle and the callback, queued on the engine's frame waits like any task's wait (so
// timers due in the same frame still fire in the order they were started, whatever their
// kind). Fired records go back to a free list instead of the heap.

namespace {

struct DelayedCall : engine::detail::WaitNode {
  TimeTask::TokenSource source;
  Action callBack;
  DelayedCall* prev = nullptr;  // on the list of queued calls while queued, else the free list
  DelayedCall* next = nullptr;
};

DelayedCall* queuedCalls = nullptr;
DelayedCall* freeCalls = nullptr;

void Unlink(DelayedCall* call) {
  if (call->prev) call->prev->next = call->next;
  else queuedCalls = call->next;
  if (call->next) call->next->prev = call->prev;
}

// Back to the free list, emptied: the handle and callback go now, not when reused.
void Recycle(DelayedCall* call) {
  Unlink(call);
  call->source.reset();
  call->callBack = nullptr;
  call->token = {};
  call->next = freeCalls;
  call->prev = nullptr;
  freeCalls = call;
}

void FireDelayed(engine::detail::WaitNode& node) {
  auto* call = static_cast<DelayedCall*>(&node);
  const bool run = !node.canceled && !call->source->IsCancellationRequested();
  Action callBack = std::move(call->callBack);
  // Taken off the list before the call: a callback that throws leaves nothing behind.
  Recycle(call);
  if (!run) return;
  try {
    callBack();
  } catch (const TaskCanceled&) {
  } catch (...) {
    engine::Log::UnhandledException(std::current_exception());
  }
}

}  // namespace

void TimeTask::StartDelayed(float delayTime, Action callBack, bool realTime, TokenSource source) {
  DelayedCall* call = freeCalls;
  if (call) freeCalls = call->next;
  else call = new DelayedCall;
  call->onDue = FireDelayed;
  call->canceled = false;
  call->token = source->Token();
  call->source = std::move(source);
  call->callBack = std::move(callBack);
  call->prev = nullptr;
  call->next = queuedCalls;
  if (queuedCalls) queuedCalls->prev = call;
  queuedCalls = call;
  using engine::detail::WaitKind;
  // As FirstWait: no delay is the end of the current frame.
  if (delayTime <= 0 || engine::Mathf::Approximately(delayTime, 0.0f))
    engine::detail::EnqueueCallback(*call, WaitKind::EndOfFrame, 0);
  else engine::detail::EnqueueCallback(*call, realTime ? WaitKind::RealSeconds : WaitKind::GameSeconds, delayTime);
}

TimeTask::TokenSource TimeTask::DelayInvoke(float delayTime, Action callBack, bool realTime) {
  if (!callBack) return nullptr;
  auto source = std::make_shared<engine::CancellationTokenSource>();
  if (engine::MainThread::IsMainThread()) {
    StartDelayed(delayTime, std::move(callBack), realTime, source);
  } else {
    engine::MainThread::Post([=] {
      // Stopped before it began.
      if (!source->IsCancellationRequested()) StartDelayed(delayTime, callBack, realTime, source);
    });
  }
  return source;
}

int TimeTask::PendingInvokeCount() {
  int count = static_cast<int>(tokenSourceList.size());
  // A stopped call stays queued until the engine's next check: it no longer counts.
  for (DelayedCall* call = queuedCalls; call; call = call->next)
    if (!call->source->IsCancellationRequested()) ++count;
  return count;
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
  for (DelayedCall* call = queuedCalls; call; call = call->next) call->source->Cancel();
}

}  // namespace skiff
