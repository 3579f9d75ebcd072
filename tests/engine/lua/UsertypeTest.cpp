// Bound classes as Lua sees them: class tables, statics with a dot, methods with a colon, fields
// and properties as fields, inheritance, overloads, most-derived pushing and object identity.
#include <memory>

#include "LuaFixture.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

// Two small C++ classes, a base and a derived one, are bound into a Lua state, and script chunks
// then act on objects whose C++ side the tests read directly. SetUp makes both bindings before a
// test body runs; the body puts an object into a global, runs a chunk and compares fields or
// returned values. Chunks of one test share their globals, so a later Eval sees what an earlier
// Run stored. Refused operations go through ErrorOf, which hands back the message text.
struct Widget {
  virtual ~Widget() = default;
  std::string label = "w";
  int clicks = 0;
  const int id = 7;
  std::vector<int> history;
  std::string Describe() const { return label + ":" + std::to_string(clicks); }
  void Click() {
    ++clicks;
    history.push_back(clicks);
  }
  // One value for the whole process: SetUp does not reset it, so a test must write it before it
  // expects a certain number.
  static int created;
  static std::string Kind() { return "widget"; }
};
int Widget::created = 0;

struct Button : Widget {
  float width = 1.5f;
  bool pressed = false;
  float Width() const { return width; }
  void SetWidth(float w) { width = w; }
  std::string Press(int times) {
    pressed = true;
    return "pressed " + std::to_string(times);
  }
  std::string Press(const std::string& how) {
    pressed = true;
    return "pressed " + how;
  }
};

class Usertypes : public LuaTest {
 protected:
  void SetUp() override {
    BindClass<Widget>(lua, "Widget")
        .Constructor<>()
        .Field("label", &Widget::label)
        .Field("clicks", &Widget::clicks)
        .Field("id", &Widget::id)
        .Field("history", &Widget::history)
        .Method("Describe", &Widget::Describe)
        .Method("Click", &Widget::Click)
        .StaticField("created", &Widget::created)
        .Static("Kind", &Widget::Kind);
    // The dotted name makes the class reachable as UI.Button. Property takes a getter with an
    // optional setter: width passes through both, pressed has a getter alone. The casts each pick
    // one overload of Press, since the bare member address would be ambiguous, and both overloads
    // share one Lua name.
    BindClass<Button>(lua, "UI.Button")
        .Base<Widget>()
        .Constructor<>()
        .Property("width", &Button::Width, &Button::SetWidth)
        .Property("pressed", [](const Button& b) { return b.pressed; })
        .Method("Press", static_cast<std::string (Button::*)(int)>(&Button::Press))
        .Method("Press", static_cast<std::string (Button::*)(const std::string&)>(&Button::Press));
  }
};

TEST_F(Usertypes, MembersReadNaturally) {
  Widget w;
  lua.SetGlobal("w", &w);
  Run("w.label = 'ok'; w:Click(); w:Click(); Widget.created = 3");
  EXPECT_EQ(w.label, "ok");
  EXPECT_EQ(w.clicks, 2);
  EXPECT_EQ(Widget::created, 3);
  EXPECT_EQ(Eval("w:Describe()").As<std::string>(), "ok:2");
  EXPECT_EQ(Eval("Widget.Kind()").As<std::string>(), "widget");
  EXPECT_EQ(Eval("Widget.created").As<int>(), 3);
  EXPECT_EQ(Eval("w.id").As<int>(), 7);
  // Reading an unknown member gives nil, whereas the next test shows that writing one is an error.
  EXPECT_TRUE(Eval("w.nothing").isNil());
}

