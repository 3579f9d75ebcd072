// Callbacks with identity, and ordered event lists built on them.
//
// Listeners are added and removed "by identity": removing a listener must find the very one
// that was added, whether it is a C++ object's member, a function made once and passed around,
// or a Lua function. So a Callback is not a bare std::function: it holds a shared target that
// knows how to compare itself with another target. Copies of a callback share the target and
// therefore compare equal; a member callback compares equal to any other made for the same
// object and member; foreign targets (the Lua binding's) decide equality themselves.
//
// An EventList calls its listeners in the order they were added, over a snapshot, so a
// listener may add or remove listeners (itself included) while it runs.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace skiff {

// What a callback calls. The Lua binding subclasses it and compares function references.
template <class... Args>
class CallbackTarget {
 public:
  virtual ~CallbackTarget() = default;
  virtual void Invoke(Args... args) = 0;
  // Identity beyond "the same target object"; the default is exactly that.
  virtual bool IsSameAs(const CallbackTarget& other) const { return this == &other; }
  // True once the target can never be called again (a function of a closed Lua state).
  virtual bool Expired() const { return false; }
};

namespace callback_detail {

template <class... Args>
class FunctionTarget final : public CallbackTarget<Args...> {
 public:
  explicit FunctionTarget(std::function<void(Args...)> f) : function_(std::move(f)) {}
  void Invoke(Args... args) override { function_(std::forward<Args>(args)...); }

 private:
  std::function<void(Args...)> function_;
};

template <class T, class Member, class... Args>
class MemberTarget final : public CallbackTarget<Args...> {
 public:
  MemberTarget(T* object, Member member) : object_(object), member_(member) {}
  void Invoke(Args... args) override { (object_->*member_)(std::forward<Args>(args)...); }
  bool IsSameAs(const CallbackTarget<Args...>& other) const override {
    auto* same = dynamic_cast<const MemberTarget*>(&other);
    return same != nullptr && same->object_ == object_ && same->member_ == member_;
  }

 private:
  T* object_;
  Member member_;
};

}  // namespace callback_detail

template <class... Args>
class Callback {
 public:
  using Target = CallbackTarget<Args...>;

  Callback() = default;
  Callback(std::nullptr_t) {}  // NOLINT: a null callback reads naturally as nullptr

  // Identity is this made callback: its copies compare equal, a second make does not.
  static Callback FromFunction(std::function<void(Args...)> function) {
    if (!function) return Callback();
    return Callback(std::make_shared<callback_detail::FunctionTarget<Args...>>(std::move(function)));
  }

  // Identity is the object and the member.
  template <class T>
  static Callback FromMember(T* object, void (T::*member)(Args...)) {
    if (object == nullptr || member == nullptr) return Callback();
    using M = void (T::*)(Args...);
    return Callback(std::make_shared<callback_detail::MemberTarget<T, M, Args...>>(object, member));
  }
  template <class T>
  static Callback FromMember(const T* object, void (T::*member)(Args...) const) {
    if (object == nullptr || member == nullptr) return Callback();
    using M = void (T::*)(Args...) const;
    return Callback(std::make_shared<callback_detail::MemberTarget<const T, M, Args...>>(object, member));
  }

  // Identity is decided by the target's IsSameAs.
  static Callback FromTarget(std::shared_ptr<Target> target) { return Callback(std::move(target)); }

  explicit operator bool() const { return target_ != nullptr; }

  // Calling a null callback does nothing. The target is held for the length of the call,
  // so a handler that replaces the very callback it was called through stays alive.
  void operator()(Args... args) const {
    if (auto keep = target_) keep->Invoke(std::forward<Args>(args)...);
  }

  const std::shared_ptr<Target>& target() const { return target_; }
  bool expired() const { return target_ != nullptr && target_->Expired(); }

  friend bool operator==(const Callback& a, const Callback& b) {
    if (a.target_ == b.target_) return true;
    if (!a.target_ || !b.target_) return false;
    return a.target_->IsSameAs(*b.target_);
  }

 private:
  explicit Callback(std::shared_ptr<Target> target) : target_(std::move(target)) {}

  std::shared_ptr<Target> target_;
};

using Action = Callback<>;

template <class... Args>
class EventList {
 public:
  using Listener = Callback<Args...>;

  void Add(const Listener& listener) {
    DropExpired();
    listeners_.push_back(listener);
  }

  // At most once: an equal listener is taken out first, so re-adding moves it to the end.
  void AddOnce(const Listener& listener) {
    DropExpired();
    Remove(listener);
    listeners_.push_back(listener);
  }

  // Removes the first equal listener; false when there is none.
  bool Remove(const Listener& listener) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (*it == listener) {
        listeners_.erase(it);
        return true;
      }
    }
    return false;
  }

  bool Contains(const Listener& listener) const {
    for (const auto& l : listeners_)
      if (l == listener) return true;
    return false;
  }

  void Clear() { listeners_.clear(); }
  int Count() const { return static_cast<int>(listeners_.size()); }

  // Over a snapshot taken at the call: listeners added meanwhile wait for the next call,
  // listeners removed meanwhile still get this one (the order of a multicast call). Expired
  // listeners (left by a Lua state that was closed or restarted) are passed over.
  void Invoke(Args... args) const {
    if (listeners_.empty()) return;
    const std::vector<Listener> snapshot = listeners_;
    for (const auto& l : snapshot)
      if (l && !l.expired()) l(args...);
  }

 private:
  // Each add sweeps them out, so a list does not grow with every restart of the scripts.
  void DropExpired() {
    std::erase_if(listeners_, [](const Listener& l) { return l.expired(); });
  }

  std::vector<Listener> listeners_;
};

}  // namespace skiff
