// The timer service: count-downs and repeating calls under a caller's key, and one-shot
// delayed, frame-delayed and conditional calls that hand back a cancellation handle.
//
// Each task is an engine Task (a coroutine) whose waits the frame loop serves on the main
// thread; the body starts on the main thread and no callback ever runs anywhere else. A start
// made from another thread is handed to the main thread and begins at the next frame start
// (a handle cancelled before then keeps the body from starting). No callback runs inside the
// call that starts it: a wait of zero (or less) is the end of the current frame. A repeat
// interval of zero or less is one frame, so a zero-interval repetition cannot lock the frame.
//
// Cancellation is cooperative: a stopped task ends at its next check (its wait ends with the
// token) and never calls back again; a callback that is already running is not interrupted.
// A callback that throws ends its task; the exception is reported once on the engine's
// unhandled-exception log, and a keyed task's key stays taken until StopTask(key).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/Callback.h"
#include "engine/Task.h"

namespace skiff {

class TimeTask {
 public:
  using TokenSource = std::shared_ptr<engine::CancellationTokenSource>;

  // Calls updateCallBack(countDown - 1), ..., (0), notifyInterval apart, the first after
  // delayTime; then endCallBack (may be null) and the key is freed. Refused when
  // updateCallBack is null or the key is taken.
  static void StartCountDown(const std::string& keyName, int countDown, Callback<int> updateCallBack,
                             Action endCallBack, float notifyInterval, bool realTime, float delayTime);
  // Cancels and forgets the keyed task.
  static void StopTask(const std::string& keyName);
  // Calls repeatAction after delayTime and then every repeatTime until stopped. Refused when
  // repeatAction is null or the key is taken.
  static void InvokeRepeating(const std::string& keyName, Action repeatAction, float repeatTime, bool realTime,
                              float delayTime);

  // One call after delayTime seconds; nullptr (nothing started) for a null callback.
  static TokenSource DelayInvoke(float delayTime, Action callBack, bool realTime);
  // One call after `frame` end-of-frame points (at least one).
  static TokenSource DelayFrameInvoke(int frame, Action callBack);
  // One call once wait() answers true, tested once per frame; refused when either is null.
  static TokenSource WaitInvoke(std::function<bool()> wait, Action callBack);
  // Cancels a one-shot task that has not fired yet; other handles are ignored.
  static void StopInvoke(const TokenSource& token);

  // Cancels every task of both kinds.
  static void StopAllTask();

  // What is running (tests, the console).
  static bool IsKeyRunning(const std::string& keyName) { return tokenSourceDic.count(keyName) != 0; }
  static int PendingInvokeCount();

 private:
  static inline std::unordered_map<std::string, TokenSource> tokenSourceDic;
  // Unordered: a one-shot removes itself when it fires, in constant time. Delayed calls are
  // not here: they are plain engine waits without a coroutine, kept on their own list.
  static inline std::unordered_set<TokenSource> tokenSourceList;

  static engine::Task<void> CountDownBody(std::string keyName, int countDown, Callback<int> updateCallBack,
                                          Action endCallBack, float notifyInterval, bool realTime, float delayTime,
                                          TokenSource source);
  static engine::Task<void> RepeatingBody(Action repeatAction, float repeatTime, bool realTime, float delayTime,
                                          TokenSource source);
  static void StartDelayed(float delayTime, Action callBack, bool realTime, TokenSource source);
  static engine::Task<void> FrameDelayBody(int frame, Action callBack, TokenSource source);
  static engine::Task<void> WaitBody(std::function<bool()> wait, Action callBack, TokenSource source);

  static void ForgetKey(const std::string& keyName, const TokenSource& source);
  static void ForgetInvoke(const TokenSource& source);
};

}  // namespace skiff
