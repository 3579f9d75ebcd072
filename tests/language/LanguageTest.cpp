// Languages: the translation rule in the source language and another, each MultiType through
// SetValue (the image kinds load through the resources facade from a real bundle), formatted
// keys, the marker on a template object, and the shield word list loaded from content.
#include <gtest/gtest.h>

#include "engine/SceneFile.h"
#include "engine/text/ShieldWord.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UiComponents.h"
#include "language/MultiLanguage.h"
#include "language/ShieldWordList.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

// Checks the translation layer through its static state, which the fixture resets around each test
// because it would otherwise outlive it. The tests choose a language type first and hand over a
// table second, since a table offered while the type is 0 is ignored. Keys then go through direct
// lookups, through SetValue on components whose shown content is the key, and through a marker
// that translates when its object is created. Picture and word list content comes from bundles
// prepared before Start, and pictures arrive some frames after the call that asked for them.
std::shared_ptr<MapLanguageTable> Table(std::map<std::string, std::string> entries) {
  auto table = std::make_shared<MapLanguageTable>();
  table->entries = std::move(entries);
  return table;
}

class LanguageTest : public AssetsFixture {
 protected:
  // The base fixture comes up first; language state and shield words are then emptied so that no
  // table or word from an earlier test can decide a result here.
  void SetUp() override {
    AssetsFixture::SetUp();
    MultiLanguage::Reset();
    engine::ShieldWord::Instance().Clear();
  }
  void TearDown() override {
    MultiLanguage::Reset();
    engine::ShieldWord::Instance().Clear();
    AssetsFixture::TearDown();
  }
  // The object's name matters: the error table in SetValueForEachMultiType expects "Label" in its
  // message.
  engine::Text* MakeText(const std::string& shown) {
    auto* text = engine::SceneObject::Create("Label")->AddComponent<engine::Text>();
    text->text = shown;
    return text;
  }
};

TEST_F(LanguageTest, SourceLanguageLeavesEverythingAsItIs) {
  auto table = Table({{"确定", "OK"}, {"{0}级", "Level {0}"}});
  // After Reset the language type is still the source one, so this table is refused and
  // LanguageDict stays null.
  MultiLanguage::SetTargetLanguageDict(table);
  EXPECT_EQ(MultiLanguage::LanguageDict, nullptr) << "ignored in the source language";
  MultiLanguage::CurLanguageType = 2;
  MultiLanguage::SetTargetLanguageDict(table);
  MultiLanguage::CurLanguageType = 0;  // switching back keeps the table but stops translating
  EXPECT_EQ(MultiLanguage::LanguageDict, table);
  EXPECT_EQ(MultiLanguage::GetValue("确定"), "确定");
  // Formatting still happens without translation: the key itself serves as the pattern, so "{0}级"
  // with 5 gives "5级".
  EXPECT_EQ(MultiLanguage::GetParamValue("{0}级", std::vector<FormatArg>{5}), "5级");
  auto* text = MakeText("确定");
  MultiLanguage::SetValue(text, MultiType::MT_Text);
  MultiLanguage::SetLanguageValueWithKey("确定", text);
  EXPECT_EQ(text->text, "确定");
  // The type is 0 again here, so the replacement is refused although a table is already held, and
  // the earlier one stays in place.
  const auto replacement = Table({{"确定", "Okay"}});
  MultiLanguage::SetTargetLanguageDict(replacement);
  EXPECT_EQ(MultiLanguage::LanguageDict, table) << "the table is left unchanged";
}

