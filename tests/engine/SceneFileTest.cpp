// Scene and template files: a round trip keeps objects, transforms, components and every kind
// of field; references resolve before Awake; malformed files fail with the place named and
// leave nothing behind; methods are callable by name.
#include "engine/Animation.h"
#include "engine/Reflection.h"
#include "engine/Scene.h"
#include "tests/engine/KernelTest.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

struct Tint {
  std::string name;
  int level = 0;
  // Lets the tests compare whole values with EXPECT_EQ.
  bool operator==(const Tint&) const = default;
};

}  // namespace
}  // namespace skiff::test

// A specialization has to be written in a namespace that encloses the template, so the test
// namespaces are closed above and reopened below. It must also come before SetUp registers the
// "custom" field, which is where the codec is first needed.
template <>
struct skiff::engine::FieldCodec<skiff::test::Tint> {
  static nlohmann::json ToJson(const test::Tint& t) { return {{"name", t.name}, {"level", t.level}}; }
  static test::Tint FromJson(const nlohmann::json& j) {
    // Turns a value of the wrong kind into a FieldError before at() is tried on it. The two
    // members go through their own codecs, so a wrong type inside is checked there.
    if (!j.is_object()) throw FieldError("a tint is an object");
    return {FieldCodec<std::string>::FromJson(j.at("name")), FieldCodec<int>::FromJson(j.at("level"))};
  }
};

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Has one registered field for each kind of value a file can hold, including a raw pointer, a Ref
// to an object and a Ref to a component.
class Everything : public Component {
 public:
  bool flag = false;
  int count = 0;
  float ratio = 0;
  double precise = 0;
  std::string label;
  Vector3 offset;
  Color tint;
  std::vector<int> numbers;
  Tint custom;
  SceneObject* target = nullptr;
  Ref<SceneObject> weakTarget;
  Ref<Animation> animation;
  // This and lastMessage are not registered as fields, so they never come from a file and show
  // only what the hooks and methods did.
  std::string seenInAwake;
  std::string lastMessage;

  // Copies the target's name at the moment Awake runs. "(none)" would mean that references were
  // still unresolved by then.
  void Awake() override { seenInAwake = target ? target->name() : "(none)"; }
  void Greet(std::string who) { lastMessage = "hello " + who; }
};

class SceneFileTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // The names given here are the keys used in the files' "fields" objects and in SendMessage. A
    // member without an entry is neither loaded nor saved.
    ComponentRegistry::Register<Everything>("Everything")
        .Field("flag", &Everything::flag)
        .Field("count", &Everything::count)
        .Field("ratio", &Everything::ratio)
        .Field("precise", &Everything::precise)
        .Field("label", &Everything::label)
        .Field("offset", &Everything::offset)
        .Field("tint", &Everything::tint)
        .Field("numbers", &Everything::numbers)
        .Field("custom", &Everything::custom)
        .Field("target", &Everything::target)
        .Field("weakTarget", &Everything::weakTarget)
        .Field("animation", &Everything::animation)
        .Method("Greet", &Everything::Greet);
  }

  // The references are placed to be awkward. "target" names a leaf that comes later in the file
  // than the component using it, so it cannot be resolved in a single pass. "animation" gives the
  // path of an object but stands for the Animation component on it. Fractions such as 0.5 and
  // 0.125 are exact in binary and survive a round trip without rounding.
  static nlohmann::json SampleScene() {
    return nlohmann::json::parse(R"({
      "name": "Sample",
      "objects": [
        {"name": "Root", "active": true,
         "transform": {"localPosition": {"x": 1, "y": 2, "z": 3}, "localScale": {"x": 2, "y": 2, "z": 2}},
         "components": [{"type": "Everything", "enabled": true, "fields": {
             "flag": true, "count": -7, "ratio": 0.5, "precise": 0.125, "label": "名前",
             "offset": {"x": 4, "y": 5, "z": 6}, "tint": {"r": 1, "g": 0.5, "b": 0, "a": 1},
             "numbers": [1, 2, 3], "custom": {"name": "warm", "level": 2},
             "target": "Root/Later/Leaf", "weakTarget": "Other", "animation": "Root/Later"}}],
         "children": [
           {"name": "Later", "active": false,
            "components": [{"type": "Animation", "enabled": false,
                            "fields": {"clipName": "intro", "clipLength": 1.5}}],
            "children": [{"name": "Leaf"}]}
         ]},
        {"name": "Other"}
      ]})");
  }
};

