// The engine side of the awaitables: the frame-wait lists checked once per frame, the list of
// live task frames that Engine::Reset ends, and the bridges to the main thread and the pool.
#include "engine/Task.h"

#include <algorithm>
#include <mutex>

#include "engine/EngineState.h"
#include "engine/MainThread.h"
#include "engine/TaskPool.h"
#include "engine/Time.h"

namespace skiff::engine {
namespace {

constexpr double kTimeSlack = 1e-9;  // summed frame deltas land a hair short of round numbers

// Guards the list head and the prev, next and abandoned fields as AbandonAllTasks walks the list.
// It is not recursive, so no task frame may be destroyed while it is held.
std::mutex promisesMutex;
detail::PromiseBase* promisesHead = nullptr;

bool IsDue(detail::WaitNode& node, const EngineState& s) {
  switch (node.kind) {
    case detail::WaitKind::Frames:
      return s.frameCount >= static_cast<int>(node.due);
    case detail::WaitKind::GameSeconds:
      return s.time + kTimeSlack >= node.due;
    case detail::WaitKind::RealSeconds:
      return Time::realtimeSinceStartup() + kTimeSlack >= node.due;
    case detail::WaitKind::Until:
      try {
        return node.condition();
      } catch (...) {
        // The exception is parked in the node and the wait counts as due, so await_resume rethrows
        // it inside the waiting coroutine instead of here in the frame loop.
        node.conditionError = std::current_exception();
        return true;
      }
    case detail::WaitKind::EndOfFrame:
      return true;
  }
  return true;
}

void ResumeNode(detail::WaitNode& node) {
  // Must be cleared before resuming: the coroutine may destroy its awaiter, whose destructor calls
  // Dequeue while this is set. The node may be gone once the handler or coroutine has run, so
  // nothing reads it afterwards.
  node.queued = false;
  if (node.token.IsCancellationRequested()) node.canceled = true;
  if (node.onDue) node.onDue(node);
  else node.handle.resume();
}

}  // namespace

void RunFrameWaits() {
  auto& s = State();
  auto& waits = s.frameWaits;
  // Resumed coroutines may queue new waits, which land past this count and are left for a later
  // call. Access is by index because such a push_back can reallocate the vector.
  const std::size_t count = waits.size();
  for (std::size_t i = 0; i < count; ++i) {
    detail::WaitNode* node = waits[i];
    // NextFrame called in frame 10 has registeredFrame 10 and due 11: it is skipped here in frame
    // 10 and resumes in frame 11. A cancelled wait is held back by the same test.
    if (!node || node->registeredFrame >= s.frameCount) continue;  // waits from this frame: next one
    if (!node->token.IsCancellationRequested() && !IsDue(*node, s)) continue;
    waits[i] = nullptr;
    ResumeNode(*node);
  }
  std::erase(waits, nullptr);
}

void RunEndOfFrameWaits() {
  auto& waits = State().endOfFrameWaits;
  // There is no registeredFrame test here, so a wait queued earlier in the same frame ends in that
  // frame. One queued by a coroutine resumed below falls past the count and stays for the next
  // call.
  const std::size_t count = waits.size();
  for (std::size_t i = 0; i < count; ++i) {
    detail::WaitNode* node = waits[i];
    if (!node) continue;
    waits[i] = nullptr;
    ResumeNode(*node);
  }
  std::erase(waits, nullptr);
}

void ClearWaits() {
  auto& s = State();
  // Callback nodes are gathered first and told after both lists are empty, because onDue may free
  // its node or queue another wait, which would upset the iteration.
  std::vector<detail::WaitNode*> callbacks;
  for (auto* list : {&s.frameWaits, &s.endOfFrameWaits}) {
    for (detail::WaitNode* node : *list) {
      if (!node) continue;
      // Lets the awaiter's destructor skip Dequeue when its task frame is destroyed later.
      node->queued = false;
      if (node->onDue) callbacks.push_back(node);
    }
    list->clear();
  }
  // Their coroutines end with the task frames; a wait without one is told here, so its owner frees it.
  for (detail::WaitNode* node : callbacks) {
    node->canceled = true;
    node->onDue(*node);
  }
}

namespace detail {

void Enqueue(WaitNode& node) {
  auto& s = State();
  node.queued = true;
  (node.kind == WaitKind::EndOfFrame ? s.endOfFrameWaits : s.frameWaits).push_back(&node);
}

void Dequeue(WaitNode& node) {
  auto& s = State();
  for (auto* list : {&s.frameWaits, &s.endOfFrameWaits})
    std::replace(list->begin(), list->end(), &node, static_cast<WaitNode*>(nullptr));
  node.queued = false;
}

// Due `amount` frames or seconds (by the node's kind) after now.
static void EnqueueFromNow(WaitNode& node, double amount) {
  node.registeredFrame = CurrentFrame();
  switch (node.kind) {
    case WaitKind::Frames:
      // With amount 3 in frame 10, due is 13.
      node.due = CurrentFrame() + amount;
      break;
    case WaitKind::GameSeconds:
      node.due = CurrentGameTime() + amount;
      break;
    case WaitKind::RealSeconds:
      node.due = CurrentRealTime() + amount;
      break;
    case WaitKind::Until:
    case WaitKind::EndOfFrame:
      break;
  }
  Enqueue(node);
}

void EnqueueCallback(WaitNode& node, WaitKind kind, double amount) {
  node.kind = kind;
  EnqueueFromNow(node, amount);
}

int CurrentFrame() { return State().frameCount; }
double CurrentGameTime() { return State().time; }
double CurrentRealTime() { return Time::realtimeSinceStartup(); }
unsigned Generation() { return State().generation; }
void PostToMainThread(std::function<void()> work) { MainThread::Post(std::move(work)); }
bool OnMainThread() { return MainThread::IsMainThread(); }
void RunOnPoolThread(std::function<void()> job) { TaskPool::Run(std::move(job)); }

PromiseBase::PromiseBase() {
  std::lock_guard lock(promisesMutex);
  next = promisesHead;
  if (promisesHead) promisesHead->prev = this;
  promisesHead = this;
}

// Also runs inside every handle.destroy(), which is why callers must not hold promisesMutex at
// that point.
PromiseBase::~PromiseBase() {
  std::lock_guard lock(promisesMutex);
  if (prev) prev->next = next;
  else promisesHead = next;
  if (next) next->prev = prev;
}

void AbandonAllTasks() {
  std::vector<std::coroutine_handle<>> detachedFrames;
  {
    std::lock_guard lock(promisesMutex);
    for (PromiseBase* p = promisesHead; p; p = p->next) {
      // Marking comes before any destruction, so when a destroyed frame releases a Task it owns,
      // Task::Release destroys that unfinished frame too instead of detaching it.
      p->abandoned = true;
      // A detached frame that is already done is left out, as FinalAwaiter handles its
      // destruction.
      if (p->detached && !p->self.done()) detachedFrames.push_back(p->self);
    }
  }
  // Nobody owns these; destroying one ends the tasks it owns (they are abandoned too).
  for (auto h : detachedFrames) h.destroy();
}

// Returning true skips suspension and goes straight to await_resume. Cancellation is tested first,
// so WaitFrames(0) with a cancelled token throws TaskCanceled rather than continuing.
bool WaitAwaiter::await_ready() {
  if (node_.token.IsCancellationRequested()) {
    node_.canceled = true;
    return true;
  }
  switch (node_.kind) {
    case WaitKind::Frames:
    case WaitKind::GameSeconds:
    case WaitKind::RealSeconds:
      return amount_ <= 0;
    case WaitKind::Until:
      try {
        return node_.condition();
      } catch (...) {
        node_.conditionError = std::current_exception();
        return true;
      }
    case WaitKind::EndOfFrame:
      return false;
  }
  return false;
}

void WaitAwaiter::await_suspend(std::coroutine_handle<> h) {
  node_.handle = h;
  EnqueueFromNow(node_, amount_);
}

void WaitAwaiter::await_resume() {
  // A condition's exception takes precedence when the token was cancelled as well.
  if (node_.conditionError) std::rethrow_exception(node_.conditionError);
  if (node_.canceled) throw TaskCanceled();
}

}  // namespace detail
}  // namespace skiff::engine
