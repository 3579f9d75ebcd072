// Lua functions handed to the host as callbacks: every shape the scripts use, called from C++,
// compared by identity and removed again; errors, release, and host callbacks round-tripping.
#include <memory>
#include <thread>

#include "LuaFixture.h"
#include "engine/Callback.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

// A plain struct bound by value fields; record() in the fixture prints its pointerId, so a record
// with id 3 shows up as "3".
struct EventRecord {
  int pointerId = 0;
  engine::Vector2 position;
};

// Fixture that binds the engine types and installs a Lua function, record, which turns the
// arguments of each call into one line of text. Tests then compare that line with what C++ passed.
class Callbacks : public LuaTest {
 protected:
  void SetUp() override {
    // The engine instance is shared by the whole process, so it is reset before and after each
    // test to keep scene objects from leaking into the next one.
    engine::Engine::Instance().Reset();
    BindMath(lua);
    BindEngine(lua);
    BindClass<EventRecord>(lua, "EventRecord")
        .Field("pointerId", &EventRecord::pointerId)
        .Field("position", &EventRecord::position);
    // The argument count comes from select('#', ...), so nil arguments are not lost. Userdata
    // prints its pointerId, else its name, else its tostring form, which is how a vector becomes
    // "(1.00, 2.00)".
    Run(R"(
      calls = {}
      function record(...)
        local parts = {}
        for i = 1, select('#', ...) do
          local v = select(i, ...)
          parts[i] = type(v) == 'userdata' and (v.pointerId or v.name or tostring(v)) or tostring(v)
        end
        calls[#calls + 1] = table.concat(parts, ',')
      end)");
  }
  void TearDown() override { engine::Engine::Instance().Reset(); }

  // Converts one Lua function to Callback<A...>, calls it through an event list, checks what
  // Lua received, then removes it by identity with a second conversion of the same function.
  template <class... A>
  void CheckShape(const std::string& expected, A... args) {
    LuaValue fn = Eval("function(...) record(...) end");
    auto callback = fn.As<Callback<A...>>();
    EventList<A...> list;
    // An unrelated listener goes in first, so the removal below has to find the right entry and
    // not just the first one.
    list.Add(Eval("function() end").As<Callback<A...>>());
    list.Add(callback);
    list.Invoke(args...);
    EXPECT_EQ(Eval("calls[#calls]").As<std::string>(), expected);
    // Converting the same Lua function twice gives equal callbacks, which is what lets a script
    // remove a listener it added earlier.
    EXPECT_TRUE(fn.As<Callback<A...>>() == callback);
    // The same source text evaluated again is a different function, so it must not compare equal.
    EXPECT_FALSE(Eval("function(...) record(...) end").As<Callback<A...>>() == callback);
    EXPECT_TRUE(list.Remove(fn.As<Callback<A...>>()));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.Contains(callback));
  }
};

TEST_F(Callbacks, EveryShapeReachesLuaAndIsRemovedByIdentity) {
  auto* hero = engine::SceneObject::Create("Hero");
  // The zero byte in the middle shows whether byte arrays reach Lua with their full length or stop
  // at the first zero.
  const Bytes bytes{'a', 0, 'b'};
  {
    SCOPED_TRACE("()");
    CheckShape<>("");
  }
  {
    SCOPED_TRACE("(string)");
    CheckShape<std::string>("text", "text");
  }
  {
    SCOPED_TRACE("(object)");
    CheckShape<LuaValue>("7", LuaValue(7));
  }
  {
    SCOPED_TRACE("(scene object, bool)");
    CheckShape<engine::SceneObject*, bool>("Hero,true", hero, true);
  }
  {
    SCOPED_TRACE("(bool)");
    CheckShape<bool>("false", false);
  }
  {
    SCOPED_TRACE("(double)");
    CheckShape<double>("2.5", 2.5);
  }
  {
    SCOPED_TRACE("(float)");
    CheckShape<float>("0.25", 0.25f);
  }
  {
    SCOPED_TRACE("(byte array)");
    // The expected text is built with an explicit length, because a plain literal would end at the
    // zero byte.
    CheckShape<Bytes>(std::string("a\0b", 3), bytes);
  }
  {
    SCOPED_TRACE("(int, int)");
    CheckShape<int, int>("1,2", 1, 2);
  }
  {
    SCOPED_TRACE("(int)");
    CheckShape<int>("-3", -3);
  }
  {
    SCOPED_TRACE("(int, int, string)");
    CheckShape<int, int, std::string>("1,2,x", 1, 2, "x");
  }
  {
    SCOPED_TRACE("(int, string)");
    CheckShape<int, std::string>("4,y", 4, "y");
  }
  {
    SCOPED_TRACE("(string, string)");
    CheckShape<std::string, std::string>("k,v", "k", "v");
  }
  {
    SCOPED_TRACE("(scene object, uint)");
    // 4000000000 is above the largest signed 32-bit value, 2147483647, so it would turn negative
    // if it were passed as an int.
    CheckShape<engine::SceneObject*, std::uint32_t>("Hero,4000000000", hero, 4000000000u);
  }
  {
    SCOPED_TRACE("(scene object, int)");
    CheckShape<engine::SceneObject*, int>("Hero,-1", hero, -1);
  }
  {
    SCOPED_TRACE("(float, string)");
    CheckShape<float, std::string>("0.5,z", 0.5f, "z");
  }
  {
    SCOPED_TRACE("(ushort, string)");
    CheckShape<std::uint16_t, std::string>("65535,w", std::uint16_t{65535}, "w");
  }
  {
    SCOPED_TRACE("(float, float)");
    CheckShape<float, float>("1.5,2.5", 1.5f, 2.5f);
  }
  {
    SCOPED_TRACE("(event record)");
    CheckShape<EventRecord>("3", EventRecord{3, {1, 2}});
  }
  {
    SCOPED_TRACE("(2-component vector)");
    CheckShape<engine::Vector2>("(1.00, 2.00)", engine::Vector2{1, 2});
  }
  {
    SCOPED_TRACE("(int, bool)");
    CheckShape<int, bool>("9,true", 9, true);
  }
  {
    SCOPED_TRACE("(int, byte array)");
    CheckShape<int, Bytes>(std::string("1,a\0b", 5), 1, bytes);
  }
  {
    SCOPED_TRACE("(int, int, byte array)");
    CheckShape<int, int, Bytes>(std::string("1,2,a\0b", 7), 1, 2, bytes);
  }
}

