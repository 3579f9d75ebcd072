// Task<T>: the engine's C++20 coroutine, shaped like an async method. It starts eagerly (runs
// synchronously up to its first wait), can be awaited by another task, keeps its result or its
// exception (rethrown to the awaiter or by Result()), and resumes only on the main thread.
// A Task dropped before it finishes carries on by itself ("fire and forget"); if it then fails,
// its exception goes once to Log::UnhandledException and only that chain ends. Forget() says so
// explicitly.
//
// Awaitables: NextFrame, EndOfFrame, WaitFrames, WaitSeconds (game time: stops while the time
// scale is 0), WaitRealSeconds, WaitUntil (tested once per frame), Completion<T> (adapts
// callbacks) and RunOnPool (work on a pool thread). The frame waits take an optional
// CancellationToken and end with TaskCanceled when it is cancelled.
#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace skiff::engine {

struct TaskCanceled : std::runtime_error {
  TaskCanceled() : std::runtime_error("The task was canceled.") {}
};

// ---- cancellation ----------------------------------------------------------------------------

class CancellationToken {
 public:
  CancellationToken() = default;  // never cancelled
  static CancellationToken None() { return {}; }
  bool IsCancellationRequested() const { return state_ && state_->load(std::memory_order_acquire); }
  bool CanBeCanceled() const { return state_ != nullptr; }
  void ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw TaskCanceled();
  }

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<std::atomic<bool>> state) : state_(std::move(state)) {}
  std::shared_ptr<std::atomic<bool>> state_;
};

// Cancel() is thread-safe; waits notice it at their next check on the main thread.
class CancellationTokenSource {
 public:
  CancellationTokenSource() : state_(std::make_shared<std::atomic<bool>>(false)) {}
  void Cancel() { state_->store(true, std::memory_order_release); }
  bool IsCancellationRequested() const { return state_->load(std::memory_order_acquire); }
  CancellationToken Token() const { return CancellationToken(state_); }

 private:
  std::shared_ptr<std::atomic<bool>> state_;
};

// ---- scheduler hooks (implemented by the engine) ---------------------------------------------

namespace detail {

enum class WaitKind { Frames, GameSeconds, RealSeconds, Until, EndOfFrame };

// Lives inside the suspended coroutine's awaiter; the engine's wait lists point at it, and
// its destructor takes it off them if the coroutine goes away while waiting.
struct WaitNode {
  WaitKind kind = WaitKind::Frames;
  std::coroutine_handle<> handle;
  int registeredFrame = 0;
  double due = 0;  // frame number, game time or real time, by kind
  std::function<bool()> condition;
  CancellationToken token;
  bool canceled = false;
  bool queued = false;
  std::exception_ptr conditionError;  // a WaitUntil condition that threw
  // Set for a wait that has no coroutine behind it: called where the coroutine would resume.
  void (*onDue)(WaitNode& node) = nullptr;
};

void Enqueue(WaitNode& node);
// Queues a wait without a coroutine (node.onDue set) for `amount` frames or seconds by kind,
// counted from now. onDue runs on the main thread in the same order as the coroutine waits,
// with `canceled` set when the token was cancelled or the engine was reset; the node must stay
// alive until then, and onDue may free it.
void EnqueueCallback(WaitNode& node, WaitKind kind, double amount);
void Dequeue(WaitNode& node);
int CurrentFrame();
double CurrentGameTime();
double CurrentRealTime();
// Changes on Engine::Reset: work posted back for a coroutine of an earlier generation is dropped.
unsigned Generation();
void PostToMainThread(std::function<void()> work);
bool OnMainThread();
void RunOnPoolThread(std::function<void()> job);

// Every live task frame is on one list so that Engine::Reset can end them.
struct PromiseBase {
  std::coroutine_handle<> self;
  std::coroutine_handle<> continuation;
  std::exception_ptr exception;
  bool detached = false;   // no Task object owns the frame any more
  bool abandoned = false;  // Engine::Reset ended it: its owner destroys it without running on
  bool observed = false;   // the exception reached someone
  PromiseBase* prev = nullptr;
  PromiseBase* next = nullptr;

  PromiseBase();
  ~PromiseBase();
  PromiseBase(const PromiseBase&) = delete;
  PromiseBase& operator=(const PromiseBase&) = delete;

  std::suspend_never initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }
};

// Engine::Reset: marks every live frame abandoned and destroys the detached ones.
void AbandonAllTasks();

struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    PromiseBase& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.detached) {
      if (p.exception && !p.observed && !p.abandoned) Log::UnhandledException(p.exception);
      h.destroy();
    }
    return std::noop_coroutine();
  }
  void await_resume() noexcept {}
};

