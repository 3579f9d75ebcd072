// Asset references in templates and data assets, resolved through the bundle manager: each held
// reference counts once on its bundle and is given back with its object; a reference that leads
// nowhere fails the whole instantiation and gives back what was already counted.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/AssetReferenceResolver.h"
#include "assets/ResourcesMgr.h"
#include "engine/AssetReference.h"
#include "engine/Record.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"
#include "engine/animation/CurveCodec.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiComponents.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

using engine::AssetRef;
using engine::RecordFields;

// Follows asset references from the key written in a template or data asset to the loaded object,
// and uses the bundles' reference counts to show who still holds what. The record structs and the
// holder component expose their fields by name; the fixture registers the holder, writes small
// bundles under the matching keys and starts the manager. The tests then instantiate, clone, edit
// or read such data and compare counts while the holders live and after they go. A bundle absent
// from the manager's cache reads as -1000, one fully given back as 0.
struct BackLayer {
  AssetRef<engine::Sprite> sprite;
  float speed = 1;
  static void Fields(RecordFields<BackLayer>& f) {
    f.Field("sprite", &BackLayer::sprite).Field("speed", &BackLayer::speed);
  }
};

// Its background asks for a texture while the layers ask for sprites, yet the keys look alike:
// "Badge.png" gives the texture here and the sprite in ReferenceHolder. The type argument of
// AssetRef picks the object behind the key.
struct Level {
  AssetRef<engine::TextureAsset> background;
  std::vector<BackLayer> layers;
  static void Fields(RecordFields<Level>& f) {
    f.Field("background", &Level::background).Field("layers", &Level::layers);
  }
};

// Covers the shapes a reference can take in a component: single fields of three asset kinds,
// references inside a list of records, and a list of bare references.
class ReferenceHolder : public engine::Component {
 public:
  AssetRef<engine::Sprite> sprite;
  AssetRef<engine::DataAsset> curve;
  AssetRef<engine::AudioClip> clip;
  std::vector<BackLayer> layers;
  std::vector<AssetRef<engine::Sprite>> icons;
};

