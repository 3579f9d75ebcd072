// The binding's conventions as scripts meet them: tasks finish into completion callbacks, generic
// members take type names, ref and out parameters come back as extra results, writable statics
// are fields, tables kept as the caller's object stay live, and dates cross as DateTime or Unix
// seconds. Each is driven from a Lua chunk against a small host class.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LuaFixture.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

// A chunk or expression of Lua and the text of what it gives.
struct LuaCase {
  std::string lua, expected;
};

// A component only these tests register, so GetOrAddComponent has one to add.
struct Beacon : Component {
  // Starts at 0 on a new component, so a value written from Lua tells an existing one from a fresh
  // one.
  int pulses = 0;
};

// The host class the scripts drive. Its static members outlive a single test, so the fixture puts
// limit and label back in SetUp and empties the three table holders in TearDown.
struct Probe {
  // Tasks that finish a frame later.
  Task<int> DoubleLater(int n) {
    // Suspends here, so the call from Lua returns before there is a result; the tests call Step()
    // to let the task go on.
    co_await NextFrame();
    co_return n * 2;
  }
  Task<> TouchLater() {
    co_await NextFrame();
    ++touches;
  }
  Task<std::string> FailLater() {
    co_await NextFrame();
    // Thrown after the suspension, so the exception belongs to the task and not to the Lua call
    // that started it, which has already returned.
    throw std::runtime_error("the probe failed on purpose");
  }
  static Task<std::vector<int>> RangeLater(int count) {
    co_await NextFrame();
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(i);
    co_return out;
  }
  int touches = 0;

  // The leading decimal digit of a non-negative i; residue gets i without it.
  static int FirstDigit(int i, int& residue) {
    const std::string text = std::to_string(i);
    // A single digit leaves nothing after the first character, and std::stoi throws on an empty
    // string, hence the length test. 4096 gives 4 and "096", so residue is 96; 7 gives 7 and
    // residue 0.
    residue = text.size() > 1 ? std::stoi(text.substr(1)) : 0;
    return text[0] - '0';
  }
  // A ref parameter: starts from the caller's value.
  static void Accumulate(int amount, int& total) { total += amount; }
  // Two out parameters after the function's own result.
  static bool Split(const std::string& text, std::string& head, std::string& tail) {
    const auto at = text.find(':');
    // Without a colon head and tail are left untouched, so the caller gets back whatever they
    // started as.
    if (at == std::string::npos) return false;
    head = text.substr(0, at);
    tail = text.substr(at + 1);
    return true;
  }

  // limit and label can be written from Lua as well as from C++; the const on kCeiling is what
  // makes it read-only for scripts.
  static inline int limit = 3;
  static inline const int kCeiling = 99;
  static inline std::string label = "start";

  // These hold on to tables owned by a Lua state. Being static they live longer than the fixture's
  // state, so they must be emptied before that state goes.
  static inline CallerMap<int> watched;
  static inline CallerList<std::string> names;
  static inline CallerMap<std::string, double> weights;
};

// What a task member may take: values, and host objects by reference (they must outlive the
// task), but no reference to a value and no view of a Lua string, which die with the Lua call
// while the task runs on. Binding one of those fails to compile.
template <class P>
constexpr bool kTaskKeeps = engine::lua::detail::TaskKeepableParameter<P>;
static_assert(kTaskKeeps<std::string> && kTaskKeeps<int> && kTaskKeeps<Probe&> && kTaskKeeps<const Probe&> &&
              kTaskKeeps<Vector3>);
// Vector3 is accepted by value above and refused by const reference here: the reference is what
// rules it out, not the type.
static_assert(!kTaskKeeps<const std::string&> && !kTaskKeeps<std::string_view> && !kTaskKeeps<const char*> &&
              !kTaskKeeps<int&> && !kTaskKeeps<const Vector3&>);

