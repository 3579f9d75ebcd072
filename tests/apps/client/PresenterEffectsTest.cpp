// The presenter's effects drawn off-screen: camera stacks in their order, the vignette a camera's
// post-processing resolved, a particle system at a fixed simulated time. Probe points come from
// what the engine computes headless (projected positions, viewports), expected colours from the
// documented blends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apps/client/presenter/Presenter.h"
#include "engine/bundle/Assets.h"
#include "engine/gui/Gui.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Camera.h"
#include "engine/ui/NativeView.h"
#include "engine/ui/PostProcessing.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/SpriteRenderer.h"
#include "engine/webview/WebView.h"
#include "tests/apps/client/PresenterProbes.h"
#include "tests/engine/ui/UiFixture.h"
#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::engine;
using client::Pixels;
using client::Presenter;
namespace {

const Color kBlack{0, 0, 0, 1};

std::shared_ptr<Sprite> WhiteSprite() {
  auto white = std::make_shared<Texture>(4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255), "white");
  return std::make_shared<Sprite>("white", white, Rect{0, 0, 4, 4}, Vector2{0.5f, 0.5f}, Vector4{}, 4.0f);
}

// An orthographic camera at (x, 0, -10) of half-height 5.
Camera* MakeCamera(const std::string& name, float x, float depth) {
  auto* object = SceneObject::Create(name);
  object->transform().SetPosition({x, 0, -10});
  auto* camera = object->AddComponent<Camera>();
  camera->orthographicSize = 5;
  camera->depth = depth;
  return camera;
}

// A square sprite of `size` world units at (x, y).
SpriteRenderer* MakeSquare(const std::string& name, Vector3 at, float size, Color color) {
  auto* object = SceneObject::Create(name);
  object->transform().SetPosition(at);
  object->transform().SetLocalScale({size, size, 1});
  auto* renderer = object->AddComponent<SpriteRenderer>();
  renderer->sprite = WhiteSprite();
  renderer->color = color;
  return renderer;
}

// The frame's pixel under a world point seen by the camera (rows from the top).
Rgba Under(const Pixels& frame, const Camera& camera, Vector3 world) {
  const Vector3 p = camera.WorldToScreenPoint(world);
  return At(frame, static_cast<int>(std::floor(p.x)), frame.height - 1 - static_cast<int>(std::floor(p.y)));
}

class PresenterEffects : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RenderPipeline::ResetForTests();
  }
  void TearDown() override {
    RenderPipeline::ResetForTests();
    UiTest::TearDown();
  }
  static const Pixels& Frame(Presenter& presenter) {
    Step();
    presenter.DrawFrame(true);
    return presenter.LastFrame();
  }
};

// An overlay of lower depth in a base's stack is drawn after the base, on top; an overlay in no
// stack is not drawn at all. The cameras look at separate parts of the world, so each square is
// seen by one camera only.
TEST_F(PresenterEffects, OverlaysAreDrawnOnTheirBaseInTheStacksOrder) {
  Camera* base = MakeCamera("Base", 0, 0);
  Camera* overlay = MakeCamera("Overlay", 100, -5);
  Camera* loose = MakeCamera("Loose", 200, 1);
  overlay->sceneObject().AddComponent<CameraData>()->renderType = CameraRenderType::Overlay;
  loose->sceneObject().AddComponent<CameraData>()->renderType = CameraRenderType::Overlay;
  ASSERT_TRUE(base->AddToStack(overlay));
  MakeSquare("Backdrop", {0, 0, 0}, 30, {1, 0, 0, 1});
  MakeSquare("OnTop", {98, 0, 0}, 2, {0, 1, 0, 1});
  MakeSquare("NeverSeen", {202, 0, 0}, 2, {0, 0, 1, 1});

  const std::vector<CameraPass> passes = BuildCameraPasses();
  ASSERT_EQ(2u, passes.size());
  EXPECT_EQ(base, passes[0].camera);
  EXPECT_FALSE(passes[0].inStack);
  EXPECT_EQ(overlay, passes[1].camera);
  EXPECT_TRUE(passes[1].inStack);

  auto presenter = Presenter::OpenOffscreen(320, 200);
  const Pixels& frame = Frame(*presenter);
  EXPECT_TRUE(Near({0, 255, 0, 255}, Under(frame, *overlay, {98, 0, 0}), 1, "the overlay's square over the base"));
  EXPECT_TRUE(Near({255, 0, 0, 255}, Under(frame, *base, {0, 0, 0}), 1, "the base elsewhere"));
  EXPECT_TRUE(Near({255, 0, 0, 255}, Under(frame, *loose, {202, 0, 0}), 1, "no camera outside a stack"));

  // Out of the stack, the overlay has no base to be laid over.
  ASSERT_TRUE(base->RemoveFromStack(overlay));
  const Pixels& alone = Frame(*presenter);
  EXPECT_TRUE(Near({255, 0, 0, 255}, Under(alone, *overlay, {98, 0, 0}), 1, "an overlay left out of the stack"));
}