// The clip is written in the object form and the other references as bare keys, and the icons end
// in a null, so both spellings and an empty reference get loaded.
const nlohmann::json kHolderTree = nlohmann::json::parse(R"({
  "name": "Holder",
  "components": [{"type": "ReferenceHolder", "fields": {
    "sprite": "Badge.png",
    "curve": "Jump.asset",
    "clip": {"asset": "Click.wav"},
    "layers": [{"sprite": "Star.png", "speed": 0.5}, {"sprite": "Badge.png", "speed": 2}],
    "icons": ["Star.png", null]
  }}]
})");

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class AssetReferences : public AssetsFixture {
 protected:
  // The order matters: the base creates the data folder the bundles are written to, and Start
  // writes the manifest and records from the bundles added so far. A bundle added after Start
  // would be missing from both.
  void SetUp() override {
    AssetsFixture::SetUp();
    engine::ComponentRegistry::Register<ReferenceHolder>("ReferenceHolder")
        .Field("sprite", &ReferenceHolder::sprite)
        .Field("curve", &ReferenceHolder::curve)
        .Field("clip", &ReferenceHolder::clip)
        .Field("layers", &ReferenceHolder::layers)
        .Field("icons", &ReferenceHolder::icons);
    // Each sprite sits under a texture entry that carries the .png ending, and the fixture records
    // top-level entries. The key is therefore "Badge.png" while the loaded sprite is named
    // "Badge".
    AddSpriteBundle("icons_1.u", {"Badge", "Star"});
    engine::BundleWriter data;
    data.AddJson("Jump.asset", engine::AssetType::DataAsset,
                 engine::DataAsset::Payload("Curve", {{"keys", {0, 1, 0}}}));
    // The textures and sprites named here live in icons_1.u, though data_2.u is added without
    // dependencies: the link is made by record key. The layer leaves out its speed so that the
    // default of 1 applies.
    data.AddJson("Level.asset", engine::AssetType::DataAsset,
                 engine::DataAsset::Payload("Level", nlohmann::json::parse(R"({"background": "Badge.png",
                                                        "layers": [{"sprite": "Star.png"}]})")));
    data.AddJson(
        "Arc.asset", engine::AssetType::DataAsset,
        engine::DataAsset::Payload("ACurve", nlohmann::json::parse(R"({"curve": {"keys": [[0, 0], [1, 2]]}})")));
    // One entry of each form: the key of an asset in this same bundle, a curve written inline, and
    // a null.
    data.AddJson("CurveConfig.asset", engine::AssetType::DataAsset,
                 engine::DataAsset::Payload("CurveConfig", nlohmann::json::parse(R"({"curveList": [
                   "Arc.asset", {"name": "Dip", "curve": {"keys": [[0, 0], [1, -1]]}}, null]})")));
    AddBundle("data_2.u", data);
    AddClickBundle("sound_3.u");
    // A real font file: a font entry is opened (every face) when it loads.
    std::ifstream font(kFontFile, std::ios::binary);
    engine::BundleWriter fonts;
    fonts.Add("Title.ttf", engine::AssetType::Font,
              std::vector<std::uint8_t>((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>()));
    // Reading through streambuf iterators does not touch the stream's state flags, so this still
    // tells whether the file could be opened. Without the font the bundle is left out, and the
    // font case below is skipped.
    if (font) AddBundle("fonts_4.u", fonts);
    Start();
  }

  // Reference counts of the three bundles, in the order icons, data, sound.
  std::vector<int> Counts() { return {RefCount("icons_1.u"), RefCount("data_2.u"), RefCount("sound_3.u")}; }

  // The template is a temporary that is gone when this returns, so counts read afterwards belong
  // to the scene objects. A bad reference surfaces here as SceneFileError.
  engine::SceneObject* Instantiate(const nlohmann::json& tree) {
    return engine::SceneObjectTemplate("Holder.prefab", tree).Instantiate();
  }
};

TEST_F(AssetReferences, EachInstanceCountsItsReferencesAndGivesThemBackWhenDestroyed) {
  engine::SceneObject* first = Instantiate(kHolderTree);
  // icons: the sprite, two layers and one icon; data: the curve; sound: the clip.
  EXPECT_EQ(Counts(), (std::vector<int>{4, 1, 1}));
  engine::SceneObject* second = Instantiate(kHolderTree);
  EXPECT_EQ(Counts(), (std::vector<int>{8, 2, 2}));

  auto* holder = second->GetComponent<ReferenceHolder>();
  ASSERT_TRUE(holder && holder->sprite && holder->curve && holder->clip);
  EXPECT_EQ(holder->sprite->name(), "Badge");
  EXPECT_EQ(holder->sprite->texture()->width(), 2);
  EXPECT_EQ(holder->curve->typeName(), "Curve");
  EXPECT_EQ(holder->clip->frequency(), 8000);
  ASSERT_EQ(holder->layers.size(), 2u);
  EXPECT_EQ(holder->layers[0].sprite->name(), "Star");
  EXPECT_EQ(holder->layers[1].speed, 2.0f);
  ASSERT_EQ(holder->icons.size(), 2u);
  EXPECT_EQ(holder->icons[0].key(), "Star.png");
  // A null entry keeps its place in the list as an empty reference.
  EXPECT_FALSE(holder->icons[1]);
  // Instances share the loaded asset rather than copies of it.
  EXPECT_EQ(first->GetComponent<ReferenceHolder>()->sprite.get(), holder->sprite.get());

  engine::DestroyImmediate(first);
  EXPECT_EQ(Counts(), (std::vector<int>{4, 1, 1}));
  // DestroyImmediate gives the references back before it returns; after Destroy a frame is stepped
  // before the counts are read.
  engine::Destroy(second);
  Step();
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0}));
}