// Built on EngineTest because the task tests need Step() to advance a frame and log to see what
// was reported.
class LuaConventions : public LuaTestOf<EngineTest> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // SetUp runs for every test, but the initializer of a function-local static runs once per
    // process, so Beacon is registered a single time.
    static const bool registered = [] {
      ComponentRegistry::Register<Beacon>("Beacon");
      return true;
    }();
    (void)registered;
    // Statics keep their values between tests and the writable-statics test changes both of these,
    // so the result would otherwise depend on test order.
    Probe::limit = 3;
    Probe::label = "start";
    BindMath(lua);
    BindEngine(lua);
    BindClass<Beacon>(lua, "Beacon").Base<Component>().Field("pulses", &Beacon::pulses);
    // The Params names end up in the annotation text. For a task member the list has one more name
    // than the C++ signature, "callback", for the function Lua may pass last; ref and out
    // parameters are named like the others.
    BindClass<Probe>(lua, "Probe")
        .Constructor<>()
        .Property("touches", [](const Probe& p) { return p.touches; })
        .Method("DoubleLater", &Probe::DoubleLater, Params{"n", "callback"})
        .Method("TouchLater", &Probe::TouchLater, Params{"callback"})
        .Method("FailLater", &Probe::FailLater, Params{"callback"})
        .Static("RangeLater", &Probe::RangeLater, Params{"count", "callback"})
        .Static("FirstDigit", &Probe::FirstDigit, Params{"i", "residue"})
        .Static("Accumulate", &Probe::Accumulate, Params{"amount", "total"})
        .Static("Split", &Probe::Split, Params{"text", "head", "tail"})
        .Static(
            "KindOf",
            [](lua_State* L, const TypeArgument& type) {
              // Joins the class name, whether it is a component class, and whether the value at
              // stack index 2 is an instance of it. Index 1 holds the type name itself, so 2 is
              // the script's second argument: KindOf('Vector3', Vector3(1, 2, 3)) gives "Vector3
              // value held".
              return type.name() + (type.Is<Component>() ? " component" : " value") + (type.Holds(L, 2) ? " held" : "");
            },
            Params{"type"})
        .StaticField("limit", &Probe::limit)
        .StaticField("kCeiling", &Probe::kCeiling)
        .StaticField("label", &Probe::label)
        .Static(
            "Watch", [](CallerMap<int> table) { Probe::watched = std::move(table); }, Params{"table"})
        .Static(
            "Watching", [](int id) { return Probe::watched.Contains(id); }, Params{"id"})
        .Static("WatchedCount", [] { return static_cast<int>(Probe::watched.Count()); })
        .Static("Watched", [] { return Probe::watched; })
        .Static(
            "Name",
            [](CallerList<std::string> list, int i) {
              // The table is stored first and read through the stored holder, so the same object
              // serves this call and later NameAt and NameCount calls.
              Probe::names = std::move(list);
              return Probe::names.At(i);
            },
            Params{"list", "index"})
        .Static(
            "NameAt", [](int i) { return Probe::names.At(i); }, Params{"index"})
        .Static("NameCount", [] { return static_cast<int>(Probe::names.Count()); })
        .Static(
            "Weigh", [](CallerMap<std::string, double> table) { Probe::weights = std::move(table); }, Params{"table"})
        .Static(
            "Weight", [](const std::string& key) { return Probe::weights.Find(key); }, Params{"key"})
        .Static(
            "SecondsOf", [](DateTime t) { return UnixSeconds(t); }, Params{"time"})
        .Static("Epoch", [] { return DateTime{}; })
        .Static(
            "Doubled", [](std::chrono::milliseconds span) { return span * 2; }, Params{"span"});
  }
  void TearDown() override {
    // Let go of the Lua tables while the fixture's state still exists; `lua` is a member and is
    // destroyed after TearDown. The engine is taken down last, the reverse of SetUp.
    Probe::watched = {};
    Probe::names = {};
    Probe::weights = {};
    EngineTest::TearDown();
  }
};

// ---- tasks ----

TEST_F(LuaConventions, TaskMembersReturnNothingAndCallBackWhenTheTaskFinishes) {
  // select('#', ...) counts values, so it tells "no result" from a single nil. It is used both on
  // what DoubleLater returns and on what TouchLater's callback receives.
  Run(R"(
    probe = Probe.New()
    returned = select('#', probe:DoubleLater(21, function(v) doubled = v end))
    probe:TouchLater(function(...) touched = select('#', ...) end)
    Probe.RangeLater(3, function(list) range = list end)
  )");
  EXPECT_EQ(Eval("returned").As<int>(), 0);
  EXPECT_TRUE(Eval("doubled").isNil()) << "the callback waits for the task";
  // One step is enough for all three tasks, as they each wait for one frame. The callbacks then
  // set the globals read below: 21 * 2 = 42, and the list 0, 1, 2.
  Step();
  EXPECT_EQ(Eval("doubled").As<int>(), 42);
  EXPECT_EQ(Eval("touched").As<int>(), 0) << "a Task<void> calls back with no argument";
  EXPECT_EQ(Eval("probe.touches").As<int>(), 1);
  EXPECT_EQ(Eval("range.Count").As<int>(), 3);
  EXPECT_EQ(Eval("range[2]").As<int>(), 2);
}

