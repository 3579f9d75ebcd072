// Template fields that hold lists of references (a window's components, a behaviour's injected
// nodes, a cell's components): set from the template by path before any Awake, saved back in
// the same form, and a path that leads nowhere fails naming object, component and field while
// nothing of the template stays built.
#include "LuaWindowFixture.h"
#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "lua/LuaBehaviour.h"

namespace skiff::test {
namespace {

using engine::SceneFile;
using engine::SceneObject;
using nlohmann::json;

// "Panel" with a rect transform and the component under test, a child "Title" (rect transform
// first, then a text) and a child "Icon" with an image below "Title".
json Panel(json component) {
  // The component under test is appended after the rect transform, so it sits at index 1 of the
  // panel's components. The tests that read a saved tree rely on that position.
  json tree = json::parse(R"({"name": "Panel", "components": [{"type": "RectTransform"}], "children": [
      {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text"}],
       "children": [{"name": "Icon", "components": [{"type": "Image"}]}]}]})");
  tree["components"].push_back(std::move(component));
  return tree;
}

// Gives the list tests a common parent to build under and a script that reports what it finds in
// its injected list.
class TemplateReferenceLists : public LuaWindowFixture {
 protected:
  void SetUp() override {
    LuaWindowFixture::SetUp();
    parent_ = SceneObject::Create("Canvas");
    // The script's body records as soon as it is run and reads index 2 of a list counted from 0.
    // It therefore needs at least three injected nodes, already set, by the time the behaviour
    // binds.
    Script("Cell", "record('awake ' .. InjectionList.Count .. ' ' .. InjectionList[2].sceneObject.name)");
  }
  // Instantiated panels go under this object, so an empty child list afterwards shows that nothing
  // was left behind.
  SceneObject* parent_ = nullptr;
};

TEST_F(TemplateReferenceLists, AWindowsComponentListNamesEachComponentByPathAndType) {
  // A plain path stands for the first component listed on that object: the rect transform for
  // "Title", the image for "Title/Icon". The object form picks a component by type, which the text
  // needs because it comes second on "Title". A null is a deliberately empty entry.
  SceneObject* panel = SceneFile::Instantiate(
      Panel({{"type", "UILuaWindowBase"},
             {"fields",
              {{"luaWindowComponent", json::array({"Title",
                                                   {{"path", "Title"}, {"component", "Text"}},
                                                   {{"path", "Title/Icon"}, {"component", "Image"}},
                                                   nullptr,
                                                   "Title/Icon"})}}}}),
      parent_);
  auto* window = panel->GetComponent<UILuaWindowBase>();
  ASSERT_NE(window, nullptr);
  SceneObject* title = panel->Find("Title");
  SceneObject* icon = panel->Find("Title/Icon");
  ASSERT_EQ(window->luaWindowComponent.size(), 5u);
  EXPECT_EQ(window->luaWindowComponent[0].get(), title->GetComponent<engine::RectTransform>());
  EXPECT_EQ(window->luaWindowComponent[1].get(), title->GetComponent<engine::Text>());
  EXPECT_EQ(window->luaWindowComponent[2].get(), icon->GetComponent<engine::Image>());
  // The empty entry keeps its place, so the entries after it do not move to a lower index.
  EXPECT_FALSE(window->luaWindowComponent[3]);
  EXPECT_EQ(window->luaWindowComponent[4].get(), icon->GetComponent<engine::Image>());
  EXPECT_EQ(window->GetLuaComponent(1), title->GetComponent<engine::Text>());

  // Saved in the form it was read in: the text is not the first component of "Title".
  json saved = SceneFile::SaveTree(*panel)["components"][1]["fields"]["luaWindowComponent"];
  // Saving prefers the short form. The image was given by path and type but comes back as a plain
  // path, since it is the first component of its object. The text keeps the long form, because
  // "Title" alone would load the rect transform.
  EXPECT_EQ(saved,
            json::parse(R"(["Title", {"path": "Title", "component": "Text"}, "Title/Icon", null, "Title/Icon"])"));
  // A clone must point at its own "Title", not at the one in the panel it was copied from.
  SceneObject* copy = SceneFile::Clone(*panel, parent_);
  EXPECT_EQ(copy->GetComponent<UILuaWindowBase>()->luaWindowComponent[1].get(),
            copy->Find("Title")->GetComponent<engine::Text>());
}