TEST_F(SceneFileTest, LoadedSceneHasItsObjectsFieldsAndForwardReferencesBeforeAwake) {
  Scene* scene = SceneManager::LoadScene(SampleScene());
  // Asserted because the checks below index both root objects.
  ASSERT_EQ(scene->rootObjects().size(), 2u);
  SceneObject* root = scene->rootObjects()[0];
  auto* e = root->GetComponent<Everything>();
  ASSERT_NE(e, nullptr);
  // Leaf lies under the inactive "Later", so this also shows that references reach objects that
  // are not active in the hierarchy.
  EXPECT_EQ(e->seenInAwake, "Leaf");
  EXPECT_EQ(e->count, -7);
  EXPECT_EQ(e->label, "名前");
  EXPECT_EQ(e->offset, (Vector3{4, 5, 6}));
  EXPECT_EQ(e->numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(e->custom, (Tint{"warm", 2}));
  EXPECT_EQ(e->weakTarget.get(), scene->rootObjects()[1]);
  ASSERT_TRUE(e->animation);
  EXPECT_EQ(e->animation->clip().name, "intro");
  EXPECT_FLOAT_EQ(e->animation->clip().length, 1.5f);
  EXPECT_FALSE(e->animation->enabled());
  EXPECT_FALSE(root->Find("Later")->activeSelf());
  EXPECT_EQ(root->transform().localPosition(), (Vector3{1, 2, 3}));
}

TEST_F(SceneFileTest, SaveThenLoadGivesTheSameFile) {
  Scene* scene = SceneManager::LoadScene(SampleScene());
  // Saved before the second load, because LoadScene destroys the objects of the scene it replaces.
  nlohmann::json saved = SceneFile::Save(*scene);
  Scene* again = SceneManager::LoadScene(saved);
  // Lets the first scene's deferred destroys finish, and checks that a frame of running changes
  // nothing that is saved.
  Step();
  // Compares one saved form with another, not with the sample text, so values the sample leaves
  // out do not matter.
  EXPECT_EQ(SceneFile::Save(*again), saved);
  EXPECT_EQ(saved["objects"][0]["components"][0]["fields"]["target"], "Root/Later/Leaf");
  EXPECT_EQ(saved["objects"][0]["children"][0]["active"], false);
}

TEST_F(SceneFileTest, TemplatesUseRootRelativePathsAndCloneKeepsThem) {
  // Paths in a template start below its root, so the button is "Body/Button" and not
  // "Window/Body/Button", whereas scene paths begin with the root object's name. The empty path
  // means the root itself.
  auto tree = nlohmann::json::parse(R"({"name": "Window", "components": [
      {"type": "Everything", "fields": {"target": "Body/Button", "weakTarget": ""}}],
      "children": [{"name": "Body", "children": [{"name": "Button"}]}]})");
  auto* parent = SceneObject::Create("Canvas");
  SceneObject* first = SceneFile::Instantiate(tree, parent);
  SceneObject* second = SceneFile::Clone(*first, parent);
  for (SceneObject* w : {first, second}) {
    auto* e = w->GetComponent<Everything>();
    // Find starts from each window in turn, so the reference must point into that window's own
    // tree.
    EXPECT_EQ(e->target, w->Find("Body/Button"));
    EXPECT_EQ(e->weakTarget.get(), w);
    EXPECT_EQ(w->parent(), parent);
  }
  // Would fail if Clone copied the pointer, leaving the second window's target inside the first.
  EXPECT_NE(first->GetComponent<Everything>()->target, second->GetComponent<Everything>()->target);
}

struct BadFile {
  const char* name;
  const char* json;
  const char* messagePart;
};

class BadSceneFileTest : public SceneFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSceneFileTest, FailsWithThePlaceNamedAndLeavesNothing) {
  // Stands in the scene that is active before the load, to show that a failed load does not
  // destroy what was already there.
  Ref<SceneObject> before = SceneObject::Create("before");
  Scene* active = SceneManager::ActiveScene();
  auto scenes = SceneManager::LoadedScenes().size();
  try {
    // Called inside a try block, not through EXPECT_THROW, because the message is checked as well
    // as the type.
    SceneManager::LoadScene(nlohmann::json::parse(GetParam().json));
    FAIL() << "no error";
  } catch (const SceneFileError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().messagePart), std::string::npos) << e.what();
  }
  // Carries out any destroy still waiting for the end of a frame, so the checks below would notice
  // if the old scene had been scheduled to go.
  Step();
  EXPECT_TRUE(before);
  EXPECT_EQ(SceneManager::ActiveScene(), active);
  EXPECT_EQ(SceneManager::LoadedScenes().size(), scenes);
  EXPECT_TRUE(Events().empty());  // no hook of a half-built tree ran
}