TEST_F(AssetReferences, SavedTreesNameTheKeysAndClonesCountAgain) {
  engine::SceneObject* original = Instantiate(kHolderTree);
  // The clip was loaded from the object form but is saved as a bare key, like the others.
  const auto fields = engine::SceneFile::SaveTree(*original)["components"][0]["fields"];
  EXPECT_EQ(fields["sprite"], "Badge.png");
  EXPECT_EQ(fields["clip"], "Click.wav");
  EXPECT_EQ(fields["layers"][1], nlohmann::json::parse(R"({"sprite": "Badge.png", "speed": 2.0})"));
  EXPECT_EQ(fields["icons"], nlohmann::json::parse(R"(["Star.png", null])"));
  engine::SceneObject* copy = engine::SceneFile::Clone(*original);
  // The clone takes references of its own: 4 + 4 on the icons, 1 + 1 on the data and on the sound.
  EXPECT_EQ(Counts(), (std::vector<int>{8, 2, 2}));
  engine::DestroyImmediate(original);
  engine::DestroyImmediate(copy);
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0}));
}

// Components that hold an asset as a plain pointer (an image's sprite, a source's clip) keep the
// counted reference of the key their template names.
TEST_F(AssetReferences, AssetPointersInATemplateLoadCountedAndAreWrittenBackAsTheirKeys) {
  engine::RegisterUiComponents();
  engine::RegisterAudioComponents();
  struct Case {
    const char* component;
    const char* field;
    const char* key;
    const char* bundle;
    // Looks at the asset through the component's own pointer, so a count without a usable asset
    // behind it does not pass.
    std::function<bool(engine::SceneObject&)> loaded;
  };
  const std::vector<Case> cases{
      {"Image", "sprite", "Badge.png", "icons_1.u",
       [](engine::SceneObject& o) {
         auto* image = o.GetComponent<engine::Image>();
         return image && image->sprite && image->sprite->texture() && image->sprite->name() == "Badge";
       }},
      {"AudioSource", "clip", "Click.wav", "sound_3.u",
       [](engine::SceneObject& o) {
         auto* source = o.GetComponent<engine::AudioSource>();
         return source && source->clip && source->clip->samples() == 800 && source->clip->name() == "Click";
       }},
      {"Text", "font", "Title.ttf", "fonts_4.u",
       [](engine::SceneObject& o) {
         auto* text = o.GetComponent<engine::Text>();
         return text && text->font && text->face() && text->face()->familyName() == "DejaVu Sans";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.component);
    // GTEST_SKIP returns from the whole test body, so a case placed after the font would go unrun
    // on a machine without it.
    if (std::string(c.bundle) == "fonts_4.u" && !std::filesystem::exists(kFontFile)) {
      GTEST_SKIP() << "font " << kFontFile << " is not installed (install-deps)";  // the last case
    }
    // The RectTransform takes index 0, which puts the component under test at index 1 when the
    // saved tree is read below.
    nlohmann::json tree = nlohmann::json::parse(R"({"name": "Holder", "components": [{"type": "RectTransform"}]})");
    tree["components"].push_back({{"type", c.component}, {"fields", {{c.field, c.key}}}});
    engine::SceneObject* first = Instantiate(tree);
    engine::SceneObject* second = Instantiate(tree);
    EXPECT_EQ(RefCount(c.bundle), 2);
    EXPECT_TRUE(c.loaded(*first));
    EXPECT_EQ(engine::SceneFile::SaveTree(*first)["components"][1]["fields"][c.field], c.key);

    engine::DestroyImmediate(first);
    EXPECT_EQ(RefCount(c.bundle), 1);
    engine::DestroyImmediate(second);
    EXPECT_EQ(RefCount(c.bundle), 0);
  }
}

// A sprite the resources facade put on an image is held as a template's is: counted while shown
// and named by its record key, so a copy of the image loads it again. A sprite cut at run time
// has no key and is saved as nothing.
TEST_F(AssetReferences, AnImageSpriteFromTheFacadeIsCopiedByItsKey) {
  engine::RegisterUiComponents();
  // Searches by type, since the position of the Image among the saved components is not fixed
  // here.
  const auto savedSprite = [](engine::SceneObject& object) {
    const nlohmann::json tree = engine::SceneFile::SaveTree(object);
    for (const auto& component : tree["components"])
      if (component["type"] == "Image") return component["fields"]["sprite"];
    // A string instead of null, so that the is_null check below fails if the Image itself is
    // missing from the tree.
    return nlohmann::json("(no image saved)");
  };
  auto* original = engine::SceneObject::Create("Badge");
  auto* image = original->AddComponent<engine::Image>();
  // The facade is asked for the bare name "Badge", yet the saved field must hold the record key
  // "Badge.png", or the clone could not load it.
  Run(ResourcesMgr::SetSprite(image, "Badge", Action::FromFunction([] {})));
  ASSERT_TRUE(image->sprite && image->sprite->texture());
  EXPECT_EQ(RefCount("icons_1.u"), 1);
  EXPECT_EQ(savedSprite(*original), "Badge.png");

  engine::SceneObject* copy = engine::SceneFile::Clone(*original);
  ASSERT_NE(copy, nullptr);
  auto* copied = copy->GetComponent<engine::Image>();
  ASSERT_TRUE(copied && copied->sprite);
  EXPECT_EQ(copied->sprite.get(), image->sprite.get());
  EXPECT_EQ(RefCount("icons_1.u"), 2);
  EXPECT_EQ(Errors(), std::vector<std::string>{});

  engine::DestroyImmediate(copy);
  // The new sprite keeps using the old one's texture, but the count belongs to the sprite that was
  // replaced. With the copy already destroyed, the count goes from 1 to 0.
  image->sprite = engine::Sprite::Create(image->sprite->texture(), {0, 0, 1, 1}, {0.5f, 0.5f}, "Cut");
  EXPECT_EQ(RefCount("icons_1.u"), 0) << "the image let the facade's sprite go";
  EXPECT_TRUE(savedSprite(*original).is_null());
  copy = engine::SceneFile::Clone(*original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponent<engine::Image>()->sprite, nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(AssetReferences, SettingAFieldSwapsTheCountedReference) {
  engine::SceneObject* object = Instantiate(kHolderTree);
  auto* holder = object->GetComponent<ReferenceHolder>();
  // Null gives the clip back and takes nothing, so only the sound count moves, from 1 to 0.
  engine::ComponentRegistry::SetField(*holder, "clip", nullptr);
  EXPECT_EQ(Counts(), (std::vector<int>{4, 1, 0}));
  engine::ComponentRegistry::SetField(*holder, "sprite", "Star.png");
  EXPECT_EQ(Counts(), (std::vector<int>{4, 1, 0}));  // one given back, one taken
  EXPECT_EQ(holder->sprite->name(), "Star");
  engine::DestroyImmediate(object);
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0}));
}

