// RawImage: registered for templates (its graphic fields and uvRect), holds the texture it shows
// and is hit by pointers like any graphic.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "UiFixture.h"
#include "engine/SceneFile.h"
#include "engine/texture/Texture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UiComponents.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

TEST_F(UiTest, RawImageComesFromATemplateAndKeepsItsTexture) {
  RegisterUiComponents();
  SceneObject* root = SceneFile::Instantiate(nlohmann::json::parse(R"({
    "name": "Window",
    "components": [{"type": "Canvas"}],
    "children": [{"name": "Photo", "components": [
      {"type": "RectTransform", "fields": {"sizeDelta": {"x": 200, "y": 100}}},
      {"type": "RawImage", "fields": {"uvRect": {"x": 0.25, "y": 0, "width": 0.5, "height": 1},
                                      "color": {"r": 0, "g": 1, "b": 0, "a": 1}, "raycastTarget": true}}
    ]}]
  })"));
  ASSERT_NE(nullptr, root);
  auto* raw = root->Find("Photo")->GetComponent<RawImage>();
  ASSERT_NE(nullptr, raw);
  EXPECT_EQ(raw->uvRect, (Rect{0.25f, 0, 0.5f, 1}));
  EXPECT_EQ(raw->color, (Color{0, 1, 0, 1}));
  EXPECT_EQ(raw->texture(), nullptr);

  std::weak_ptr<Texture> watch;
  {
    auto texture = std::make_shared<Texture>();
    watch = texture;
    raw->SetTexture(texture);
  }
  EXPECT_FALSE(watch.expired()) << "the image keeps what it shows";
  raw->SetTexture(nullptr);
  EXPECT_TRUE(watch.expired());

  // A graphic like the others: the middle of the screen hits it.
  EXPECT_TRUE(raw->Raycast(Vector2{Screen::width() / 2.0f, Screen::height() / 2.0f}));
  raw->raycastTarget = false;
  EXPECT_FALSE(raw->Raycast(Vector2{Screen::width() / 2.0f, Screen::height() / 2.0f}));
}

}  // namespace
}  // namespace skiff::test
