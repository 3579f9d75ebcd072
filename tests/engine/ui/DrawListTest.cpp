// The camera's draw list: culling by the camera's mask (an object on "Hidden" is absent for a
// camera that leaves that layer out and present for one that includes it, for world renderers
// and for canvases alike), and one order across canvases and world renderers: sorting layer,
// then sorting order, then farther first, a canvas's graphics in hierarchy order.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiFixture.h"
#include "engine/Layer.h"
#include "engine/Sorting.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderer.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

class DrawListTest : public UiTest {
 protected:
  void TearDown() override {
    SortingLayer::Reset();
    UiTest::TearDown();
  }
  static Camera* MakeCamera(const std::string& name, LayerMask mask) {
    auto* camera = SceneObject::Create(name)->AddComponent<Camera>();
    camera->transform().SetPosition({0, 0, -10});
    camera->cullingMask = mask;
    return camera;
  }
  static Renderer* MakeRenderer(const std::string& name, const std::string& sortingLayer, int order, float z = 0) {
    auto* renderer = SceneObject::Create(name)->AddComponent<Renderer>();
    renderer->SetSortingLayerName(sortingLayer);
    renderer->sortingOrder = order;
    renderer->transform().SetPosition({0, 0, z});
    return renderer;
  }
  static std::vector<std::string> Names(const std::vector<DrawItem>& list) {
    std::vector<std::string> names;
    for (const DrawItem& item : list) names.push_back(item.component->sceneObject().name());
    return names;
  }
  static bool Has(const std::vector<DrawItem>& list, const std::string& name) {
    auto names = Names(list);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(DrawListTest, HiddenObjectsAreCulledByTheMask) {
  const LayerMask withoutHidden = LayerMask::Everything().Without(LayerMask::NameToLayer("Hidden"));
  Camera* game = MakeCamera("Game", withoutHidden);
  Camera* debug = MakeCamera("Debug", LayerMask::Everything());

  Renderer* ghost = MakeRenderer("Ghost", "Default", 0);
  ghost->sceneObject().SetLayer(LayerMask::NameToLayer("Hidden"));
  MakeRenderer("Hero", "Default", 0);

  Canvas* canvas = MakeCanvas("Panel");
  canvas->renderMode = RenderMode::ScreenSpaceCamera;
  canvas->worldCamera = game;
  MakeGraphic(&canvas->sceneObject(), "Badge", {0, 0, 10, 10});

  struct Case {
    const char* what;
    Camera* camera;
    bool ghostSeen, badgeSeen;
  };
  auto check = [&](std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      const auto list = c.camera->DrawList();
      EXPECT_TRUE(Has(list, "Hero")) << c.what;
      EXPECT_EQ(c.ghostSeen, Has(list, "Ghost")) << c.what;
      EXPECT_EQ(c.badgeSeen, Has(list, "Badge")) << c.what;
    }
  };
  // The canvas draws through the game camera only.
  check({{"game camera", game, false, true}, {"debug camera", debug, true, false}});

  // Hiding a canvas the cheap way: move it to the hidden layer, keep it switched on.
  canvas->sceneObject().SetLayer(LayerMask::kHiddenLayer);
  canvas->worldCamera = debug;
  check({{"debug camera sees the hidden canvas", debug, true, true}});
  canvas->worldCamera = game;
  check({{"game camera culls the hidden canvas", game, false, false}});

  ghost->SetEnabled(false);
  check({{"a disabled renderer draws for nobody", debug, false, false}});
}

// A nested canvas on an excluded layer takes everything under it out of the list, canvases nested
// further down included; a graphic's own layer counts as well.
TEST_F(DrawListTest, AnExcludedNestedCanvasDropsItsWholeSubtree) {
  const int hidden = LayerMask::NameToLayer("Hidden");
  Camera* game = MakeCamera("Game", LayerMask::Everything().Without(hidden));
  Camera* debug = MakeCamera("Debug", LayerMask::Everything());

  Canvas* root = MakeCanvas("Root");
  root->renderMode = RenderMode::WorldSpace;
  MakeGraphic(&root->sceneObject(), "Shallow", {0, 0, 10, 10});
  MakeGraphic(&root->sceneObject(), "OwnLayerHidden", {0, 0, 10, 10})->sceneObject().SetLayer(hidden);
  SceneObject* middle = &MakeRect(&root->sceneObject(), "Middle", {0, 0, 50, 50})->sceneObject();
  middle->AddComponent<Canvas>();
  middle->SetLayer(hidden);
  MakeGraphic(middle, "InMiddle", {0, 0, 10, 10});
  SceneObject* inner = &MakeRect(middle, "Inner", {0, 0, 20, 20})->sceneObject();
  inner->AddComponent<Canvas>();
  MakeGraphic(inner, "Deep", {0, 0, 10, 10});

  EXPECT_EQ((std::vector<std::string>{"Shallow"}), Names(game->DrawList()));
  EXPECT_EQ((std::vector<std::string>{"Shallow", "OwnLayerHidden", "InMiddle", "Deep"}), Names(debug->DrawList()));
}

TEST_F(DrawListTest, CanvasesAndWorldRenderersShareOneOrder) {
  SortingLayer::SetLayers({"Back", "Default", "Front"});
  Camera* camera = MakeCamera("Main", LayerMask::Everything());

  MakeRenderer("FrontSprite", "Front", -100);
  MakeRenderer("NearSprite", "Default", 10, 0);
  MakeRenderer("FarSprite", "Default", 10, 50);  // same layer and order: farther draws first

  Canvas* world = MakeCanvas("WorldPanel");
  world->renderMode = RenderMode::WorldSpace;
  world->sortingOrder = 5;
  MakeGraphic(&world->sceneObject(), "WorldBack", {0, 0, 10, 10});
  MakeGraphic(&world->sceneObject(), "WorldFront", {0, 0, 10, 10});

  Canvas* backdrop = MakeCanvas("Backdrop");
  backdrop->renderMode = RenderMode::ScreenSpaceCamera;
  backdrop->worldCamera = camera;
  backdrop->sortingOrder = 100;
  backdrop->SetSortingLayerName("Back");
  MakeGraphic(&backdrop->sceneObject(), "Sky", {0, 0, 10, 10});

  // Overlays draw over every camera and are in none of their lists; among themselves the
  // sorting layer comes before the sorting order as well.
  Canvas* hud = MakeCanvas("Hud");
  hud->sortingOrder = 100;
  MakeGraphic(&hud->sceneObject(), "HudText", {0, 0, 10, 10});
  Canvas* toast = MakeCanvas("Toast");
  toast->SetSortingLayerName("Front");
  MakeGraphic(&toast->sceneObject(), "ToastText", {0, 0, 10, 10});
  EXPECT_EQ((std::vector<Canvas*>{toast, hud, backdrop, world}), Canvas::RootCanvasesTopFirst());

  EXPECT_EQ((std::vector<std::string>{"Sky", "WorldBack", "WorldFront", "FarSprite", "NearSprite", "FrontSprite"}),
            Names(camera->DrawList()));

  // Reordering the sorting layers reorders what is drawn without touching the renderers.
  SortingLayer::SetLayers({"Front", "Default", "Back"});
  EXPECT_EQ((std::vector<std::string>{"FrontSprite", "WorldBack", "WorldFront", "FarSprite", "NearSprite", "Sky"}),
            Names(camera->DrawList()));
  EXPECT_EQ((std::vector<Canvas*>{hud, toast, backdrop, world}), Canvas::RootCanvasesTopFirst());
}

}  // namespace
}  // namespace skiff::test