// The frame waits share one awaiter shape: a node the engine checks once per frame.
class WaitAwaiter {
 public:
  WaitAwaiter(WaitKind kind, double amount, std::function<bool()> condition, CancellationToken token)
      : amount_(amount) {
    node_.kind = kind;
    node_.condition = std::move(condition);
    node_.token = std::move(token);
  }
  WaitAwaiter(WaitAwaiter&& other) noexcept : amount_(other.amount_) {
    node_.kind = other.node_.kind;
    node_.condition = std::move(other.node_.condition);
    node_.token = std::move(other.node_.token);
  }
  WaitAwaiter(const WaitAwaiter&) = delete;
  WaitAwaiter& operator=(const WaitAwaiter&) = delete;
  ~WaitAwaiter() {
    if (node_.queued) Dequeue(node_);
  }

  bool await_ready();
  void await_suspend(std::coroutine_handle<> h);
  void await_resume();

 private:
  double amount_;
  WaitNode node_;
};

}  // namespace detail

// ---- Task<T> ---------------------------------------------------------------------------------

template <class T = void>
class Task;

namespace detail {

template <class T>
struct TaskPromise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object();
  FinalAwaiter final_suspend() noexcept { return {}; }
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskPromise<void> : PromiseBase {
  Task<void> get_return_object();
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Release();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Release(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool IsCompleted() const { return h_ && h_.done(); }
  bool IsFaulted() const { return IsCompleted() && h_.promise().exception; }
  bool IsCanceled() const {
    if (!IsFaulted()) return false;
    try {
      std::rethrow_exception(h_.promise().exception);
    } catch (const TaskCanceled&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  // The stored exception (null while running or after success); reading it counts as handling it.
  std::exception_ptr Exception() const {
    if (!IsCompleted()) return nullptr;
    h_.promise().observed = true;
    return h_.promise().exception;
  }
  // Throws std::logic_error while the task is still running, or rethrows its exception.
  decltype(auto) Result() const {
    if (!IsCompleted()) throw std::logic_error("Task result read before the task completed");
    auto& p = h_.promise();
    if (p.exception) {
      p.observed = true;
      std::rethrow_exception(p.exception);
    }
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*p.value);
  }
  // Lets the task run on unowned; a failure is then reported as unhandled.
  void Forget() { Release(); }

  struct Awaiter {
    Handle h;
    bool await_ready() const noexcept { return !h || h.done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { h.promise().continuation = awaiting; }
    T await_resume() {
      if (!h) throw std::logic_error("awaited an empty Task");
      auto& p = h.promise();
      p.continuation = {};
      if (p.exception) {
        p.observed = true;
        std::rethrow_exception(p.exception);
      }
      if constexpr (!std::is_void_v<T>) return std::move(*p.value);
    }
  };
  Awaiter operator co_await() const& noexcept { return Awaiter{h_}; }

 private:
  void Release() {
    if (!h_) return;
    auto& p = h_.promise();
    if (h_.done()) {
      if (p.exception && !p.observed && !p.abandoned) Log::UnhandledException(p.exception);
      h_.destroy();
    } else if (p.abandoned) {
      h_.destroy();
    } else {
      p.detached = true;
    }
    h_ = {};
  }

  Handle h_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
  auto h = std::coroutine_handle<TaskPromise<T>>::from_promise(*this);
  self = h;
  return Task<T>(h);
}
inline Task<void> TaskPromise<void>::get_return_object() {
  auto h = std::coroutine_handle<TaskPromise<void>>::from_promise(*this);
  self = h;
  return Task<void>(h);
}
}  // namespace detail

// ---- frame waits -----------------------------------------------------------------------------

// The next frame's resumption phase (after Update).
inline detail::WaitAwaiter NextFrame(CancellationToken token = {}) {
  return detail::WaitAwaiter(detail::WaitKind::Frames, 1, {}, std::move(token));
}
// This frame's end (after LateUpdate and OnGUI), or the next frame's when already past it.
inline detail::WaitAwaiter EndOfFrame(CancellationToken token = {}) {
  return detail::WaitAwaiter(detail::WaitKind::EndOfFrame, 0, {}, std::move(token));
}
// The resumption phase frames later; frames <= 0 does not suspend.
inline detail::WaitAwaiter WaitFrames(int frames, CancellationToken token = {}) {
  return detail::WaitAwaiter(detail::WaitKind::Frames, frames, {}, std::move(token));
}
// Game time: frozen while Time::timeScale is 0. seconds <= 0 does not suspend.
inline detail::WaitAwaiter WaitSeconds(double seconds, CancellationToken token = {}) {
  return detail::WaitAwaiter(detail::WaitKind::GameSeconds, seconds, {}, std::move(token));
}
inline detail::WaitAwaiter WaitRealSeconds(double seconds, CancellationToken token = {}) {
  return detail::WaitAwaiter(detail::WaitKind::RealSeconds, seconds, {}, std::move(token));
}
// True at once: no suspension; else tested once per frame in the resumption phase. An exception
// thrown by the condition ends the wait with that exception.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> condition, CancellationToken token = {}) {
  return detail::WaitAwaiter(detail::WaitKind::Until, 0, std::move(condition), std::move(token));
}

// ---- Completion<T> ---------------------------------------------------------------------------

// A result that something else provides later (a callback, another thread). Copies share the
// same state. The first SetResult/SetException wins (later ones answer false); awaiting tasks
// resume on the main thread: at once when it is set there, else at the next frame start.
template <class T = void>
class Completion {
  struct Empty {};
  using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;

  struct State {
    std::mutex mutex;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr exception;
    std::vector<std::pair<std::coroutine_handle<>, unsigned>> waiters;  // with their generation
  };

 public:
  Completion() : state_(std::make_shared<State>()) {}

  template <class U = T>
  requires(!std::is_void_v<U>) bool SetResult(U value) {
    return Finish([&](State& s) { s.value.emplace(std::move(value)); });
  }
  template <class U = T>
  requires std::is_void_v<U>
  bool SetResult() {
    return Finish([](State& s) { s.value.emplace(); });
  }
  bool SetException(std::exception_ptr e) {
    return Finish([&](State& s) { s.exception = std::move(e); });
  }
  bool IsCompleted() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    std::coroutine_handle<> handle;
    bool await_ready() const {
      std::lock_guard lock(state->mutex);
      return state->done;
    }
    bool await_suspend(std::coroutine_handle<> h) {
      std::lock_guard lock(state->mutex);
      if (state->done) return false;
      handle = h;
      state->waiters.emplace_back(h, detail::Generation());
      return true;
    }
    T await_resume() {
      handle = {};
      if (state->exception) std::rethrow_exception(state->exception);
      if constexpr (!std::is_void_v<T>) return *state->value;
    }
    Awaiter(std::shared_ptr<State> s) : state(std::move(s)) {}
    Awaiter(Awaiter&& o) noexcept : state(std::move(o.state)), handle(std::exchange(o.handle, {})) {}
    ~Awaiter() {
      if (!handle || !state) return;
      std::lock_guard lock(state->mutex);
      std::erase_if(state->waiters, [this](const auto& w) { return w.first == handle; });
    }
  };
  Awaiter operator co_await() const { return Awaiter(state_); }

 private:
  template <class F>
  bool Finish(F&& store) {
    std::vector<std::pair<std::coroutine_handle<>, unsigned>> waiters;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->done) return false;
      store(*state_);
      state_->done = true;
      waiters.swap(state_->waiters);
    }
    if (waiters.empty()) return true;
    // A waiter from before an Engine::Reset belongs to an ended coroutine: never resumed.
    auto resume = [](const std::vector<std::pair<std::coroutine_handle<>, unsigned>>& list) {
      for (auto& [h, generation] : list)
        if (generation == detail::Generation()) h.resume();
    };
    if (detail::OnMainThread()) resume(waiters);
    else detail::PostToMainThread([state = state_, waiters, resume] { resume(waiters); });
    return true;
  }

  std::shared_ptr<State> state_;
};

