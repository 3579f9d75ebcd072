// Sprite fonts, health bars and the press-to-shrink button on the test clock (0.1 s frames):
// glyph sprites, positions and hidden spares by hand, the critical token, drift and expiry, the
// text map's errors; the bar's shared scale and sorting orders; the button's tweens to the pressed
// and released scales.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AtlasMgr.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/SpriteRenderer.h"
#include "engine/ui/UiComponents.h"
#include "tests/engine/ui/UiFixture.h"
#include "ui/BloodSlider.h"
#include "ui/ButtonScale.h"
#include "ui/SpriteFont.h"

namespace skiff::test {
using namespace skiff::engine;
using skiff::ui::SpriteFont;
namespace {

// Checks how a number is laid out from glyph sprites, how it drifts and expires, and how a health
// bar and a pressed button rescale their objects. SetUp fills the static text map and sprite
// dictionary before it builds the font, so that SetText can go from character to sprite name to
// sprite; TearDown empties the map again. The bar and button tests run in the same fixture but
// build their own objects and leave the font idle.
class SpriteFontTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterUiComponents();  // glyphs are cloned through the registry
    // InitTextMap throws when the map is already filled, and the map is static, so it is cleared
    // first.
    SpriteFont::textMap.clear();
    SpriteFont::InitTextMap();
    SpriteFont::AddTextMap("暴", "Crit");
    // Static as well, and changed by the drift test, so it is set anew for each test.
    SpriteFont::targetPos = {-0.5f, 1, 0};
    // Widths in units: "-" 0.2, digits 0.3 (but "5" 0.4), the token 0.5.
    for (const auto& [name, pixels] : std::vector<std::pair<std::string, float>>{
             {"-", 20}, {"0", 30}, {"1", 30}, {"2", 30}, {"5", 40}, {"Crit", 50}}) {
      // No texture is needed, since the tests look only at names and widths: 20 pixels make 0.2
      // units. A case with a digit outside this list needs an entry here.
      AtlasMgr::_spriteDict[name] = std::make_shared<Sprite>(name, nullptr, Rect{0, 0, pixels, 10}, Vector2{0, 0});
    }
    auto* object = SceneObject::Create("Damage");
    font = object->AddComponent<SpriteFont>();
    auto* glyph = SceneObject::Create("Glyph", object)->AddComponent<SpriteRenderer>();
    font->baseRender = glyph;
    font->color = {1, 0, 0, 1};
    font->SetOrderInLayer(7);
  }
  void TearDown() override {
    AtlasMgr::Reset();
    SpriteFont::textMap.clear();
    UiTest::TearDown();
  }
  SpriteFont* font = nullptr;
};

// One SetText call and what the renderer list must hold after it. The cases share one font, so the
// number of renderers follows the longest text so far, not the current one.
struct TextCase {
  int value;
  bool critical;
  std::vector<std::string> sprites;
  std::vector<float> xs;
  std::size_t renderers;  // shown + hidden spares
};

TEST_F(SpriteFontTest, GlyphsSideBySideAndSparesHidden) {
  const std::vector<TextCase> cases = {
      {-25, false, {"-", "2", "5"}, {0, 0.2f, 0.5f}, 3},
      {120, true, {"Crit", "1", "2", "0"}, {0, 0.5f, 0.8f, 1.1f}, 4},
      {-25, false, {"-", "2", "5"}, {0, 0.2f, 0.5f}, 4},  // the fourth renderer hidden
      {5, false, {"5"}, {0}, 4},
  };
  for (const auto& c : cases) {
    font->SetText(c.value, 1, c.critical);
    const std::string what = std::to_string(c.value) + (c.critical ? " critical" : "");
    ASSERT_EQ(c.renderers, font->spriteRenderList.size()) << what;
    EXPECT_EQ(int(c.sprites.size()), font->count) << what;
    for (std::size_t i = 0; i < font->spriteRenderList.size(); ++i) {
      const SpriteRenderer* r = font->spriteRenderList[i].get();
      ASSERT_NE(nullptr, r) << what;
      if (i >= c.sprites.size()) {
        EXPECT_EQ(SpriteFont::hideColor.a, r->color.a) << what << " spare " << i;
        continue;
      }
      ASSERT_NE(nullptr, r->sprite) << what;
      EXPECT_EQ(c.sprites[i], r->sprite->name()) << what << " glyph " << i;
      EXPECT_NEAR(c.xs[i], r->transform().localPosition().x, 1e-5f) << what << " glyph " << i;
      EXPECT_EQ(1.0f, r->color.a) << what;
      EXPECT_EQ(7, r->sortingOrder) << what;
      EXPECT_EQ(&font->transform(), r->transform().parent()) << what;
    }
  }
}