TEST_F(AssetReferences, ABadReferenceFailsTheTemplateAndGivesBackWhatWasCounted) {
  struct Case {
    const char* name;
    const char* field;
    nlohmann::json value;
    // Matched as a part of the exception text, so the loader may put more context around it.
    std::string message;
  } cases[] = {
      {"unknown key in a list of records", "layers",
       nlohmann::json::parse(R"([{"sprite": "Star.png"}, {"sprite": "Missing.png"}])"),
       "field \"layers\": element 1: field \"sprite\": no asset record \"Missing.png\""},
      {"asset of another kind", "clip", "Jump.asset", "field \"clip\": asset \"Jump.asset\" is no audio clip"},
      {"misspelt record member", "layers", nlohmann::json::parse(R"([{"sprit": "Star.png"}])"),
       "element 0: no field \"sprit\" in this record"},
      {"not a key", "sprite", 7, "expected an asset's record key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes one field of a fresh copy; the other fields stay valid and may already be
    // counted when the bad one is met.
    nlohmann::json tree = kHolderTree;
    tree["components"][0]["fields"][c.field] = c.value;
    // Compared again after the failure, to show that no half-built object stays in the scene.
    const auto objects = engine::SceneManager::ActiveScene()->rootObjects().size();
    try {
      Instantiate(tree);
      ADD_FAILURE() << "instantiated";
    } catch (const engine::SceneFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(engine::SceneManager::ActiveScene()->rootObjects().size(), objects);
    // At most zero, not exactly zero: a bundle the failed attempt never reached is not in the
    // cache and reads as -1000.
    for (int count : Counts()) EXPECT_LE(count, 0);
  }
}

TEST_F(AssetReferences, DataAssetsResolveTheirReferencesWhenRead) {
  auto level = AssetBundleManager::Instance().LoadAsset<engine::DataAsset>("Level.asset");
  ASSERT_TRUE(level);
  EXPECT_EQ(RefCount("data_2.u"), 1);
  {
    // The record owns its references, background and one layer, so the icons count is 2 inside
    // this scope and 0 once it closes. The data asset itself stays held by level.
    const Level read = level->Read<Level>();
    EXPECT_EQ(read.background->texture()->width(), 2);
    ASSERT_EQ(read.layers.size(), 1u);
    EXPECT_EQ(read.layers[0].sprite->name(), "Star");
    EXPECT_EQ(read.layers[0].speed, 1.0f);  // the record's default
    EXPECT_EQ(RefCount("icons_1.u"), 2);
  }
  EXPECT_EQ(RefCount("icons_1.u"), 0);
}

TEST(AssetReferenceWithoutResolver, NamesTheKey) {
  // The resolver is shared static state and no fixture resets it here, so it is remembered and put
  // back for the tests that follow.
  engine::AssetResolver* installed = engine::AssetResolver::Installed();
  engine::AssetResolver::Install(nullptr);
  try {
    (void)engine::AssetRef<engine::Sprite>::Resolve("Badge.png");
    ADD_FAILURE() << "resolved";
  } catch (const engine::FieldError& e) {
    EXPECT_STREQ(e.what(), "asset \"Badge.png\": no asset resolver is installed");
  }
  engine::AssetResolver::Install(installed);
}

// A curve table names its curves by their ACurve assets, each counted on its bundle while the
// table holds it, or writes them inline.
TEST_F(AssetReferences, CurveTablesLoadTheirCurveAssetsCounted) {
  auto table = AssetBundleManager::Instance().LoadAsset<engine::DataAsset>("CurveConfig.asset");
  ASSERT_TRUE(table);
  EXPECT_EQ(RefCount("data_2.u"), 1);
  {
    // Arc.asset lies in the same bundle as the table, so data_2.u goes from 1 for the table to 2
    // while config lives. The inline curve and the null add nothing.
    const engine::CurveConfig config = engine::ReadCurveConfig(table->data());
    ASSERT_EQ(config.curveList.size(), 3u);
    ASSERT_TRUE(config.curveList[0] && config.curveList[1]);
    EXPECT_EQ(config.curveList[0]->name, "Arc");
    // Halfway between the keys (0, 0) and (1, 2) the value is 1.
    EXPECT_FLOAT_EQ(config.curveList[0]->curve.Evaluate(0.5f), 1);
    EXPECT_EQ(config.curveList[1]->name, "Dip");
    EXPECT_EQ(config.curveList[2], nullptr);
    EXPECT_EQ(RefCount("data_2.u"), 2);
  }
  EXPECT_EQ(RefCount("data_2.u"), 1);
  try {
    // Level.asset exists but is a data asset of another type. The count of 1 checked afterwards is
    // the table's own, so the failed read kept nothing.
    engine::ReadCurveConfig(nlohmann::json::parse(R"({"curveList": ["Level.asset"]})"));
    ADD_FAILURE() << "read";
  } catch (const engine::FieldError& e) {
    EXPECT_NE(std::string(e.what()).find("curveList entry 0: asset \"Level.asset\" is no curve"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(RefCount("data_2.u"), 1);
}

}  // namespace
}  // namespace skiff::test
