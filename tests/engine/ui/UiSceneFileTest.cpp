// UI built from a template file through the component registry: fields, references between
// components, the resulting geometry, and a click delivered to a button built that way; the
// camera's projection fields, culling mask (bits or layer names), renderers' sorting and
// objects' layers kept through a template and a copy.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "UiFixture.h"
#include "engine/Reflection.h"
#include "engine/SceneFile.h"
#include "engine/Sorting.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Renderer.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiComponents.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Instantiates templates from JSON and checks that the resulting components work together, not
// merely that they exist. This window is the main input: its canvas, camera, button and slider
// refer to each other by object path, and its test follows those references into scale, geometry
// and a delivered click. The later tests build component types by name, then send camera, layer
// and sorting fields through a template and a clone. RegisterUiComponents runs first in each test,
// since components are looked up by type name.
const char* kWindow = R"({
  "name": "Window",
  "components": [
    {"type": "Canvas", "fields": {"renderMode": 1, "worldCamera": "Camera", "sortingOrder": 3}},
    {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": {"x": 1920, "y": 1080},
                                         "screenMatchMode": 0, "matchWidthOrHeight": 1}}
  ],
  "children": [
    {"name": "Camera", "components": [{"type": "Camera", "fields": {"orthographicSize": 3.5, "depth": 1}}]},
    {"name": "Ok", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": {"x": 1, "y": 0}, "anchorMax": {"x": 1, "y": 0},
                                           "pivot": {"x": 1, "y": 0}, "sizeDelta": {"x": 300, "y": 100},
                                           "anchoredPosition": {"x": -20, "y": 20}}},
      {"type": "Image", "fields": {"color": {"r": 1, "g": 0, "b": 0, "a": 1}, "sprite": "btn_ok"}},
      {"type": "Button", "fields": {"interactable": true, "targetGraphic": "Ok"}}
    ]},
    {"name": "Bar", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 0},
                                           "sizeDelta": {"x": 0, "y": 20}, "pivot": {"x": 0.5, "y": 0}}},
      {"type": "Slider", "fields": {"minValue": 0, "maxValue": 4, "m_Value": 1, "fillRect": "Bar/Fill"}}
    ], "children": [
      {"name": "Fill", "components": [{"type": "RectTransform", "fields": {"sizeDelta": {"x": 0, "y": 0}}}]}
    ]},
    {"name": "Label", "components": [{"type": "Text", "fields": {"text": "hello", "fontSize": 30, "raycastTarget": false}}]}
  ]
})";

TEST_F(UiTest, ATemplateBuildsWorkingUi) {
  RegisterUiComponents();
  // Both sides are four thirds of the 1920x1080 reference, so the canvas stays exactly 1920x1080
  // units and the rectangles below can be worked out in those units.
  Screen::SetResolution(2560, 1440);
  // The click further down goes through EventSystem::current(), so an event system has to exist by
  // then; the template has none.
  SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  SceneObject* root = SceneFile::Instantiate(nlohmann::json::parse(kWindow));
  ASSERT_NE(nullptr, root);

  auto* canvas = root->GetComponent<Canvas>();
  auto* camera = root->Find("Camera")->GetComponent<Camera>();
  ASSERT_NE(nullptr, canvas);
  EXPECT_EQ(RenderMode::ScreenSpaceCamera, canvas->renderMode);
  // The canvas sits on the root and names a child that comes later in the template, so the
  // reference can only resolve once that child has been built.
  EXPECT_EQ(camera, canvas->worldCamera.get());
  EXPECT_FLOAT_EQ(3.5f, camera->orthographicSize);
  EXPECT_NEAR(1440.0f / 1080.0f, canvas->scaleFactor(), 1e-5f);

  SceneObject* ok = root->Find("Ok");
  auto* button = ok->GetComponent<Button>();
  // The path names only an object; the Image on it is what a graphic reference resolves to.
  EXPECT_EQ(ok->GetComponent<Image>(), button->targetGraphic.get());
  // The sprite's key stands for the sprite until it is loaded, and is written back as it came.
  const auto& sprite = ok->GetComponent<Image>()->sprite;
  ASSERT_NE(nullptr, sprite);
  EXPECT_EQ("btn_ok", sprite->name());
  EXPECT_EQ(nullptr, sprite->texture());
  // GetField returns an optional, so the comparison also fails if the field is not found.
  EXPECT_EQ(std::optional<nlohmann::json>("btn_ok"), ComponentRegistry::GetField(*ok->GetComponent<Image>(), "sprite"));
  // 1920x1080 units: 300x100 at 20 units from the bottom-right corner.
  ExpectRect({1600, 20, 300, 100}, ok->GetComponent<RectTransform>()->canvasRect());

  auto* slider = root->Find("Bar")->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(1.0f, slider->value());
  // The bar spans the full 1920 units, and a value of 1 in a range of 0 to 4 fills a quarter of
  // it, 480. This also shows that a value read from the template reaches the fill without a call
  // to SetValue.
  ExpectRect({0, 0, 480, 20}, root->Find("Bar/Fill")->GetComponent<RectTransform>()->canvasRect());
  EXPECT_EQ("hello", root->Find("Label")->GetComponent<Text>()->text);

  int clicks = 0;
  button->onClick.Add(Callback<>::FromFunction([&] { ++clicks; }));
  // The click is aimed at the button's rectangle instead of a screen point, and a frame is run
  // before the count is read.
  EventSystem::current()->Click(*ok->GetComponent<RectTransform>());
  Step();
  EXPECT_EQ(1, clicks);
}