// Each message part pins down what the reader of the error is told. For a wrong field that is
// component, object and field; for a child that is not an object, and so has no name, it is the
// parent "A". The count 99999999999 is a valid JSON integer but is above 2147483647, the largest
// 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneFileTest,
    ::testing::Values(
        BadFile{"NotAnObject", "[1, 2]", "JSON object"},
        BadFile{"ObjectsNotArray", R"({"name": "s", "objects": {}})", "\"objects\" is not an array"},
        BadFile{"WrongFieldType",
                R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"count": "seven"}}]}]})",
                "Everything on \"A\", field \"count\""},
        BadFile{
            "IntegerOutOfRange",
            R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"count": 99999999999}}]}]})",
            "out of range"},
        BadFile{"MissingReference",
                R"({"objects": [{"name": "A", "children": [{"name": "B"}],
                    "components": [{"type": "Everything", "fields": {"target": "A/Nope"}}]}]})",
                "no object at path \"A/Nope\""},
        BadFile{"ChildNotAnObject", R"({"objects": [{"name": "A", "children": [3]}]})", "under \"A\""},
        BadFile{"ComponentWithoutType", R"({"objects": [{"name": "A", "components": [{}]}]})", "no \"type\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a wrong value for a known field, an unknown type or field does not fail the load: the
// rest of the object is still built, so count is 3. The file also has no "name", which is
// accepted.
TEST_F(SceneFileTest, UnknownTypesAndFieldsAreSkippedWithAnErrorLine) {
  Scene* scene = SceneManager::LoadScene(nlohmann::json::parse(R"({"objects": [{"name": "A", "components": [
      {"type": "NoSuchType"}, {"type": "Everything", "fields": {"nosuch": 1, "count": 3}}]}]})"));
  auto* e = scene->rootObjects()[0]->GetComponent<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->count, 3);
  EXPECT_EQ(log.Count(LogLevel::Error, "NoSuchType"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "\"nosuch\""), 1);
}

TEST_F(SceneFileTest, UnreadableFileIsAClearError) {
  // A string argument is taken as a path, and a file that cannot be read gives the same exception
  // type as a malformed one.
  EXPECT_THROW(SceneManager::LoadScene("/nonexistent/boot.json"), SceneFileError);
}

TEST_F(SceneFileTest, RegistryCreatesByNameAndCallsMethodsByName) {
  auto* o = SceneObject::Create("o");
  auto* c = o->AddComponent("Everything");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->TypeName(), "Everything");
  EXPECT_EQ(o->GetComponent("Everything"), c);
  // The result tells whether a method of that name was found, and the second argument reaches
  // Greet as its string.
  EXPECT_TRUE(o->SendMessage("Greet", "shell"));
  EXPECT_EQ(static_cast<Everything*>(c)->lastMessage, "hello shell");
  EXPECT_FALSE(o->SendMessage("Missing", ""));
  // An unknown type name gives a null pointer, not an exception, so callers have to check the
  // result.
  EXPECT_EQ(o->AddComponent("Nope"), nullptr);
  ComponentRegistry::SetField(*c, "label", "set by name");
  EXPECT_EQ(ComponentRegistry::GetField(*c, "label"), nlohmann::json("set by name"));
  // A fraction for an int field is refused, not cut down to 1.
  EXPECT_THROW(ComponentRegistry::SetField(*c, "count", 1.5), FieldError);
}

TEST_F(SceneFileTest, AnimationPlaysForItsClipLength) {
  auto* a = SceneObject::Create("o")->AddComponent<Animation>();
  a->clipLength = 0.3f;
  // Runs the component's first frame before Play, so the frames counted below all belong to the
  // clip.
  Step();
  a->Play();
  EXPECT_TRUE(a->isPlaying());
  // With frames of 0.1 seconds, two of them make 0.2, short of the clip's 0.3. The third frame
  // reaches the end and playing stops.
  Step(2);
  EXPECT_TRUE(a->isPlaying());
  Step();
  EXPECT_FALSE(a->isPlaying());
}

}  // namespace
}  // namespace skiff::test