TEST_F(Usertypes, WritesThatCannotHappenAreErrors) {
  Widget w;
  lua.SetGlobal("w", &w);
  struct Case {
    const char* chunk;
    const char* message;
  };
  // A call with a dot passes no self: w.Click() arrives without an object, and b.Press(w, 1) hands
  // a plain Widget to a method of the derived class. Both must fail with a message that names the
  // types.
  const Case cases[] = {
      {"w.id = 8", "no member 'id'"},
      {"w.labell = 'typo'", "no member 'labell'"},
      {"w.clicks = 'many'", "integer expected, got string"},
      {"Widget.Nope = 1", "no static member 'Nope'"},
      {"w.Click()", "Widget expected, got no value"},
      {"local b = UI.Button(); b.Press(w, 1)", "UI.Button:Press' takes (Widget, number)"},
      {"w.clicks = UI.Button()", "integer expected, got UI.Button"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    std::string error = ErrorOf(c.chunk);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A refused assignment stores nothing, so the count is still the initial 0 after the string and
  // the button were turned down.
  EXPECT_EQ(w.clicks, 0);
}

TEST_F(Usertypes, DerivedClassUsesBaseMembersAndOverloads) {
  // b is not local, so it becomes a global that the Eval calls below can reach. label and Click
  // come from the Widget binding, and width = 3 ends in SetWidth.
  Run("b = UI.Button(); b.label = 'go'; b:Click(); b.width = 3");
  EXPECT_EQ(Eval("b:Describe()").As<std::string>(), "go:1");
  EXPECT_FLOAT_EQ(Eval("b.width").As<float>(), 3.0f);
  EXPECT_EQ(Eval("b:Press(2)").As<std::string>(), "pressed 2");
  EXPECT_EQ(Eval("b:Press('hard')").As<std::string>(), "pressed hard");
  EXPECT_TRUE(Eval("b.pressed").As<bool>());
  EXPECT_EQ(Eval("UI.Button.Kind()").As<std::string>(), "widget");  // statics inherit too
  EXPECT_NE(ErrorOf("b:Press({})").find("no form of 'UI.Button:Press'"), std::string::npos);
  // A Button is usable where a Widget is wanted.
  auto* asWidget = Eval("b").As<Widget*>();
  ASSERT_NE(asWidget, nullptr);
  EXPECT_EQ(asWidget->label, "go");
}

TEST_F(Usertypes, BasePointerArrivesAsItsMostDerivedClass) {
  Button button;
  // Widget has no Press, so the call below works only when the push looks up the runtime class.
  // The virtual destructor makes that possible, as it gives Widget runtime type information.
  Widget* plain = &button;
  lua.SetGlobal("x", plain);
  EXPECT_EQ(Eval("x:Press(1)").As<std::string>(), "pressed 1");
  EXPECT_TRUE(button.pressed);
}

TEST_F(Usertypes, OneObjectIsOneLuaValue) {
  Widget w;
  lua.SetGlobal("a", &w);
  lua.SetGlobal("b", &w);
  // rawequal ignores an __eq metamethod, so true means one and the same Lua value, not two
  // wrappers that compare equal. Table keys follow the same raw rule, hence the lookup through b
  // below.
  EXPECT_TRUE(Eval("rawequal(a, b)").As<bool>());
  Run("seen = {}; seen[a] = 1");
  EXPECT_EQ(Eval("seen[b]").As<int>(), 1);
}

TEST_F(Usertypes, FieldOfObjectTypeIsALiveView) {
  Widget w;
  lua.SetGlobal("w", &w);
  Run("h = w.history; h:Add(5)");
  w.history.push_back(6);
  // The 5 came from Lua and the 6 from C++; if h were a copy, this vector would hold the 6 alone.
  EXPECT_EQ(w.history, (std::vector<int>{5, 6}));
  EXPECT_EQ(Eval("h.Count").As<int>(), 2);
  // A view into a Lua-owned object keeps its owner alive.
  Run("local o = Widget(); o.history:Add(1); view = o.history; o = nil; collectgarbage(); collectgarbage()");
  EXPECT_EQ(Eval("view[0]").As<int>(), 1);
}

TEST_F(Usertypes, SharedObjectsStayWithLuaAsLongAsItHoldsThem) {
  auto w = std::make_shared<Widget>();
  std::weak_ptr<Widget> watch = w;
  lua.SetGlobal("s", w);
  w.reset();
  EXPECT_FALSE(watch.expired());
  // Lua holds the last strong reference here. An object with a finalizer is finalized in one
  // collection and its memory freed in a later one, so two full passes leave nothing behind.
  Run("s:Click(); s = nil; collectgarbage(); collectgarbage()");
  EXPECT_TRUE(watch.expired());
}

TEST_F(Usertypes, RestArgumentsAndMultipleResults) {
  // Binding Widget again adds to the class: Describe still answers at the end of this test. tag
  // takes the first argument and rest the others, nil included, so ('t', 1, nil, 'x') gives a
  // count of 3 and four results.
  BindClass<Widget>(lua, "Widget").Static("Echo", [](const std::string& tag, VarArgs rest) {
    LuaValues out{LuaValue(tag + ":" + std::to_string(rest.values.size()))};
    out.insert(out.end(), rest.values.begin(), rest.values.end());
    return out;
  });
  auto r = lua.DoString("return Widget.Echo('t', 1, nil, 'x')", "t");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].As<std::string>(), "t:3");
  EXPECT_EQ(r[1].As<int>(), 1);
  EXPECT_TRUE(r[2].isNil());
  EXPECT_EQ(r[3].As<std::string>(), "x");
  // Host values become Lua values for argument arrays.
  Widget w;
  LuaValue asValue = LuaValue::Of(lua.get(), &w);
  EXPECT_EQ(asValue.As<Widget*>(), &w);
  auto f = Eval("function(o, n) o.clicks = n return o:Describe() end").As<LuaFunction>();
  const LuaValue args[] = {asValue, LuaValue(4)};
  EXPECT_EQ(f.Call(args).at(0).As<std::string>(), "w:4");
}

enum class Mood { Calm = 1, Angry = 7 };
struct Window {
  struct RedDot {
    std::string path;
  };
  Mood mood = Mood::Calm;
};

TEST_F(Usertypes, NestedClassesEnumsAndAbsentFunctions) {
  // The nested class is bound before its parent: both stay reachable.
  BindClass<Window::RedDot>(lua, "Window.RedDot").Constructor<>().Field("path", &Window::RedDot::path);
  BindClass<Window>(lua, "Window").Constructor<>().Field("mood", &Window::mood);
  BindEnum<Mood>(lua, "Mood", {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}});
  Run("dot = Window.RedDot(); dot.path = 'a/b'; w = Window(); w.mood = Mood.Angry");
  EXPECT_EQ(Eval("dot.path").As<std::string>(), "a/b");
  EXPECT_EQ(Eval("w").As<Window*>()->mood, Mood::Angry);
  EXPECT_EQ(Eval("Mood.Calm").As<Mood>(), Mood::Calm);
  // A function the script did not define reads as an empty callback, not an error.
  LuaTable env = lua.NewEnvironment();
  EXPECT_FALSE(env.RawGet<Action>("Awake"));
  EXPECT_FALSE(env.RawGet<std::function<void(int)>>("RefreshData"));
  EXPECT_THROW(env.RawGet<Widget>("missing"), LuaException);
}

}  // namespace
}  // namespace skiff::test
