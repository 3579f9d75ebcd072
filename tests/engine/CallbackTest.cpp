// Callbacks compare by identity and event lists call in order over a snapshot; a WhileAlive
// callback stops reaching its object once the object is destroyed.
#include "engine/Callback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/WhileAlive.h"

namespace skiff::test {
namespace {

// Exercises callback equality, event lists and callbacks bound to an engine object's lifetime.
// Targets append text to a vector owned by the test, so the order and number of calls can be
// compared as plain strings. Equality matters beyond the first test, because event lists use it to
// find the entry to remove or move. This small target has two members of the same signature, which
// lets the tests vary the object and the member separately.
struct Counter {
  std::vector<std::string>* calls;
  std::string name;
  void Hit() { calls->push_back(name); }
  void Other() { calls->push_back(name + "!"); }
};

// A foreign target (as the Lua binding makes) that decides identity by a reference number.
class NumberedTarget : public CallbackTarget<> {
 public:
  NumberedTarget(int ref, std::vector<std::string>* calls) : ref_(ref), calls_(calls) {}
  void Invoke() override { calls_->push_back("ref" + std::to_string(ref_)); }
  // The cast gives null for any other kind of target, which then counts as different. Two
  // separately allocated targets with the same number are equal, so the address plays no part.
  bool IsSameAs(const CallbackTarget& other) const override {
    auto* o = dynamic_cast<const NumberedTarget*>(&other);
    return o != nullptr && o->ref_ == ref_;
  }

 private:
  int ref_;
  std::vector<std::string>* calls_;
};

TEST(CallbackIdentity, EqualityFollowsWhatWasMade) {
  std::vector<std::string> calls;
  Counter a{&calls, "a"}, b{&calls, "b"};
  const Action f = Action::FromFunction([] {});
  const Action g = Action::FromFunction([] {});
  struct Case {
    const char* what;
    Action x, y;
    bool equal;
  };
  // A function callback's identity comes from the making, not from the code: f and g wrap lambdas
  // with the same text yet differ, while a copy of f equals f. Member callbacks compare object and
  // member, so making one again gives an equal callback.
  const Case cases[] = {
      {"copies of one function callback", f, f, true},
      {"two makes of the same lambda", f, g, false},
      {"same object and member", Action::FromMember(&a, &Counter::Hit), Action::FromMember(&a, &Counter::Hit), true},
      {"other object", Action::FromMember(&a, &Counter::Hit), Action::FromMember(&b, &Counter::Hit), false},
      {"other member", Action::FromMember(&a, &Counter::Hit), Action::FromMember(&a, &Counter::Other), false},
      {"foreign targets, same reference", Action::FromTarget(std::make_shared<NumberedTarget>(7, &calls)),
       Action::FromTarget(std::make_shared<NumberedTarget>(7, &calls)), true},
      {"foreign targets, other reference", Action::FromTarget(std::make_shared<NumberedTarget>(7, &calls)),
       Action::FromTarget(std::make_shared<NumberedTarget>(8, &calls)), false},
      {"null and null", Action(), nullptr, true},
      {"null and a function", Action(), f, false},
      {"empty std::function makes null", Action::FromFunction(std::function<void()>()), nullptr, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.x == c.y, c.equal) << c.what;
}

TEST(CallbackIdentity, NullCallbackCallsNothing) {
  Callback<int> none;
  EXPECT_FALSE(none);
  EXPECT_NO_THROW(none(3));
}

TEST(EventList, CallsInOrderAndRemovesByIdentity) {
  std::vector<std::string> calls;
  Counter a{&calls, "a"}, b{&calls, "b"};
  EventList<> list;
  list.Add(Action::FromMember(&a, &Counter::Hit));
  list.Add(Action::FromMember(&b, &Counter::Hit));
  // An equal entry is already listed, so the count stays 2 and the order changes from a, b to b,
  // a.
  list.AddOnce(Action::FromMember(&a, &Counter::Hit));  // moves a to the end
  EXPECT_EQ(list.Count(), 2);
  list.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));

  EXPECT_FALSE(list.Remove(Action::FromFunction([] {})));           // never added
  EXPECT_TRUE(list.Remove(Action::FromMember(&b, &Counter::Hit)));  // a new make, same identity
  EXPECT_FALSE(list.Contains(Action::FromMember(&b, &Counter::Hit)));
  calls.clear();
  list.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
}

TEST(EventList, ChangesDuringInvokeApplyToTheNextCall) {
  std::vector<std::string> calls;
  EventList<> list;
  // Made before first, whose lambda captures it by reference in order to remove it.
  Action second = Action::FromFunction([&] { calls.push_back("second"); });
  Action first = Action::FromFunction([&] {
    calls.push_back("first");
    list.Remove(second);
    list.Add(Action::FromFunction([&] { calls.push_back("added"); }));
  });
  list.Add(first);
  list.Add(second);
  // While first runs it removes second and adds a new callback. This call still reaches second and
  // does not reach the new one; both changes show only in the next Invoke.
  list.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  // Without this removal the next Invoke would run first again, recording its name and adding yet
  // another callback.
  list.Remove(first);
  list.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

class Listener : public engine::Component {
 public:
  std::vector<std::string>* heard = nullptr;  // outside the object, so a call after its end would show
  void Hear(std::string what, int times) { heard->push_back(what + " x" + std::to_string(times)); }
};

TEST(WhileAlive, CallsTheMemberUntilTheObjectIsDestroyed) {
  // The engine instance is shared by the whole process and this test has no fixture, so it resets
  // the engine here and again at the end to keep objects from leaking between tests.
  engine::Engine::Instance().Reset();
  std::vector<std::string> heard;
  engine::SceneObject* object = engine::SceneObject::Create("listener");
  Listener* listener = object->AddComponent<Listener>();
  listener->heard = &heard;
  Callback<std::string, int> hear = WhileAlive(listener, &Listener::Hear);
  hear("ping", 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"ping x2"}));
  EXPECT_FALSE(hear == WhileAlive(listener, &Listener::Hear));  // identity is the made callback

  // Destroys the object at once, so no engine step is needed before the callback is tried again.
  // The callback itself is still held and callable; only its effect is gone.
  engine::DestroyImmediate(object);
  hear("after", 1);
  EXPECT_EQ(heard, (std::vector<std::string>{"ping x2"}));
  // The type is spelled out because it cannot be deduced from a null pointer.
  WhileAlive<Listener>(nullptr, &Listener::Hear)("none", 0);  // no object: calls nothing
  EXPECT_EQ(heard.size(), 1u);
  engine::Engine::Instance().Reset();
}

}  // namespace
}  // namespace skiff::test