TEST_F(UiTest, EveryUiTypeIsRegisteredAndBuildsByName) {
  RegisterUiComponents();
  // A type left out of this list is not checked here; Renderer, for one, is built by the next test
  // instead.
  for (const char* type :
       {"Camera", "RectTransform", "Canvas", "CanvasScaler", "Image", "Text", "Button", "Slider", "EventSystem"}) {
    SCOPED_TRACE(type);
    SceneObject* o = SceneObject::Create(type);
    // The string_view argument selects the overload that looks the type up by name, the way a
    // template does, instead of the one that takes a C++ type.
    Component* c = o->AddComponent(std::string_view(type));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(type, c->TypeName());
  }
}

TEST_F(UiTest, CameraAndRendererFieldsTravelThroughTemplates) {
  RegisterUiComponents();
  // The sprite's sortingLayerID of 1 is looked up in this list, where it means "Front".
  SortingLayer::SetLayers({"Default", "Front"});
  const nlohmann::json rig = nlohmann::json::parse(R"({
    "name": "Rig",
    "components": [{"type": "Camera", "fields": {"orthographic": false, "fieldOfView": 45, "nearClipPlane": 1,
                    "farClipPlane": 50, "rect": {"x": 0, "y": 0, "width": 0.5, "height": 1},
                    "cullingMask": ["Default", "UI"]}}],
    "children": [
      {"name": "Spy", "components": [{"type": "Camera", "fields": {"cullingMask": -1}}]},
      {"name": "Sprite", "layer": 2, "components": [{"type": "Renderer", "fields": {"sortingLayerID": 1, "sortingOrder": 7}}]}
    ]
  })");
  SceneObject* root = SceneFile::Instantiate(rig);
  ASSERT_NE(nullptr, root);
  // Both trees are built before the loop body first runs, and each is searched from its own root,
  // so the clone must carry every checked field itself.
  for (SceneObject* tree : {root, SceneFile::Clone(*root)}) {
    auto* camera = tree->GetComponent<Camera>();
    EXPECT_FALSE(camera->orthographic);
    EXPECT_FLOAT_EQ(45.0f, camera->fieldOfView);
    EXPECT_FLOAT_EQ(1.0f, camera->nearClipPlane);
    EXPECT_FLOAT_EQ(50.0f, camera->farClipPlane);
    EXPECT_FLOAT_EQ(0.5f, camera->rect.width);
    // The two layer names in the mask set the two lowest bits.
    EXPECT_EQ(0b11u, camera->cullingMask.value);
    // A number is taken as raw bits, and -1 has all of them set.
    EXPECT_EQ(LayerMask::Everything(), tree->Find("Spy")->GetComponent<Camera>()->cullingMask);
    SceneObject* sprite = tree->Find("Sprite");
    // The object's layer is separate from the renderer's sorting layer: here they are 2 and 1.
    EXPECT_EQ(2, sprite->layer());
    EXPECT_EQ("Front", sprite->GetComponent<Renderer>()->sortingLayerName());
    EXPECT_EQ(7, sprite->GetComponent<Renderer>()->sortingOrder);
  }

  nlohmann::json unknown = rig;
  // A braced list of two plain strings becomes a JSON array, not a key and value pair, so this is
  // a mask with one known and one unknown name. It changes a copy, and rig stays as it was.
  unknown["components"][0]["fields"]["cullingMask"] = {"Default", "Nowhere"};
  // The exception is caught by hand because its text matters: it has to name both the field and
  // the layer that was not found.
  try {
    SceneFile::Instantiate(unknown);
    FAIL() << "a mask naming no layer was taken";
  } catch (const SceneFileError& e) {
    EXPECT_NE(std::string(e.what()).find("cullingMask"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Nowhere"), std::string::npos) << e.what();
  }
  // The layer list is set through static calls, so it is put back for whatever test runs next.
  SortingLayer::Reset();
}

}  // namespace
}  // namespace skiff::test