// ---- RunOnPool -------------------------------------------------------------------------------

namespace detail {
template <class T>
class PoolAwaiter {
  struct Empty {};
  struct State {
    std::function<T()> work;
    std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
    std::exception_ptr exception;
    std::coroutine_handle<> handle;  // cleared when the awaiter goes away first
  };

 public:
  explicit PoolAwaiter(std::function<T()> work) : state_(std::make_shared<State>()) { state_->work = std::move(work); }
  PoolAwaiter(PoolAwaiter&&) noexcept = default;
  ~PoolAwaiter() {
    if (state_) state_->handle = {};
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    state_->handle = h;
    unsigned generation = Generation();
    RunOnPoolThread([state = state_, generation] {
      try {
        if constexpr (std::is_void_v<T>) {
          state->work();
          state->value.emplace();
        } else {
          state->value.emplace(state->work());
        }
      } catch (...) {
        state->exception = std::current_exception();
      }
      PostToMainThread([state, generation] {
        if (generation == Generation() && state->handle) std::exchange(state->handle, {}).resume();
      });
    });
  }
  T await_resume() {
    if (state_->exception) std::rethrow_exception(state_->exception);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  std::shared_ptr<State> state_;
};
}  // namespace detail

// Runs work on a pool worker; the awaiting task resumes on the main thread at a frame start
// with its result (or its exception).
template <class F>
auto RunOnPool(F&& work) -> detail::PoolAwaiter<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  return detail::PoolAwaiter<T>(std::function<T()>(std::forward<F>(work)));
}

}  // namespace skiff::engine
