// The gradient effect by numbers: vertex colours of a plain quad and of a scalable image's inner
// vertices worked out by hand, rebuilds when its colours change (and only then), its removal
// when disabled, and a template placing it with its colours.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Reflection.h"
#include "engine/bundle/Assets.h"
#include "engine/texture/Texture.h"
#include "tests/engine/ui/UiFixture.h"
#include "ui/Components.h"
#include "ui/Gradients.h"
#include "ui/ScaleImage.h"

namespace skiff::test {
using namespace skiff::engine;
using skiff::ui::Gradients;
namespace {

class GradientsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    canvas = MakeCanvas("Canvas");
  }
  Gradients* AddGradients(SceneObject& on) {
    auto* g = on.AddComponent<Gradients>();
    g->leftColor = {200, 0, 0, 255};
    g->rightColor = {0, 100, 0, 255};
    g->topColor = {0, 0, 250, 255};
    g->bottomColor = {50, 50, 50, 155};
    return g;
  }
  Canvas* canvas = nullptr;
};

TEST_F(GradientsTest, QuadCornersAverageTheTwoAxes) {
  auto* graphic = MakeGraphic<Graphic>(&canvas->sceneObject(), "Quad", {0, 0, 100, 50});
  auto* gradients = AddGradients(graphic->sceneObject());
  const Mesh& mesh = graphic->UpdateMesh();
  ASSERT_EQ(4u, mesh.vertices.size());
  // (u, v) = (0, 0), (0, 1), (1, 1), (1, 0): right+bottom, right+top, left+top, left+bottom, halved.
  const std::vector<Color32> expected = {{25, 75, 25, 205}, {0, 50, 125, 255}, {100, 0, 125, 255}, {125, 25, 25, 205}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(expected[i], mesh.vertices[i].color) << "vertex " << i;

  const auto builds = graphic->meshBuilds();
  graphic->UpdateMesh();
  EXPECT_EQ(builds, graphic->meshBuilds());
  gradients->topColor = {0, 0, 250, 255};  // the same value: nothing to rebuild
  graphic->UpdateMesh();
  EXPECT_EQ(builds, graphic->meshBuilds());
  gradients->topColor = {0, 0, 0, 255};
  EXPECT_EQ((Color32{0, 50, 0, 255}), graphic->UpdateMesh().vertices[1].color);
  EXPECT_EQ(builds + 1, graphic->meshBuilds());

  gradients->SetEnabled(false);
  EXPECT_EQ((Color32{255, 255, 255, 255}), graphic->UpdateMesh().vertices[1].color);
}

TEST_F(GradientsTest, InnerVerticesOfAScaleImageInterpolate) {
  auto texture = std::make_shared<Texture>(200, 100, std::vector<std::uint8_t>(200 * 100 * 4, 255));
  auto* image = MakeGraphic<ui::ScaleImage>(&canvas->sceneObject(), "Frame", {0, 0, 300, 40});
  image->sprite = std::make_shared<Sprite>("Frame.png", texture, Rect{50, 20, 100, 40}, Vector2{0.5f, 0.5f},
                                           Vector4{30, 10, 30, 10}, 100.0f);
  AddGradients(image->sceneObject());
  const Mesh& mesh = image->UpdateMesh();
  ASSERT_EQ(36u, mesh.vertices.size());
  // Middle quad's first vertex: u 0.4 of 0.25..0.75 (t 0.3), v 0.3 of 0.2..0.6 (t 0.25):
  // h = (60, 70, 0, 255), vv = (37.5, 37.5, 100, 180), average (48.75, 53.75, 50, 217.5).
  EXPECT_EQ((Color32{49, 54, 50, 218}), mesh.vertices[4 * 4].color);
  // The outermost corner keeps right + bottom.
  EXPECT_EQ((Color32{25, 75, 25, 205}), mesh.vertices[0].color);
}

TEST_F(GradientsTest, PlacedByATemplate) {
  ui::RegisterUiFrameworkComponents();
  auto* object = SceneObject::Create("Fx");
  auto* component = object->AddComponent("Gradients");
  ASSERT_NE(nullptr, component);
  ComponentRegistry::SetField(*component, "topColor", nlohmann::json{{"r", 10}, {"g", 20}, {"b", 30}, {"a", 40}});
  EXPECT_EQ((Color32{10, 20, 30, 40}), static_cast<Gradients*>(component)->topColor);
  EXPECT_ANY_THROW(ComponentRegistry::SetField(*component, "topColor", nlohmann::json{{"r", 300}}));
}

}  // namespace
}  // namespace skiff::test
