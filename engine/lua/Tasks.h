// Host members that return a task (engine::Task<T>), as Lua sees them: a script cannot await a
// host task, so the member takes one more parameter after its own, a completion callback, and
// returns nothing. The task starts at once; when it finishes the callback runs on the main thread
// with the task's result (no argument for Task<void>). A nil callback is allowed (the work still
// runs). A task that fails does not call back: its exception goes to the engine's unhandled-
// exception log, as for any task left to finish by itself.
//
// ClassBuilder applies this to every Method and Static whose result is a task, so a binding
// names the host member directly: `.Method("LoadAsync", &Loader::LoadAsync, Params{"name",
// "callback"})` gives `loader:LoadAsync("x", function(result) ... end)`. The task outlives the
// Lua call, so its parameters are values (std::string, not const std::string& or string_view);
// a host object taken by reference must live until the task ends.
#pragma once

#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/Task.h"
#include "engine/lua/Invoke.h"
#include "engine/lua/LuaCallback.h"

namespace skiff::engine::lua {

template <class R>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<engine::Task<T>> : std::true_type {
  using Value = T;
};

// The callback a Task<T> completes into: Callback<T>, or Callback<> for Task<void>.
template <class T>
struct CompletionCallback {
  using Type = Callback<T>;
};
template <>
struct CompletionCallback<void> {
  using Type = Callback<>;
};

// Runs `task` to its end and hands the result to `done` (when there is one).
template <class T>
engine::Task<> CompleteInto(engine::Task<T> task, typename CompletionCallback<T>::Type done) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    if (done) done();
  } else {
    T result = co_await std::move(task);
    if (done) done(std::move(result));
  }
}

namespace detail {

// What a task may keep across its suspensions. The arguments live in the Lua call, which returns
// at the task's first suspension: a reference to a plain value or a copied value object, or a
// view into a Lua string, would dangle. A host object by reference is the object itself, which
// the caller keeps alive until the task ends.
template <class P>
concept TaskKeepableParameter =
    !std::is_same_v<std::remove_cvref_t<P>, std::string_view> && !std::is_same_v<std::decay_t<P>, const char*> &&
    (!std::is_reference_v<P> || (ObjectType<P> && !IsValueType<std::remove_cvref_t<P>>::value));

template <class F, class Params>
struct TaskWithCompletion;
template <class F, class... P>
struct TaskWithCompletion<F, std::tuple<P...>> {
  static_assert((TaskKeepableParameter<P> && ...),
                "a task member takes its parameters by value (a host object may be a reference): the Lua call "
                "returns before the task ends, so references to values and string views would dangle");
  using Value = typename IsTask<std::invoke_result_t<F&, P...>>::Value;
  F f;
  void operator()(P... args, typename CompletionCallback<Value>::Type done) {
    CompleteInto<Value>(std::invoke(f, std::forward<P>(args)...), std::move(done)).Forget();
  }
};

// `f` itself, or, when it returns a task, `f` with a completion callback instead.
template <class F>
auto CompletingTasks(F f) {
  if constexpr (std::is_same_v<F, lua_CFunction>) {
    return f;
  } else {
    using Traits = FunctionTraits<F>;
    if constexpr (IsTask<std::remove_cvref_t<typename Traits::Result>>::value)
      return TaskWithCompletion<F, typename Traits::Params>{std::move(f)};
    else return f;
  }
}

}  // namespace detail

}  // namespace skiff::engine::lua