TEST_F(TemplateReferenceLists, ABehavioursInjectedNodesReachItsScriptBeforeAwake) {
  // An empty path means the object that carries the behaviour, so the first entry is the panel's
  // own transform.
  SceneObject* panel = SceneFile::Instantiate(
      Panel({{"type", "LuaBehaviour"},
             {"fields", {{"scriptName", "Cell"}, {"InjectionList", {"", "Title", "Title/Icon"}}}}}),
      parent_);
  auto* behaviour = panel->GetComponent<LuaBehaviour>();
  ASSERT_EQ(behaviour->InjectionList.size(), 3u);
  EXPECT_EQ(behaviour->InjectionList[0].get(), &panel->transform());
  EXPECT_EQ(behaviour->InjectionList[2].get(), &panel->Find("Title/Icon")->transform());
  // The script has already run inside `Instantiate`, and it saw the complete list: three nodes,
  // the last named "Icon".
  EXPECT_EQ(Calls(), "awake 3 Icon");
  EXPECT_EQ(SceneFile::SaveTree(*panel)["components"][1]["fields"]["InjectionList"],
            json::parse(R"(["", "Title", "Title/Icon"])"));
}

TEST_F(TemplateReferenceLists, ACellsComponentListIsSetFromTheTemplate) {
  SceneObject* panel = SceneFile::Instantiate(
      Panel({{"type", "LuaCell"},
             {"fields",
              {{"isLoopCell", false},
               {"ComponentList", json::array({{{"path", "Title"}, {"component", "Text"}}, "Title/Icon"})}}}}),
      parent_);
  auto* cell = panel->GetComponent<LuaCell>();
  ASSERT_EQ(cell->ComponentList.size(), 2u);
  EXPECT_EQ(cell->ComponentList[0].get(), panel->Find("Title")->GetComponent<engine::Text>());
  EXPECT_EQ(cell->ComponentList[1].get(), panel->Find("Title/Icon")->GetComponent<engine::Image>());
  EXPECT_FALSE(cell->isLoopCell);
}

// One failing template. `value` is JSON text placed in `field` of `component`, and `messagePart`
// is the text that must follow the prefix naming the component, object and field.
struct BadList {
  const char* name;
  const char* component;
  const char* field;
  const char* value;
  const char* messagePart;
};

// Reuses the parent and the "Cell" script of the fixture above and runs its test once per
// `BadList`.
class BadTemplateReferenceList : public TemplateReferenceLists, public ::testing::WithParamInterface<BadList> {};

TEST_P(BadTemplateReferenceList, FailsNamingObjectComponentAndFieldAndLeavesNothing) {
  const BadList& c = GetParam();
  json fields = {{c.field, json::parse(c.value)}};
  // With a script that records when it runs, the empty call list at the end proves that the
  // behaviour never woke. Without a name there would be nothing to record in either case.
  if (std::string(c.component) == "LuaBehaviour") fields["scriptName"] = "Cell";
  try {
    SceneFile::Instantiate(Panel({{"type", c.component}, {"fields", fields}}), parent_);
    FAIL() << "no error";
  } catch (const engine::SceneFileError& e) {
    // For the first case this gives: UILuaWindowBase on "Panel", field "luaWindowComponent":
    // element 1: no object at path "Title/Nope". The check is for a substring, so the error may
    // carry more text around it.
    const std::string expected =
        std::string(c.component) + " on \"Panel\", field \"" + c.field + "\": " + c.messagePart;
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
  // The frame is finished first, so that objects waiting for its end to be destroyed are gone
  // before the children are counted.
  Step();
  EXPECT_TRUE(parent_->transform().children().empty());
  EXPECT_EQ(Calls(), "");  // no Awake of the half-built template ran
}

// Element numbers in the messages count from 0, so in `["Title", "Title/Nope"]` the bad entry is
// element 1. The first string of each case becomes part of the test's name, so it must be unique
// and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTemplateReferenceList,
    ::testing::Values(
        BadList{"WindowPathMissing", "UILuaWindowBase", "luaWindowComponent", R"(["Title", "Title/Nope"])",
                "element 1: no object at path \"Title/Nope\""},
        BadList{"WindowComponentMissing", "UILuaWindowBase", "luaWindowComponent",
                R"([{"path": "Title/Icon", "component": "Text"}])",
                "element 0: no component \"Text\" at path \"Title/Icon\""},
        BadList{"WindowNotAList", "UILuaWindowBase", "luaWindowComponent", R"("Title")", "expected an array"},
        BadList{"InjectionPathMissing", "LuaBehaviour", "InjectionList", R"(["", "Gone"])",
                "element 1: no object at path \"Gone\""},
        BadList{"InjectionNotAPath", "LuaBehaviour", "InjectionList", R"([7])", "element 0: expected an object path"},
        BadList{"CellPathMissing", "LuaCell", "ComponentList", R"(["Title", "Title/Icon/Deeper"])",
                "element 1: no object at path \"Title/Icon/Deeper\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skiff::test