TEST_F(LuaConventions, ATaskWithoutCallbackStillRunsAndAFailedTaskDoesNotCallBack) {
  Run(R"(
    probe = Probe.New()
    probe:TouchLater()
    probe:FailLater(function(v) failedWith = v end)
  )");
  // Both tasks resume in this step. The one without a callback still counts its touch; the failing
  // one leaves its callback uncalled and its message goes to the log.
  Step();
  EXPECT_EQ(Eval("probe.touches").As<int>(), 1);
  EXPECT_TRUE(Eval("failedWith").isNil());
  EXPECT_TRUE(log.Contains("the probe failed on purpose"));
}

TEST_F(LuaConventions, TaskMembersAnnotateTheirCompletionCallback) {
  const std::string text = lua.registry().Annotation(*lua.registry().Find("Probe"));
  // The task's result type becomes the callback's parameter, so Task<int> reads as fun(p1:
  // integer), and the vector<int> of RangeLater as integer[].
  EXPECT_NE(text.find("---@field DoubleLater fun(self: Probe, n: integer, callback: fun(p1: integer))"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("---@param callback fun(p1: integer[])"), std::string::npos) << text;
}

// ---- generic members ----

TEST_F(LuaConventions, GetOrAddComponentTakesTheClassNameAndAddsOnlyWhenMissing) {
  // The 4 is written through `first`; a second Beacon would start at 0, so reading 4 through
  // `again` shows that no new one was added.
  Run(R"(
    obj = SceneObject.New("holder")
    first = obj:GetOrAddComponent("Beacon")
    first.pulses = 4
    again = obj:GetOrAddComponent("Beacon")
    asBase = obj:GetOrAddComponent("Component")
  )");
  EXPECT_EQ(Eval("again.pulses").As<int>(), 4) << "the second call finds the first component";
  // Two lookups may hand Lua different wrappers for one component, so == is accepted as well as
  // raw identity.
  EXPECT_TRUE(Eval("rawequal(first, again) or first == again").As<bool>());
  EXPECT_EQ(Eval("asBase.TypeName").As<std::string>(), "Beacon") << "a base class name finds a derived component";
}

TEST_F(LuaConventions, TypeNamesResolveToBoundClassesAndUnknownNamesAreErrors) {
  // The third case holds because Beacon is bound with Component as its base. In the last one a
  // value of another class is not an error; it merely drops " held".
  const std::vector<LuaCase> cases = {
      {"Probe.KindOf('Beacon')", "Beacon component"},
      {"Probe.KindOf('Vector3', Vector3(1, 2, 3))", "Vector3 value held"},
      {"Probe.KindOf('Component', SceneObject.New('x'):GetOrAddComponent('Beacon'))", "Component component held"},
      {"Probe.KindOf('Beacon', Vector3(1, 2, 3))", "Beacon component"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.lua).As<std::string>(), c.expected) << c.lua;
  EXPECT_NE(ErrorOf("Probe.KindOf('Beakon')").find("no class is named 'Beakon'"), std::string::npos)
      << ErrorOf("Probe.KindOf('Beakon')");
  // Vector3 is a bound class, so the name resolves and the refusal comes from its not being a
  // component, unlike the unknown name above.
  EXPECT_NE(ErrorOf("SceneObject.New('y'):GetOrAddComponent('Vector3')").find("'Vector3' is not a component class"),
            std::string::npos);
}

// ---- ref and out parameters ----

TEST_F(LuaConventions, RefAndOutParametersComeBackAsExtraResults) {
  // Results come in the order of the function's own value, then the ref and out parameters.
  // Accumulate returns void, so the total is its sole result: 10 + 5 = 15, or 0 + 5 = 5 when the
  // starting value is left out. Split without a colon gives empty strings, not nil; the
  // concatenation would fail on nil.
  const std::vector<LuaCase> cases = {
      {"local d, r = Probe.FirstDigit(4096) return d .. '|' .. r", "4|96"},
      {"local d, r = Probe.FirstDigit(7, nil) return d .. '|' .. r", "7|0"},
      {"return tostring(Probe.Accumulate(5, 10))", "15"},
      {"return tostring(Probe.Accumulate(5))", "5"},
      {"local ok, h, t = Probe.Split('key:value') return tostring(ok) .. '|' .. h .. '|' .. t", "true|key|value"},
      {"local ok, h, t = Probe.Split('plain') return tostring(ok) .. '|' .. h .. '|' .. t", "false||"},
      {"return select('#', Probe.Split('a:b'))", "3"},
  };
  // Calls DoString directly because the chunks contain their own statements and return, and Eval
  // would put another "return" in front.
  for (const auto& c : cases) EXPECT_EQ(lua.DoString(c.lua, "test").front().ToString(), c.expected) << c.lua;
  EXPECT_NE(ErrorOf("Probe.Accumulate(5, 'ten')"), "");
}

TEST_F(LuaConventions, RefAndOutParametersAnnotateAsOptionalParametersAndResults) {
  const std::string text = lua.registry().Annotation(*lua.registry().Find("Probe"));
  // An out parameter may be omitted, hence integer|nil, and it adds a second integer to the
  // results after the digit itself.
  EXPECT_NE(
      text.find("---@param residue integer|nil\n---@return integer, integer\nfunction Probe.FirstDigit(i, residue)"),
      std::string::npos)
      << text;
  // With a void function the ref parameter is the one result listed.
  EXPECT_NE(text.find("---@return integer\nfunction Probe.Accumulate(amount, total)"), std::string::npos) << text;
}

// ---- writable statics ----

TEST_F(LuaConventions, WritableStaticsReadAndWriteAsFieldsOfTheClass) {
  EXPECT_EQ(Eval("Probe.limit").As<int>(), 3);
  // limit goes from 3 to 7 through Lua and the C++ static is checked directly, then the host
  // writes 11 and Lua must see that too.
  Run("Probe.limit = Probe.limit + 4  Probe.label = 'set from Lua'");
  EXPECT_EQ(Probe::limit, 7);
  EXPECT_EQ(Probe::label, "set from Lua");
  Probe::limit = 11;
  EXPECT_EQ(Eval("Probe.limit").As<int>(), 11) << "reads see the host's value, not a copy";
  EXPECT_EQ(Eval("Probe.kCeiling").As<int>(), 99);
  // ErrorOf gives "" when nothing was raised, so comparing with "" checks that the write was
  // refused; the value is checked next.
  EXPECT_NE(ErrorOf("Probe.kCeiling = 1"), "");
  EXPECT_EQ(Probe::kCeiling, 99);
  EXPECT_NE(ErrorOf("Probe.limit = 'many'"), "");
}

// ---- the caller's tables ----

TEST_F(LuaConventions, ATableKeptAsTheCallersObjectSeesLaterChanges) {
  // The host keeps the table itself, not its contents at the time of the call. 1002 is absent when
  // `before` is read and added afterwards; 1001 is removed, so the count is 1 and not 2.
  Run(R"(
    ids = { [1001] = 1 }
    Probe.Watch(ids)
    before = Probe.Watching(1002)
    ids[1002] = 1
    ids[1001] = nil
  )");
  EXPECT_FALSE(Eval("before").As<bool>());
  EXPECT_TRUE(Eval("Probe.Watching(1002)").As<bool>());
  EXPECT_FALSE(Eval("Probe.Watching(1001)").As<bool>());
  EXPECT_EQ(Eval("Probe.WatchedCount()").As<int>(), 1);
  EXPECT_TRUE(Eval("rawequal(Probe.Watched(), ids)").As<bool>()) << "handed back, it is the same table";

  // The host counts from 0 and the table from 1: Name(list, 0) reads list[1], which is 'a' at that
  // moment and 'z' later. Assigning list[3] raises the count from 2 to 3, and index 3 is then just
  // past the end, which reads as nil.
  Run("list = { 'a', 'b' }  first = Probe.Name(list, 0)  list[3] = 'c'  list[1] = 'z'");
  EXPECT_EQ(Eval("first").As<std::string>(), "a");
  EXPECT_EQ(Eval("Probe.NameCount()").As<int>(), 3);
  EXPECT_EQ(Eval("Probe.NameAt(0)").As<std::string>(), "z");
  EXPECT_TRUE(Eval("Probe.NameAt(3)").isNil());

  Run("w = { hp = 2.5 }  Probe.Weigh(w)  w.mp = 4");
  EXPECT_EQ(Eval("Probe.Weight('mp')").As<double>(), 4.0);
  // Values are converted when the host reads them, so storing the string succeeds and the error
  // appears at the Weight call.
  Run("w.hp = 'heavy'");
  EXPECT_NE(ErrorOf("Probe.Weight('hp')"), "") << "a value of the wrong type is an error, not a silent nil";
}

TEST_F(LuaConventions, NilAndClosedStatesReadAsEmptyAndNonTablesAreRefused) {
  Run("Probe.Watch(nil)");
  EXPECT_FALSE(Eval("Probe.Watching(1)").As<bool>());
  EXPECT_EQ(Eval("Probe.WatchedCount()").As<int>(), 0);
  EXPECT_NE(ErrorOf("Probe.Watch(5)").find("table"), std::string::npos);
  {
    // A second state that closes at the end of this block while Probe::watched, a static, still
    // refers to its table.
    LuaState other;
    other.DoString("t = { [7] = true }", "other");
    Probe::watched = CallerMap<int>(other.GetGlobal("t").As<LuaTable>());
    EXPECT_TRUE(Probe::watched.Contains(7));
  }
  // The holder now belongs to a closed state and must answer as an empty map instead of reaching
  // into it.
  EXPECT_FALSE(Probe::watched.Contains(7));
  EXPECT_EQ(Probe::watched.Count(), 0u);
}

// ---- date and time ----

TEST_F(LuaConventions, DateTimeCrossesAsAnObjectOrAsUnixSeconds) {
  // A point in time is seconds since 1970 in UTC, and a difference or span is seconds with a
  // fraction: one day is 86400.0, and 0.75 becomes 750 ms, doubled to 1500 ms, so 1.5. DayOfWeek
  // counts from Sunday as 0, so Thursday 29 February 2024 gives 4.
  const std::vector<LuaCase> cases = {
      {"DateTime.FromUnixSeconds(0):ToString()", "1970-01-01 00:00:00"},
      {"tostring(DateTime.New(2024, 2, 29, 12, 30, 5))", "2024-02-29 12:30:05"},
      {"DateTime.New(2024, 2, 29, 12, 30, 5).unixSeconds", "1709209805.0"},
      {"DateTime.New(2024, 2, 29).DayOfWeek", "4"},
      {"DateTime.FromUnixSeconds(1709209805.25).Millisecond", "250"},
      {"DateTime.New(1999, 12, 31, 23, 59, 59):AddSeconds(1).Year", "2000"},
      {"DateTime.New(2000, 1, 2) - DateTime.New(2000, 1, 1)", "86400.0"},
      {"DateTime.New(2000, 1, 1) < DateTime.New(2000, 1, 2)", "true"},
      {"DateTime.New(2000, 1, 1) == DateTime.FromUnixSeconds(946684800)", "true"},
      {"Probe.SecondsOf(90.5)", "90.5"},
      {"Probe.SecondsOf(DateTime.New(1970, 1, 2))", "86400.0"},
      {"Probe.Epoch():ToString()", "1970-01-01 00:00:00"},
      {"Probe.Doubled(0.75)", "1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.lua).ToString(), c.expected) << c.lua;
  EXPECT_NE(ErrorOf("DateTime.New(2023, 2, 29)").find("2023-2-29 is not a date"), std::string::npos);
  // Numbers the calendar types would wrap into a real date.
  EXPECT_NE(ErrorOf("DateTime.New(2024, 257, 1)").find("2024-257-1 is not a date"), std::string::npos);
  // Cut down to one byte, 257 becomes 1 and would pass as 1 January, so the range has to be
  // checked on the full number. Likewise 99999 does not fit a 16-bit year.
  EXPECT_NE(ErrorOf("DateTime.New(2024, 1, 257)").find("2024-1-257 is not a date"), std::string::npos);
  EXPECT_NE(ErrorOf("DateTime.New(99999, 1, 1)").find("99999-1-1 is not a date"), std::string::npos);
  EXPECT_NE(ErrorOf("Probe.SecondsOf('today')").find("DateTime"), std::string::npos);
}

}  // namespace
}  // namespace skiff::test