// The documented ramp, written out here: 0 inside 1 - smoothness corner distances, smoothstep up
// to 1 at the corners.
float ExpectedRamp(float u, float v, float smoothness) {
  const float nx = 2 * u - 1, ny = 2 * v - 1;
  const float r = std::sqrt((nx * nx + ny * ny) / 2);
  const float t = std::clamp((r - (1 - smoothness)) / smoothness, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// A white world behind one camera with a vignette: the centre stays white, the corners go toward
// the vignette's colour by its intensity, the fall-off band follows the smoothness, and nothing
// outside the camera's viewport changes. Tolerance 3 per channel (the ramp's alpha and the
// intensity are each rounded to 1/255 before the blend).
TEST_F(PresenterEffects, TheVignetteDarkensTheCamerasCornersByItsIntensity) {
  const struct {
    float intensity, smoothness;
    Color color;
    float viewportWidth;  // fraction of the screen, from the left
  } cases[] = {{0.6f, 0.5f, {0, 0, 0, 1}, 1.0f},
               {1.0f, 0.3f, {1, 0, 0, 1}, 1.0f},
               {0.45f, 0.8f, {0, 0, 1, 1}, 0.5f},
               {0.0f, 0.5f, {0, 0, 0, 1}, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE("intensity " + std::to_string(c.intensity) + ", smoothness " + std::to_string(c.smoothness) +
                 ", viewport width " + std::to_string(c.viewportWidth));
    Engine::Instance().Reset();
    Camera* camera = MakeCamera("Camera", 0, 0);
    camera->rect = {0, 0, c.viewportWidth, 1};
    camera->sceneObject().AddComponent<CameraData>()->volumeFrameworkUpdateMode = VolumeFrameworkUpdateMode::EveryFrame;
    auto* volume = SceneObject::Create("Volume")->AddComponent<Volume>();
    volume->SetVignetteRecord({true, c.color, c.intensity, c.smoothness});
    MakeSquare("White", {0, 0, 0}, 40, Color::white());
    auto presenter = Presenter::OpenOffscreen(320, 200);
    const Pixels& frame = Frame(*presenter);

    const Rect view = camera->pixelRect();
    const int x0 = static_cast<int>(view.xMin()), w = static_cast<int>(view.width);
    const int h = static_cast<int>(view.height);
    const auto expectAt = [&](int x, int y, const std::string& where) {
      const float u = (static_cast<float>(x - x0) + 0.5f) / static_cast<float>(w);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
      const float a = c.intensity * ExpectedRamp(u, v, c.smoothness);
      EXPECT_TRUE(Near(Over(c.color, a, Color::white()), At(frame, x, y), 3, where));
    };
    expectAt(x0 + w / 2, h / 2, "centre");
    const struct {
      int x, y;
      const char* name;
    } corners[] = {{x0, 0, "top-left"},
                   {x0 + w - 1, 0, "top-right"},
                   {x0, h - 1, "bottom-left"},
                   {x0 + w - 1, h - 1, "bottom-right"}};
    for (const auto& corner : corners) {
      EXPECT_TRUE(Near(Over(c.color, c.intensity, Color::white()), At(frame, corner.x, corner.y), 3, corner.name));
      expectAt(corner.x, corner.y, corner.name);
    }
    // Along the diagonal: just inside the band untouched, its middle half-way.
    for (const float r : {1 - c.smoothness - 0.05f, 1 - c.smoothness / 2}) {
      const int x = x0 + static_cast<int>(std::lround((1 - r) / 2 * static_cast<float>(w)));
      const int y = static_cast<int>(std::lround((1 - r) / 2 * static_cast<float>(h)));
      expectAt(x, y, "on the diagonal at corner distance " + std::to_string(r));
    }
    if (c.viewportWidth < 1.0f) {
      EXPECT_TRUE(Near(Of(kBlack), At(frame, x0 + w + 4, 0), 0, "outside the viewport"));
    }
  }
}

// The values are the camera's of this frame: a new colour and intensity show on the next frame.
TEST_F(PresenterEffects, TheVignetteFollowsTheVolumeFromFrameToFrame) {
  Camera* camera = MakeCamera("Camera", 0, 0);
  camera->sceneObject().AddComponent<CameraData>()->volumeFrameworkUpdateMode = VolumeFrameworkUpdateMode::EveryFrame;
  auto* volume = SceneObject::Create("Volume")->AddComponent<Volume>();
  MakeSquare("White", {0, 0, 0}, 40, Color::white());
  auto presenter = Presenter::OpenOffscreen(240, 160);
  const struct {
    Color color;
    float intensity;
  } steps[] = {{{0, 0, 0, 1}, 0.5f}, {{1, 0, 0, 1}, 0.8f}, {{0, 1, 0, 1}, 0.2f}};
  for (const auto& step : steps) {
    volume->SetVignetteRecord({true, step.color, step.intensity, 0.4f});
    const Pixels& frame = Frame(*presenter);
    EXPECT_TRUE(Near(Over(step.color, step.intensity, Color::white()), At(frame, 0, 0), 3,
                     "corner at intensity " + std::to_string(step.intensity)));
    EXPECT_TRUE(Near(Of(Color::white()), At(frame, 120, 80), 0, "centre"));
  }
  volume->SetEnabled(false);
  const Pixels& off = Frame(*presenter);
  EXPECT_TRUE(Near(Of(Color::white()), At(off, 0, 0), 0, "no volume, no vignette"));
}

// A burst simulated to a fixed time: every particle's quad is where the camera projects its
// position, in its colour, and points clear of every particle show the clear colour.
TEST_F(PresenterEffects, AParticleSystemAtAFixedTimeIsDrawnWhereItsParticlesAre) {
  Camera* camera = MakeCamera("Camera", 0, 0);
  auto* object = SceneObject::Create("Sparks");
  object->transform().SetPosition({-1, -2, 0});
  auto* sparks = object->AddComponent<ParticleSystem>();
  sparks->playOnAwake = false;
  sparks->rateOverTime = 0;
  sparks->bursts = {ParticleBurst{0, 6, 1, 0.01f}};
  sparks->startLifetime = 10;
  sparks->startSpeed = 3;
  sparks->startSize = 0.5f;
  sparks->startColor = {1, 1, 0, 1};
  sparks->shapeAngle = 40;
  sparks->SetRandomSeed(1234);
  Step();
  sparks->Simulate(0.75f, true, true, false);
  ASSERT_EQ(6, sparks->particleCount());

  auto presenter = Presenter::OpenOffscreen(320, 200);
  const Pixels& frame = Frame(*presenter);
  ASSERT_EQ(6, sparks->particleCount()) << "the frame did not move the simulated system";
  std::vector<Vector3> centres;
  for (const Particle& p : sparks->particles()) centres.push_back(object->transform().TransformPoint(p.position));
  for (const Vector3& centre : centres)
    EXPECT_TRUE(Near({255, 255, 0, 255}, Under(frame, *camera, centre), 1,
                     "particle at (" + std::to_string(centre.x) + ", " + std::to_string(centre.y) + ")"));
  // The particles moved apart from the emitter: its own place is clear once every one has left it.
  const Vector3 emitter = object->transform().position();
  const auto clear = [&](Vector3 at) {
    for (const Vector3& centre : centres)
      if (std::abs(centre.x - at.x) < 0.5f && std::abs(centre.y - at.y) < 0.5f) return false;
    return true;
  };
  int clearProbes = 0;
  for (const Vector3 at :
       {emitter, Vector3{emitter.x + 4, emitter.y, 0}, Vector3{emitter.x - 3, emitter.y + 5, 0}, Vector3{3, 3, 0}}) {
    if (!clear(at)) continue;
    ++clearProbes;
    EXPECT_TRUE(Near(Of(kBlack), Under(frame, *camera, at), 0, "clear of the particles"));
  }
  EXPECT_GE(clearProbes, 2);
}

// The console's immediate GUI: each text is drawn from the glyph atlas inside its rectangle, in
// its colour, where its kind places it (labels from the top-left or as styled, buttons centred),
// and nothing of it outside. The GUI's own record gives the rectangles.
TEST_F(PresenterEffects, ImmediateGuiTextsAreDrawnInTheirRectangles) {
  Gui& gui = Gui::Install();
  auto presenter = Presenter::OpenOffscreen(400, 240);
  GuiStyle red = gui.labelStyle();
  red.textColor = {1, 0, 0, 1};
  red.alignment = GuiAnchor::MiddleCenter;
  gui.BeginFrame();
  gui.Label(Rect{20, 20, 160, 60}, "Console ready");
  gui.Label(Rect{200, 20, 180, 60}, "Warning", red);
  gui.Button(Rect{20, 120, 160, 60}, "Run");
  gui.EndFrame();
  presenter->DrawFrame(true);
  const Pixels& frame = presenter->LastFrame();
  const std::vector<GuiDrawItem> record = gui.DrawRecord();
  Gui::Uninstall();
  ASSERT_EQ(3u, record.size());

  const struct {
    bool centred;
    bool redOnly;
    int background;  // the grey a button's box leaves, 0 for a bare label
  } expected[] = {{false, false, 0}, {true, true, 0}, {true, false, -1}};
  for (std::size_t i = 0; i < record.size(); ++i) {
    const GuiDrawItem& item = record[i];
    SCOPED_TRACE(item.text);
    const int x0 = static_cast<int>(item.rect.x), y0 = static_cast<int>(item.rect.y);
    const int x1 = static_cast<int>(item.rect.xMax()), y1 = static_cast<int>(item.rect.yMax());
    // What the rectangle shows where there is no ink: its box, or the clear colour.
    const Rgba plain = expected[i].background == 0 ? Rgba{0, 0, 0, 255} : At(frame, x0 + 1, y0 + 1);
    int ink = 0, outside = 0, notRed = 0;
    long sumX = 0, sumY = 0;
    int minX = x1, minY = y1;
    for (int y = y0 - 6; y < y1 + 6; ++y)
      for (int x = x0 - 6; x < x1 + 6; ++x) {
        const Rgba p = At(frame, x, y);
        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        if (!inside) {
          if (!Near({0, 0, 0, 255}, p, 0, "")) ++outside;
          continue;
        }
        if (Near(plain, p, 8, "")) continue;
        ++ink;
        sumX += x;
        sumY += y;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        if (p.g > 8 || p.b > 8) ++notRed;
      }
    ASSERT_GT(ink, 20) << "glyph pixels inside the rectangle";
    EXPECT_EQ(0, outside) << "nothing drawn around it";
    if (expected[i].redOnly) {
      EXPECT_EQ(0, notRed) << "the style's colour";
    }
    const float cx = static_cast<float>(sumX) / static_cast<float>(ink);
    const float cy = static_cast<float>(sumY) / static_cast<float>(ink);
    const float size = static_cast<float>(item.fontSize);
    if (expected[i].centred) {
      EXPECT_NEAR(item.rect.center().x, cx, size) << "centred across";
      EXPECT_NEAR(item.rect.center().y, cy, size / 2) << "centred down";
    } else {
      EXPECT_LT(minX - x0, size / 2) << "starts at the left edge";
      EXPECT_LT(minY - y0, size / 2) << "starts at the top";
      EXPECT_LT(cy - item.rect.y, size * 1.5f) << "one line at the top";
    }
  }
}

// A shown web view is its rectangle in its background colour with the page's title at the top;
// hidden, nothing. The page is a real file loaded by the desktop backend.
TEST_F(PresenterEffects, AShownWebViewIsItsRectangleWithThePagesTitle) {
  TempDir dir("skiff-presenter-web");
  const std::string page = dir.Write("notes.html", "<html><head><title>Patch notes</title></head><body/></html>");
  Canvas* canvas = MakeCanvas("Canvas");
  RectTransform* area = MakeRect(&canvas->sceneObject(), "PageArea", {40, 30, 200, 120});
  auto* view = SceneObject::Create("Web")->AddComponent<WebView>();
  view->SetReferenceRectTransform(area);
  view->settings.allowFileAccessFromFileURLs = true;
  view->SetBackgroundColor({0.8f, 0.9f, 1.0f, 1.0f});
  int finished = 0;
  view->OnPageFinished.Add(Callback<int, std::string>::FromFunction([&](int, std::string) { ++finished; }));
  view->Load("file://" + page);
  ASSERT_TRUE(StepUntil([&] { return finished > 0; }));
  auto presenter = Presenter::OpenOffscreen(320, 200);
  const Pixels hidden = Frame(*presenter);  // a copy: the next frame reuses the capture
  EXPECT_TRUE(BuildNativeViewList().empty()) << "not shown yet";

  view->Show(false, WebViewTransitionEdge::None, 0);
  const Pixels& frame = Frame(*presenter);
  const std::vector<NativeViewItem> views = BuildNativeViewList();
  ASSERT_EQ(1u, views.size());
  EXPECT_EQ("Patch notes", views[0].caption);

  const Rect r = area->screenRect();
  const int x0 = static_cast<int>(std::lround(r.xMin())), x1 = static_cast<int>(std::lround(r.xMax()));
  const int y0 = frame.height - static_cast<int>(std::lround(r.yMax()));
  const int y1 = frame.height - static_cast<int>(std::lround(r.yMin()));
  const Rgba background = Of({0.8f, 0.9f, 1.0f, 1.0f});
  EXPECT_TRUE(Near(background, At(frame, (x0 + x1) / 2, y1 - 10), 1, "the page's area"));
  EXPECT_TRUE(Near(Of(kBlack), At(frame, x0 - 2, (y0 + y1) / 2), 0, "left of it"));
  EXPECT_TRUE(Near(Of(kBlack), At(frame, (x0 + x1) / 2, y1 + 1), 0, "below it"));
  // The title's ink: dark on the light background, in the top band, around the middle.
  int ink = 0;
  long sumX = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgba p = At(frame, x, y);
      if (Near(background, p, 24, "")) continue;
      ++ink;
      sumX += x;
      EXPECT_LT(y - y0, 30) << "ink below the title band at (" << x << ", " << y << ")";
    }
  ASSERT_GT(ink, 20) << "the title drawn";
  EXPECT_NEAR((x0 + x1) / 2.0, static_cast<double>(sumX) / ink, 16.0) << "centred";
  for (int x = x0; x < x1; ++x) ASSERT_TRUE(Near(Of(kBlack), At(hidden, x, (y0 + y1) / 2), 0, "before Show"));

  view->Hide(false, WebViewTransitionEdge::None, 0);
  const Pixels& after = Frame(*presenter);
  EXPECT_TRUE(Near(Of(kBlack), At(after, (x0 + x1) / 2, y1 - 10), 0, "hidden again"));
}

}  // namespace
}  // namespace skiff::test