TEST_F(LanguageTest, TranslationRuleAndFormattedKeys) {
  MultiLanguage::CurLanguageType = 2;
  // Two entries are there for edge cases: one maps to an empty translation, and "{1}" asks for a
  // second argument that the call below does not supply.
  MultiLanguage::SetTargetLanguageDict(Table({{"确定", "OK"}, {"{0}级", "Level {0}"}, {"空", ""}, {"{1}", "{1}"}}));
  struct Lookup {
    std::string key;
    std::string value;
  };
  // A hit gives the translation; a key that is absent and a key whose translation is empty both
  // give back the key, so a label never turns blank through the table.
  for (const Lookup& l : {Lookup{"确定", "OK"}, Lookup{"取消", "取消"}, Lookup{"空", "空"}})
    EXPECT_EQ(MultiLanguage::GetValue(l.key), l.value) << l.key;
  EXPECT_EQ(MultiLanguage::GetParamValue("{0}级", std::vector<FormatArg>{5}), "Level 5");
  // With one argument index 0 is the last valid one, so "{1}" raises FormatError instead of
  // leaving the placeholder in the text.
  EXPECT_THROW(MultiLanguage::GetParamValue("{1}", std::vector<FormatArg>{5}), FormatError);

  auto* text = MakeText("确定");
  auto* image = engine::SceneObject::Create("Icon")->AddComponent<engine::Image>();
  // The key is translated before the arguments go in: "{0}级" becomes "Level {0}", then "Level 7".
  // Formatting first would produce "7级", which is not in the table.
  MultiLanguage::SetLanguageValueWithKey("{0}级", text, std::vector<FormatArg>{7});
  EXPECT_EQ(text->text, "Level 7");
  MultiLanguage::SetLanguageValueWithKey("确定", text);
  EXPECT_EQ(text->text, "OK");
  MultiLanguage::SetLanguageValueWithKey("确定", image);  // not a text: nothing happens
  EXPECT_FALSE(image->sprite);
}

TEST_F(LanguageTest, SetValueForEachMultiType) {
  AddSpriteBundle("icons.u", {"btn_cn", "btn_en"});
  Start();
  MultiLanguage::CurLanguageType = 2;
  // The picture is mapped both with and without its extension, so either spelling of the name a
  // component reports finds an entry.
  MultiLanguage::SetTargetLanguageDict(Table({{"确定", "OK"}, {"btn_cn", "btn_en"}, {"btn_cn.png", "btn_en"}}));

  // Both text kinds accept the same engine::Text component and follow the same rule, including
  // leaving a missing key as it is.
  for (MultiType kind : {MultiType::MT_RichText, MultiType::MT_Text}) {
    auto* text = MakeText("确定");
    MultiLanguage::SetValue(text, kind);
    EXPECT_EQ(text->text, "OK") << static_cast<int>(kind);
    auto* untranslated = MakeText("取消");
    MultiLanguage::SetValue(untranslated, kind);
    EXPECT_EQ(untranslated->text, "取消");
  }
  // The last key looked up is remembered even though it had no translation.
  EXPECT_EQ(MultiLanguage::curKey, "取消");

  auto* image = engine::SceneObject::Create("Button")->AddComponent<engine::Image>();
  // SetValue takes its key from the picture currently shown, so the image needs a loaded sprite
  // before it can be translated.
  Run(ResourcesMgr::SetSprite(image, "btn_cn", Action::FromFunction([] {})));
  ASSERT_TRUE(image->sprite);
  MultiLanguage::SetValue(image, MultiType::MT_Image);
  EXPECT_EQ(image->sprite->name(), "btn_cn") << "the load has only started";
  // The swap lands on a later frame. The limit of 50 frames keeps a load that never finishes from
  // hanging the test; the check after the loop then fails.
  for (int frame = 0; frame < 50 && image->sprite->name() != "btn_en"; ++frame) Step();
  EXPECT_EQ(image->sprite->name(), "btn_en");

  auto* raw = engine::SceneObject::Create("Banner")->AddComponent<engine::RawImage>();
  Run(ResourcesMgr::SetTexture(raw, "btn_cn"));
  ASSERT_TRUE(raw->texture());
  // The name is copied because the texture behind it is about to be replaced.
  const std::string before = raw->texture()->name();
  MultiLanguage::SetValue(raw, MultiType::MT_RawImage);
  for (int frame = 0; frame < 50 && raw->texture()->name() == before; ++frame) Step();
  EXPECT_NE(raw->texture()->name(), before) << "translated from " << before;

  struct Bad {
    engine::Component* target;
    MultiType kind;
    std::string message;
  };
  auto* empty = engine::SceneObject::Create("Empty")->AddComponent<engine::Image>();
  // These rows cover a missing target, an image with no sprite to take a key from, and two
  // components of the wrong type for the requested kind. The messages name the scene object, so a
  // wrongly set up one can be found.
  const Bad bad[] = {
      {nullptr, MultiType::MT_Text, "the target component is nil"},
      {empty, MultiType::MT_Image, "Empty shows no sprite"},
      {empty, MultiType::MT_Text, "Empty is not a Text for MT_Text"},
      {MakeText("x"), MultiType::MT_RawImage, "Label is not a RawImage for MT_RawImage"},
  };
  for (const Bad& b : bad) {
    // The message has to be checked, not just the error type. ADD_FAILURE is reached only when
    // nothing was thrown, and it lets the remaining rows run.
    try {
      MultiLanguage::SetValue(b.target, b.kind);
      ADD_FAILURE() << "no error for " << b.message;
    } catch (const MultiLanguageError& error) {
      EXPECT_NE(std::string(error.what()).find(b.message), std::string::npos) << error.what();
    }
  }
}