TEST_F(Callbacks, ShapesWithAResult) {
  auto combine = Eval("function(a, b) return a * 10 + b end").As<std::function<double(double, double)>>();
  // 4 * 10 + 2 = 42; swapped arguments would give 24, so the order is checked as well.
  EXPECT_DOUBLE_EQ(combine(4, 2), 42.0);
  auto ready = Eval("function() return flag end").As<std::function<bool()>>();
  // The global flag has not been set yet, so the function returns nil, which converts to false.
  EXPECT_FALSE(ready());
  Run("flag = 1");
  EXPECT_TRUE(ready());  // Lua truth: any value but nil and false
}

TEST_F(Callbacks, LuaErrorInACallbackCarriesItsTraceback) {
  // The error is raised inside a nested local function whose name is not part of the message.
  // Finding "deep" in the traceback shows that it was taken while the Lua stack was still intact.
  auto cb = Eval("function(n) local function deep() error('bad ' .. n) end deep() end").As<Callback<int>>();
  try {
    cb(5);
    FAIL() << "no exception";
  } catch (const LuaException& e) {
    EXPECT_NE(e.message().find("bad 5"), std::string::npos);
    EXPECT_NE(e.traceback().find("deep"), std::string::npos) << e.traceback();
  }
}

TEST_F(Callbacks, CalledFromAnotherThreadIsRefusedNotRun) {
  auto cb = Eval("function() touched = true end").As<Action>();
  std::string error;
  // The exception is caught inside the thread, since one escaping a thread function would end the
  // process. The immediate join makes it safe to read error afterwards.
  std::thread([&] {
    try {
      cb();
    } catch (const LuaException& e) {
      error = e.message();
    }
  }).join();
  EXPECT_NE(error.find("thread other than the state's own"), std::string::npos) << error;
  // Still nil, so the refusal came before any of the Lua body ran; the same callback then works on
  // the test's own thread.
  EXPECT_TRUE(Eval("touched").isNil());
  cb();
  EXPECT_TRUE(Eval("touched").As<bool>());
}

TEST_F(Callbacks, ReleasedWithTheLastCopy) {
  // The fixture's state may already hold references, so the test compares with this starting count
  // and not with zero.
  long before = lua.ReferenceCount();
  {
    auto cb = Eval("function() end").As<Action>();
    Action copy = cb;
    EXPECT_GT(lua.ReferenceCount(), before);
  }
  EXPECT_EQ(lua.ReferenceCount(), before);
}

// Scripts restarted (a new state) leave their listeners behind in host lists: those are passed
// over instead of raising "the Lua state is closed" on every call, and swept out by the next add.
TEST_F(Callbacks, ListenersOfAClosedStateArePassedOverAndSweptOut) {
  EventList<> list;
  int hostCalls = 0;
  list.Add(Action::FromFunction([&] { ++hostCalls; }));
  {
    // The old state lives only in this block and is destroyed at its end, while the list outside
    // still holds the callback into it.
    auto old = std::make_unique<LuaState>();
    old->DoString("function tick() ticks = (ticks or 0) + 1 end", "old");
    list.Add(old->GetGlobal("tick").As<Action>());
    list.Invoke();
    EXPECT_EQ(old->GetGlobal("ticks").As<int>(), 1);
  }
  EXPECT_NO_THROW(list.Invoke());
  // One call from the Invoke inside the block and one from the Invoke after the state closed.
  EXPECT_EQ(hostCalls, 2);
  // Invoke skips the dead listener but does not remove it, so both entries are still counted. The
  // next Add drops one and appends one, which leaves 2 again.
  EXPECT_EQ(list.Count(), 2);
  list.Add(Eval("function() end").As<Action>());
  EXPECT_EQ(list.Count(), 2) << "the closed state's listener is swept out";
}

TEST_F(Callbacks, HostCallbackKeepsItsIdentityThroughLua) {
  int calls = 0;
  Action host = Action::FromFunction([&] { ++calls; });
  BindClass<EventList<>>(lua, "Events")
      .Method("Add", &EventList<>::Add)
      .Method("Remove", &EventList<>::Remove)
      .Property("Count", &EventList<>::Count);
  EventList<> events;
  // The list is passed by pointer, so what the script adds or removes is seen in the C++ object
  // checked below.
  lua.SetGlobal("events", &events);
  lua.SetGlobal("host", host);
  // The direct call accounts for the single count; adding a callback does not run it.
  Run("host(); events:Add(host); events:Add(function() end)");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(events.Contains(host));
  // The host callback has gone into Lua and come back as an argument, and must still equal the
  // original to be found. The Lua function added beside it is the one entry left.
  EXPECT_TRUE(Eval("events:Remove(host)").As<bool>());
  EXPECT_EQ(Eval("events.Count").As<int>(), 1);
}

}  // namespace
}  // namespace skiff::test