// With a target y of 2 the font rises 2 units a second, 0.2 a frame. Its life of 0.25 s ends
// between the second and third frame, so the third both moves it to 0.6 and expires it.
TEST_F(SpriteFontTest, DriftsAndExpiresOnlyWhileFloating) {
  SpriteFont::SetTargetPos(0, 2, 0);
  int popped = 0;
  font->popOver = Callback<SceneObject*>::FromFunction([&](SceneObject* o) {
    EXPECT_EQ(&font->sceneObject(), o);
    ++popped;
  });
  font->SetText(5, 0.25f, false);
  Step(2);  // 0.2 s: 0.4 up, still shown
  EXPECT_NEAR(0.4f, font->transform().localPosition().y, 1e-4f);
  EXPECT_TRUE(font->isActive);
  Step(1);
  EXPECT_FALSE(font->isActive);
  EXPECT_EQ(1, popped);
  Step(3);  // no longer moves or pops
  EXPECT_NEAR(0.6f, font->transform().localPosition().y, 1e-4f);
  EXPECT_EQ(1, popped);

  // With floating off, 0.5 s pass against a life of 0.1 s, and the text neither expires nor calls
  // popOver.
  font->isFloat = false;
  font->SetText(5, 0.1f, false);
  Step(5);
  EXPECT_TRUE(font->isActive);
  EXPECT_EQ(1, popped);
}

TEST_F(SpriteFontTest, TextMapErrors) {
  EXPECT_THROW(SpriteFont::InitTextMap(), std::invalid_argument);
  font->SetText(-25, 1, false);
  SpriteFont::textMap.erase("5");
  try {
    // Glyphs are set one by one and not rolled back on an error. The digits are those of -25
    // swapped, so the second renderer shows whether the failing lookup touched it.
    font->SetText(-52, 1, false);
    FAIL() << "no error for a missing character";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("'5'"));
  }
  EXPECT_EQ("-", font->spriteRenderList[0]->sprite->name());
  EXPECT_EQ("2", font->spriteRenderList[1]->sprite->name());  // not reached: kept from before
}

TEST_F(SpriteFontTest, BloodSliderScalesTheSharedStrip) {
  auto* object = SceneObject::Create("Bar");
  auto* clockR = SceneObject::Create("Clock", object)->AddComponent<SpriteRenderer>();
  auto* blood = SceneObject::Create("Blood", object)->AddComponent<SpriteRenderer>();
  blood->transform().SetLocalScale({2, 0.5f, 1});
  auto* slider = object->AddComponent<ui::BloodSlider>();  // Awake reads nothing yet
  slider->clock = clockR;
  slider->blood = blood;
  // AddComponent ran Awake while blood was still null; this second call takes the strip's x scale
  // of 2 as the full width.
  slider->Awake();
  EXPECT_FLOAT_EQ(2, slider->srcLocalScaleX);
  object->SetActive(false);
  // The fraction multiplies the stored full scale, 2 x 0.25 = 0.5, and leaves y and z alone; the
  // call also switches the inactive bar back on.
  slider->SetBlood(0.25f);
  EXPECT_TRUE(object->activeSelf());
  EXPECT_EQ((Vector3{0.5f, 0.5f, 1}), blood->transform().localScale());
  slider->SetOrderInLayer(4);
  EXPECT_EQ(12, clockR->sortingOrder);
  EXPECT_EQ(13, blood->sortingOrder);
  slider->SetColor({0, 1, 0, 1});
  EXPECT_EQ(1.0f, blood->color.g);
  auto* empty = SceneObject::Create("Empty")->AddComponent<ui::BloodSlider>();
  empty->SetBlood(0.5f);  // no strip: nothing
  empty->SetOrderInLayer(1);
}

// x and y go from 2 to 1.9 and back, while z goes from 2 to 1 on the press and stays there after
// the release.
TEST_F(SpriteFontTest, ButtonScaleShrinksWhilePressed) {
  auto* object = SceneObject::Create("Button");
  object->transform().SetLocalScale({2, 2, 2});
  auto* button = object->AddComponent<ui::ButtonScale>();
  PointerEventData data;
  button->OnPointerDown(data);
  EXPECT_EQ((Vector3{1.9f, 1.9f, 1}), button->tarScale());
  Step(3);  // past 0.2 s
  EXPECT_NEAR(1.9f, object->transform().localScale().x, 1e-4f);
  EXPECT_NEAR(1.0f, object->transform().localScale().z, 1e-4f);
  button->OnPointerUp(data);
  Step(3);
  EXPECT_NEAR(2.0f, object->transform().localScale().x, 1e-4f);
  EXPECT_NEAR(1.0f, object->transform().localScale().z, 1e-4f);
}

}  // namespace
}  // namespace skiff::test