TEST_F(LanguageTest, TheMarkerTranslatesItsComponentWhenCreated) {
  // Both sets of components are registered before the tree is saved and built again from its JSON
  // form.
  engine::RegisterUiComponents();
  RegisterLanguageComponents();
  // A template made in the source language, where the marker changes nothing.
  auto* made = engine::SceneObject::Create("Confirm");
  auto* madeText = made->AddComponent<engine::Text>();
  madeText->text = "确定";
  auto* madeMarker = made->AddComponent<UIMultiLanguage>();
  madeMarker->component = madeText;
  madeMarker->multiType = MultiType::MT_Text;
  EXPECT_EQ(madeText->text, "确定");
  // Saving while the source language is active keeps "确定" in the tree, so the copy made later
  // still holds a key the table knows.
  const nlohmann::json tree = engine::SceneFile::SaveTree(*made);

  // Language and table must be in place before Instantiate, because the marker does its work
  // during creation.
  MultiLanguage::CurLanguageType = 2;
  MultiLanguage::SetTargetLanguageDict(Table({{"确定", "OK"}}));
  auto* object = engine::SceneFile::Instantiate(tree);
  auto* text = object->GetComponent<engine::Text>();
  auto* marker = object->GetComponent<UIMultiLanguage>();
  ASSERT_NE(marker, nullptr);
  // The saved reference must lead to the new object's own text, not back to the template's.
  EXPECT_EQ(marker->component.get(), text);
  EXPECT_EQ(text->text, "OK");
  EXPECT_EQ(marker->GetCurContent(), "OK");
  EXPECT_EQ(madeText->text, "确定") << "objects made before are not revisited";
  // With a kind that does not fit the Text component, GetCurContent answers with an empty string.
  marker->multiType = MultiType::MT_Image;
  EXPECT_EQ(marker->GetCurContent(), "");
}

TEST_F(LanguageTest, ShieldWordListLoadsFromContentPerLanguage) {
  // The list mixes both line endings and ends in a blank line. The carriage return must not become
  // part of "darn", and the blank line must not count as a word.
  const std::string english = "darn\r\nheck\n\n";
  engine::BundleWriter lists;
  lists.Add(ShieldWordListName(2) + ".txt", engine::AssetType::Text,
            std::vector<std::uint8_t>(english.begin(), english.end()));
  AddBundle("words.u", lists);
  Start();
  auto& shield = engine::ShieldWord::Instance();
  shield.AddWord("drat");  // a word Lua added stays beside the list
  // The result counts the words taken from the list, 2 here; "drat" was added by hand and is not
  // included.
  EXPECT_EQ(Run(LoadShieldWordList(2)), 2u);
  // Masking keeps the length, one star for each letter, and leaves the punctuation between the
  // words alone.
  EXPECT_EQ(shield.GetShieldWord("darn it, heck, drat"), "**** it, ****, ****");
  // A language without a list gives 0 and a log line naming the list, not an exception.
  EXPECT_EQ(Run(LoadShieldWordList(5)), 0u);
  EXPECT_TRUE(Logged("ShieldWord_5"));
}

}  // namespace
}  // namespace skiff::test
