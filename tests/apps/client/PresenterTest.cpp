// The presenter's pixels and the window's input. One fixture scene (a backdrop, a button, a
// nine-part frame anchored top-right, a child clipped by a rectangular mask, a child under a
// half-transparent graphic mask, a canvas group at half alpha, a text) is drawn off-screen and
// in a real window under Xvfb (this executable runs under xvfb-run -a). Every probe point comes
// from the rectangles the engine computes headless, never from numbers written here.
#include <gtest/gtest.h>

#include <SDL.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/client/presenter/Presenter.h"
#include "engine/KeyInput.h"
#include "engine/bundle/Assets.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Screen.h"
#include "engine/ui/SpriteRenderer.h"
#include "lua/LuaManager.h"
#include "startup/Components.h"
#include "tests/apps/client/PresenterProbes.h"
#include "tests/engine/ui/UiFixture.h"
#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::engine;
using client::Pixels;
using client::Presenter;
namespace {

// A 12x12 sprite with a 4-pixel border: each corner block its own colour, the rest grey.
std::shared_ptr<Sprite> FrameSprite() {
  // Four bytes per texel, red first, in rows: the texel at column x, row y starts at (y * 12 + x)
  // * 4, so (10, 1) starts at byte 88. Row 0 is the top one, which is why y < 4 counts as top.
  std::vector<std::uint8_t> rgba(12 * 12 * 4);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      std::uint8_t* p = &rgba[(y * 12 + x) * 4];
      const bool left = x < 4, right = x >= 8, top = y < 4, bottom = y >= 8;
      // Grey is the default, and left/right as well as top/bottom exclude each other, so at most
      // one of the four tests below replaces it. A texel such as (5, 1) is in the top strip but in
      // neither corner and stays grey.
      Rgba c{128, 128, 128, 255};
      if (top && left) c = {255, 0, 0, 255};
      if (top && right) c = {0, 255, 0, 255};
      if (bottom && left) c = {0, 0, 255, 255};
      if (bottom && right) c = {255, 255, 0, 255};
      p[0] = static_cast<std::uint8_t>(c.r);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.b);
      // Opaque throughout, so a drawn corner shows its texel's colour unmixed with the backdrop
      // and can be compared with GetPixel directly.
      p[3] = 255;
    }
  auto texture = std::make_shared<Texture>(12, 12, std::move(rgba), "frame");
  // The border of 4 on each side has to match the x < 4 and x >= 8 cuts above. With another border
  // the slices would mix corner colours with grey and the corner probes would no longer land on
  // one flat colour.
  return std::make_shared<Sprite>("frame", texture, Rect{0, 0, 12, 12}, Vector2{0.5f, 0.5f}, Vector4{4, 4, 4, 4});
}

// The UI test helpers, for the fixture outside a test body.
struct Make : UiTest {
  using UiTest::MakeCanvas;
  using UiTest::MakeGraphic;
  using UiTest::MakeRect;
};

// The fixture scene, built the way a template would lay it out.
struct FixtureScene {
  static constexpr Color kBackdrop{0.1f, 0.1f, 0.4f, 1.0f};
  static constexpr Color kButton{0.9f, 0.2f, 0.1f, 1.0f};
  static constexpr Color kClipped{0.1f, 0.8f, 0.2f, 1.0f};
  static constexpr Color kUnderMask{1.0f, 1.0f, 0.0f, 1.0f};
  // Chosen so that a mask with no effect and one that hides everything both fail the probe: yellow
  // at 0.5 over the backdrop is about (140, 140, 51), far from plain yellow and from the backdrop.
  static constexpr float kMaskAlpha = 0.5f;
  static constexpr float kGroupAlpha = 0.5f;

  // These pointers refer to components living in the engine's scene. The struct frees none of
  // them, so after an Engine reset they must not be used and a new FixtureScene has to be built.
  Canvas* canvas = nullptr;
  Image* button = nullptr;
  Image* frame = nullptr;
  RectTransform* rectMask = nullptr;
  Image* clipped = nullptr;
  Image* graphicMask = nullptr;
  Image* grouped = nullptr;
  Text* text = nullptr;
  // Raised by a lambda that holds this struct's address. The object must therefore stay where it
  // was constructed, neither copied nor moved, for as long as the button can be clicked.
  int clicks = 0;

  FixtureScene() {
    canvas = Make::MakeCanvas("Canvas");
    auto* scaler = canvas->sceneObject().AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ConstantPixelSize;
    // One canvas unit is two screen pixels at any screen size. The 40 x 20 button covers 80 x 40
    // pixels, and a 320 x 200 screen is a canvas of 160 x 100 units.
    scaler->scaleFactor = 2.0f;
    SceneObject* root = &canvas->sceneObject();
    SceneObject::Create("EventSystem")->AddComponent<EventSystem>();

    auto* backdrop = Make::MakeGraphic(root, "Backdrop", {});
    auto& backdropRect = RectTransform::Of(backdrop->sceneObject());
    // Anchors on opposite corners with a zero sizeDelta make the backdrop fill the canvas whatever
    // its size. The probes beside each widget depend on this, because they expect the backdrop's
    // colour there even after a resize.
    backdropRect.anchorMin = {0, 0};
    backdropRect.anchorMax = {1, 1};
    backdropRect.sizeDelta = {0, 0};
    backdrop->color = kBackdrop;
    // Switched off here and on the other graphics of the scene, leaving the button as the one that
    // can take a click. A full-screen graphic that still took part could answer for points beside
    // the button.
    backdrop->raycastTarget = false;

    button = Make::MakeGraphic(root, "Button", {10, 10, 40, 20});
    button->color = kButton;
    button->sceneObject().AddComponent<Button>()->onClick.Add(Callback<>::FromFunction([this] { ++clicks; }));

    frame = Make::MakeGraphic(root, "Frame", {});
    auto& frameRect = RectTransform::Of(frame->sceneObject());
    // Anchor and pivot all sit at the top-right corner, so the position below is measured from
    // there: 5 units in from both edges, or 10 pixels at scale 2. On a 320-pixel-wide screen the
    // frame's right edge is at 310, on 400 it is at 390.
    frameRect.anchorMin = frameRect.anchorMax = frameRect.pivot = {1, 1};
    frameRect.sizeDelta = {30, 30};
    frameRect.anchoredPosition = {-5, -5};
    frame->sprite = FrameSprite();
    frame->type = ImageType::Sliced;
    frame->raycastTarget = false;

    // The child is twice the mask's size and shifted back by 10, so it overhangs by 10 units, 20
    // pixels, on each side. Without that overhang the probes outside the mask would see the
    // backdrop even if nothing were clipped.
    rectMask = Make::MakeRect(root, "RectMask", {60, 10, 20, 20});
    rectMask->sceneObject().AddComponent<RectMask>();
    clipped = Make::MakeGraphic(&rectMask->sceneObject(), "Clipped", {-10, -10, 40, 40});
    clipped->color = kClipped;
    clipped->raycastTarget = false;

    graphicMask = Make::MakeGraphic(root, "GraphicMask", {90, 10, 20, 20});
    // The mask's alpha still scales its children although showMaskGraphic keeps its own white from
    // being drawn. If the white were drawn as well, the blue channel under the mask would come out
    // well above the expected 51.
    graphicMask->color = {1, 1, 1, kMaskAlpha};
    graphicMask->sceneObject().AddComponent<Mask>()->showMaskGraphic = false;
    graphicMask->raycastTarget = false;
    auto* underMask = Make::MakeGraphic(&graphicMask->sceneObject(), "UnderMask", {-10, -10, 40, 40});
    underMask->color = kUnderMask;
    underMask->raycastTarget = false;

    auto* group = Make::MakeRect(root, "Group", {10, 40, 20, 20});
    // The alpha sits on a parent that has no graphic of its own, while the child is opaque white.
    // Any transparency seen in the child's pixels must have been inherited from the group.
    group->sceneObject().AddComponent<CanvasGroup>()->alpha = kGroupAlpha;
    grouped = Make::MakeGraphic(&group->sceneObject(), "Grouped", {0, 0, 20, 20});
    grouped->color = Color::white();
    grouped->raycastTarget = false;

    text = Make::MakeGraphic<Text>(root, "Text", {40, 40, 40, 20});
    text->text = "Hi";
    text->fontSize = 12;
    text->color = Color::white();
    text->raycastTarget = false;
  }
};

// A screen rectangle (origin bottom-left) in the frame's rows (origin top-left), whole pixels.
struct PixelBox {
  // x1 and y1 are the first column and row outside the box, so x1 - 1 is the last one inside and
  // x1 - x0 is the width.
  int x0, y0, x1, y1;  // inclusive-exclusive
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

// Rows count down while screen y counts up, so the rectangle's top edge, yMax, becomes y0. The
// corner frame on a 200-pixel-high screen spans y 130 to 190 and gives rows 10 to 70. screenHeight
// must be the height of the screen the layout was computed for, or the box is shifted vertically.
PixelBox BoxOf(const Component& c, int screenHeight) {
  const Rect r = RectTransform::Of(c.sceneObject()).screenRect();
  return {static_cast<int>(std::lround(r.xMin())), screenHeight - static_cast<int>(std::lround(r.yMax())),
          static_cast<int>(std::lround(r.xMax())), screenHeight - static_cast<int>(std::lround(r.yMin()))};
}

// Every fixture probe on one drawn frame.
void ExpectFixturePixels(const FixtureScene& scene, const Pixels& frame, const std::string& what) {
  SCOPED_TRACE(what);
  // Taken from the captured frame, so the boxes below and the pixels they index share one height.
  const int h = frame.height;
  const Rgba backdrop = Of(FixtureScene::kBackdrop);

  const PixelBox button = BoxOf(*scene.button, h);
  // Tolerance 1 absorbs the rounding of a colour to 8 bits. The blended probes further down allow
  // 2, because there two colours and an alpha are rounded.
  EXPECT_TRUE(Near(Of(FixtureScene::kButton), At(frame, button.cx(), button.cy()), 1, "inside the button"));
  EXPECT_TRUE(Near(backdrop, At(frame, button.x1 + 2, button.cy()), 1, "right of the button"));
  EXPECT_TRUE(Near(backdrop, At(frame, button.cx(), button.y0 - 2), 1, "above the button"));

  const PixelBox frameBox = BoxOf(*scene.frame, h);
  const Texture& sprite = *scene.frame->sprite->texture();
  // The sliced corners keep their texel size times the canvas scale: 4 * 2 = 8 pixels. Half of
  // that, 4, puts each probe well within its corner block, whereas a frame stretched as a whole
  // would have corners of 60 / 3 = 20 pixels.
  const float corner = 4 * scene.canvas->scaleFactor();  // border pixels on screen
  const int in = static_cast<int>(corner / 2);
  // Each row pairs a screen pixel with a texel of the same corner. The right and bottom probes
  // step back from the last inside pixel: with x1 at 310 the probe is at 305, inside the block 302
  // to 309. Any texel of a block would do, since each corner block has one colour.
  const struct {
    int x, y, tx, ty;
    const char* name;
  } corners[] = {{frameBox.x0 + in, frameBox.y0 + in, 1, 1, "top-left"},
                 {frameBox.x1 - 1 - in, frameBox.y0 + in, 10, 1, "top-right"},
                 {frameBox.x0 + in, frameBox.y1 - 1 - in, 1, 10, "bottom-left"},
                 {frameBox.x1 - 1 - in, frameBox.y1 - 1 - in, 10, 10, "bottom-right"}};
  for (const auto& c : corners)
    EXPECT_TRUE(Near(Unpack(sprite.GetPixel(c.tx, c.ty)), At(frame, c.x, c.y), 1, std::string("frame ") + c.name));

  const PixelBox mask = BoxOf(*scene.rectMask, h);
  // The inside probes stay one pixel clear of the clip's edges, and the outside ones lie within
  // the child's 20-pixel overhang. A clip that is off by a few pixels, or missing, is caught from
  // either side.
  EXPECT_TRUE(Near(Of(FixtureScene::kClipped), At(frame, mask.x0 + 1, mask.cy()), 1, "just inside the clip"));
  EXPECT_TRUE(Near(Of(FixtureScene::kClipped), At(frame, mask.x1 - 2, mask.cy()), 1, "inside its right edge"));
  EXPECT_TRUE(Near(backdrop, At(frame, mask.x0 - 2, mask.cy()), 1, "child left of the clip"));
  EXPECT_TRUE(Near(backdrop, At(frame, mask.x1 + 1, mask.cy()), 1, "child right of the clip"));
  EXPECT_TRUE(Near(backdrop, At(frame, mask.cx(), mask.y0 - 2), 1, "child above the clip"));

  const PixelBox graphicMask = BoxOf(*scene.graphicMask, h);
  const Rgba halfYellow = Over(FixtureScene::kUnderMask, FixtureScene::kMaskAlpha, FixtureScene::kBackdrop);
  EXPECT_TRUE(Near(halfYellow, At(frame, graphicMask.cx(), graphicMask.cy()), 2, "under the graphic mask"));
  EXPECT_TRUE(Near(backdrop, At(frame, graphicMask.x0 - 2, graphicMask.cy()), 1, "beside the graphic mask"));
  EXPECT_TRUE(Near(backdrop, At(frame, graphicMask.cx(), graphicMask.y1 + 1), 1, "below the graphic mask"));

  // Half white over the backdrop, within 2 of 255 per channel (rounding in the blend).
  const PixelBox group = BoxOf(*scene.grouped, h);
  EXPECT_TRUE(Near(Over(Color::white(), FixtureScene::kGroupAlpha, FixtureScene::kBackdrop),
                   At(frame, group.cx(), group.cy()), 2, "canvas group at half alpha"));

  const PixelBox text = BoxOf(*scene.text, h);
  int glyphPixels = 0, outside = 0;
  // The scan takes in a 6-pixel margin around the text to count ink that leaks out. It relies on
  // the layout leaving only backdrop in that margin: a widget moved closer than 6 pixels would be
  // counted as stray text.
  for (int y = text.y0 - 6; y < text.y1 + 6; ++y)
    for (int x = text.x0 - 6; x < text.x1 + 6; ++x) {
      const bool inside = x >= text.x0 && x < text.x1 && y >= text.y0 && y < text.y1;
      // Near serves as a plain yes or no here. Anything further than 1 from the backdrop counts as
      // ink, so the soft edges of glyphs are included as well.
      const bool ink = !Near(backdrop, At(frame, x, y), 1, "");
      if (inside && ink) ++glyphPixels;
      if (!inside && ink) ++outside;
    }
  EXPECT_GT(glyphPixels, 10) << "the text's rectangle holds its glyphs";
  EXPECT_EQ(outside, 0) << "nothing of the text outside its rectangle";
}

class PresenterTest : public UiTest {
 protected:
  // Steps a frame and draws it, captured.
  static const Pixels& Frame(Presenter& presenter) {
    // The step comes before the draw so that the frame shows the scene as it stands after this
    // update. The returned reference points at the presenter's own capture: drawing again changes
    // what it shows, so a test that compares two frames of one presenter must copy the first.
    Step();
    presenter.DrawFrame(true);
    return presenter.LastFrame();
  }
};

TEST_F(PresenterTest, OffscreenFrameShowsTheFixtureAtTwoSizes) {
  const struct { int width, height; } sizes[] = {{320, 200}, {400, 260}};
  for (const auto& size : sizes) {
    // Drops the scene of the previous size before a new one is built. Otherwise the old canvas
    // would still be there and be drawn together with the new one.
    Engine::Instance().Reset();
    FixtureScene scene;
    auto presenter = Presenter::OpenOffscreen(size.width, size.height);
    // Opening the presenter is what gives Screen its size. It has to happen before the frame is
    // stepped, because the layout and the probe boxes are computed from that size.
    ASSERT_EQ(Screen::width(), size.width);
    const Pixels& frame = Frame(*presenter);
    ASSERT_EQ(frame.width, size.width);
    ExpectFixturePixels(scene, frame, std::to_string(size.width) + "x" + std::to_string(size.height));
    EXPECT_GE(presenter->stats().frameMaskLayers, 1) << "the graphic mask went through a layer";
  }
}

// World sprites through a camera: placed by the projection, the higher sorting order on top
// where they overlap whatever their creation order, and nothing outside the camera's viewport.
TEST_F(PresenterTest, WorldSpritesAreProjectedAndDrawnBySortingOrder) {
  auto* cameraObject = SceneObject::Create("Camera");
  cameraObject->transform().SetPosition({0, 0, -10});
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->orthographicSize = 5;
  // With half-height 5 on 200 pixels, one world unit is 20 pixels. The viewport is 160 pixels
  // wide, so world x = 0 falls on column 80 and not on the middle of the screen.
  camera->rect = {0, 0, 0.5f, 1};  // the left half of the screen
  auto white = std::make_shared<Texture>(4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255), "white");
  const auto sprite = std::make_shared<Sprite>("white", white, Rect{0, 0, 4, 4}, Vector2{0.5f, 0.5f}, Vector4{}, 4.0f);
  // The sprites are one unit wide: Bottom spans -0.5 to 0.5 and Top spans 0 to 1, so they overlap
  // from 0 to 0.5. Top is created first but has the higher order, so drawing by creation order
  // would leave red in the overlap.
  const struct {
    const char* name;
    Vector3 position;
    Color color;
    int order;
  } sprites[] = {{"Top", {0.5f, 0, 0}, {0, 1, 0, 1}, 2}, {"Bottom", {0, 0, 0}, {1, 0, 0, 1}, 1}};
  std::vector<SpriteRenderer*> renderers;
  for (const auto& s : sprites) {
    auto* object = SceneObject::Create(s.name);
    object->transform().SetPosition(s.position);
    auto* r = object->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->color = s.color;
    r->sortingOrder = s.order;
    renderers.push_back(r);
  }
  auto presenter = Presenter::OpenOffscreen(320, 200);
  const Pixels& frame = Frame(*presenter);
  // Screen points have their origin at the bottom and frame rows at the top, hence height - 1 - y.
  // World (0, 0) is screen (80, 100) and becomes row 99.
  const auto pixelOf = [&](Vector3 world) {
    const Vector3 p = camera->WorldToScreenPoint(world);
    return std::pair{static_cast<int>(p.x), frame.height - 1 - static_cast<int>(p.y)};
  };
  const struct {
    Vector3 world;
    Rgba expected;
    const char* where;
  } probes[] = {{{-0.3f, 0, 0}, {255, 0, 0, 255}, "the bottom sprite alone"},
                {{0.25f, 0, 0}, {0, 255, 0, 255}, "the overlap shows the higher order"},
                {{0.8f, 0, 0}, {0, 255, 0, 255}, "the top sprite alone"},
                {{0, 0.8f, 0}, {0, 0, 0, 255}, "above both: the clear colour"}};
  for (const auto& probe : probes) {
    const auto [x, y] = pixelOf(probe.world);
    EXPECT_TRUE(Near(probe.expected, At(frame, x, y), 1, probe.where));
  }
  // The camera draws into the left half only: a sprite moved right of it is not drawn.
  renderers[0]->transform().SetPosition({7.5f, 0, 0});
  // At x = 7.5 the sprite would be centred 150 pixels right of column 80, at column 230. Row 100
  // passes through its height, so a draw that ignored the viewport would show green in the loop
  // below.
  const Pixels& moved = Frame(*presenter);
  for (int x = 160; x < 320; ++x)
    ASSERT_TRUE(Near({0, 0, 0, 255}, At(moved, x, 100), 0, "right of the viewport, x " + std::to_string(x)));
}

// A world-space canvas of 4 x 2 units centred on the origin, seen by an orthographic camera: its
// image covers exactly that part of the world.
TEST_F(PresenterTest, WorldSpaceCanvasesAreDrawnInTheirPlane) {
  auto* cameraObject = SceneObject::Create("Camera");
  cameraObject->transform().SetPosition({0, 0, -10});
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->orthographicSize = 5;
  Canvas* canvas = Make::MakeCanvas("WorldCanvas");
  canvas->renderMode = RenderMode::WorldSpace;
  canvas->worldCamera = camera;
  auto& area = RectTransform::Of(canvas->sceneObject());
  // In world space these are world units. With the pivot in the middle the canvas spans x -2 to 2
  // and y -1 to 1, which is 80 x 40 pixels at 20 pixels per unit.
  area.sizeDelta = {4, 2};
  area.pivot = {0.5f, 0.5f};
  auto* image = Make::MakeGraphic(&canvas->sceneObject(), "Panel", {});
  auto& panel = RectTransform::Of(image->sceneObject());
  panel.anchorMin = {0, 0};
  panel.anchorMax = {1, 1};
  panel.sizeDelta = {0, 0};
  image->color = {0, 1, 0, 1};
  auto presenter = Presenter::OpenOffscreen(320, 200);
  const Pixels& frame = Frame(*presenter);
  // The green probes lie 0.2 units inside an edge, 4 pixels, and the black ones 0.3 units outside,
  // 6 pixels. A canvas drawn at a wrong scale or around a wrong pivot therefore misses at least
  // one of them.
  const struct {
    Vector3 world;
    Rgba expected;
  } probes[] = {{{0, 0, 0}, {0, 255, 0, 255}},         {{1.8f, 0.8f, 0}, {0, 255, 0, 255}},
                {{-1.8f, -0.8f, 0}, {0, 255, 0, 255}}, {{2.3f, 0, 0}, {0, 0, 0, 255}},
                {{0, 1.3f, 0}, {0, 0, 0, 255}},        {{-2.3f, -1.3f, 0}, {0, 0, 0, 255}}};
  for (const auto& probe : probes) {
    const Vector3 p = camera->WorldToScreenPoint(probe.world);
    EXPECT_TRUE(Near(probe.expected, At(frame, static_cast<int>(p.x), frame.height - 1 - static_cast<int>(p.y)), 1,
                     "world (" + std::to_string(probe.world.x) + ", " + std::to_string(probe.world.y) + ")"));
  }
}

TEST_F(PresenterTest, TexturesUploadOnceAndAgainOnlyWhenTheirPixelsChange) {
  FixtureScene scene;
  auto presenter = Presenter::OpenOffscreen(320, 200);
  Frame(*presenter);
  EXPECT_GE(presenter->stats().frameUploads, 2) << "the frame sprite and the glyph atlas";
  // frameUploads counts for the latest frame alone, so zero here means that drawing an unchanged
  // scene sends no texture again.
  for (int i = 0; i < 3; ++i) {
    Frame(*presenter);
    EXPECT_EQ(presenter->stats().frameUploads, 0) << "steady frame " << i;
  }
  // New pixels under the same sprite: one upload, then steady again.
  auto old = scene.frame->sprite;
  std::vector<std::uint8_t> white(12 * 12 * 4, 255);
  // Both the sprite and its texture are new objects, so the one upload counted below belongs to
  // this texture, and the glyph atlas is not sent a second time.
  scene.frame->sprite = std::make_shared<Sprite>("frame2", std::make_shared<Texture>(12, 12, std::move(white)),
                                                 Rect{0, 0, 12, 12}, Vector2{0.5f, 0.5f}, Vector4{4, 4, 4, 4});
  const Pixels& changed = Frame(*presenter);
  EXPECT_EQ(presenter->stats().frameUploads, 1);
  const PixelBox box = BoxOf(*scene.frame, changed.height);
  // Two pixels in is still the 8-pixel top-left corner, which was red with the old sprite. White
  // there shows that the new texture was drawn as well as uploaded.
  EXPECT_TRUE(Near({255, 255, 255, 255}, At(changed, box.x0 + 2, box.y0 + 2), 1, "the new pixels are drawn"));
  Frame(*presenter);
  EXPECT_EQ(presenter->stats().frameUploads, 0);
}

// A text with a span of another size draws from two glyph atlases: both parts reach the frame.
TEST_F(PresenterTest, ATextOnTwoGlyphAtlasesShowsTheGlyphsOfBoth) {
  FixtureScene scene;
  scene.text->text = "ab <size=30>CD</size>";
  // Enlarges the rectangle to 240 x 80 pixels for the size-30 span. The original 40 x 20 units
  // were meant for two letters of size 12.
  RectTransform::Of(scene.text->sceneObject()).sizeDelta = {120, 40};
  auto presenter = Presenter::OpenOffscreen(320, 200);
  const Pixels& frame = Frame(*presenter);
  // Read after the frame was stepped and drawn, so it describes the text set above and the same
  // glyphs that are in the captured pixels.
  const TextLayout& layout = scene.text->builtLayout();
  ASSERT_EQ(scene.text->subMeshCount(), 1u);
  // Columns, in the text's own units from its rectangle's left, of each atlas's glyphs.
  const float left = scene.text->rectTransform().rect().xMin();
  // otherLeft starts huge so that the first glyph of the second atlas replaces it, while the two
  // right edges grow from zero.
  float mainRight = 0, otherLeft = 1e9f, otherRight = 0;
  for (const LaidGlyph& glyph : layout.glyphs) {
    // A negative index means the glyph has no atlas. It must be skipped before layout.atlases is
    // indexed with it.
    if (glyph.atlas < 0) continue;
    if (layout.atlases[glyph.atlas]->texture().get() == scene.text->mainTexture()) {
      mainRight = std::max(mainRight, glyph.quad.xMax() - left);
    } else {
      otherLeft = std::min(otherLeft, glyph.quad.xMin() - left);
      otherRight = std::max(otherRight, glyph.quad.xMax() - left);
    }
  }
  // The two column ranges must not overlap, or ink of one atlas could satisfy the count meant for
  // the other.
  ASSERT_LE(mainRight, otherLeft) << "the small letters come first";
  const PixelBox box = BoxOf(*scene.text, frame.height);
  const float scale = scene.canvas->scaleFactor();
  const Rgba backdrop = Of(FixtureScene::kBackdrop);
  // Converts a range of text units to the whole pixel columns inside it, rounding the start up and
  // the end down. At scale 2 the range 10.3 to 15.3 becomes columns 21 to 29, so a column shared
  // with a neighbouring glyph is left out.
  const auto inkBetween = [&](float from, float to) {
    int ink = 0;
    for (int y = box.y0; y < box.y1; ++y)
      for (int x = box.x0 + static_cast<int>(std::ceil(from * scale)); x < box.x0 + static_cast<int>(to * scale); ++x)
        if (!Near(backdrop, At(frame, x, y), 1, "")) ++ink;
    return ink;
  };
  EXPECT_GT(inkBetween(0, mainRight), 10) << "the main atlas's glyphs";
  EXPECT_GT(inkBetween(otherLeft, otherRight), 10) << "the other atlas's glyphs";
}

TEST_F(PresenterTest, ScreenshotFileHoldsTheCapturedFrame) {
  FixtureScene scene;
  auto presenter = Presenter::OpenOffscreen(160, 100);
  const Pixels& frame = Frame(*presenter);
  TempDir dir;
  const std::string path = dir / "shot.png";
  presenter->WritePng(path);
  const std::string bytes = ReadFile(path);
  // The decoder gets a view into bytes, so that string has to live until the decoding is done.
  const Texture decoded = DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "shot");
  ASSERT_EQ(decoded.width(), frame.width);
  ASSERT_EQ(decoded.height(), frame.height);
  // An exact match, alpha included: PNG is lossless, so a difference would mean swapped channels,
  // flipped rows or a frame other than the captured one.
  EXPECT_EQ(decoded.pixels(), frame.rgba);
  // A failed write must throw and leave nothing behind; in particular, the absent folder is not
  // created on the way.
  const std::string missing = dir / "no-such-folder";
  EXPECT_THROW(presenter->WritePng(missing + "/shot.png"), client::PresenterError);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The client's command line: frames written headless from the built-in boot scene.
Texture ReadPng(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, path);
}

TEST(ClientFrames, ScreenshotAndRecordWriteTheFramesAskedFor) {
  TempDir dir;
  // Frames are counted from 1. Of the five, every second one is recorded, which gives 2 and 4,
  // while the screenshot takes frame 3, so the two options are seen to pick their frames
  // independently.
  const ProcessResult r =
      RunProcess(SKIFF_CLIENT_EXECUTABLE,
                 {"--screen", "320x180", "--fixed-delta", "0.02", "--frames", "5", "--data", dir / "data",
                  "--screenshot", dir / "shot.png", "--at-frame", "3", "--record", dir / "frames", "--every", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("wrote the screenshot " + (dir / "shot.png") + " (frame 3)"), std::string::npos) << r.output;
  const Texture shot = ReadPng(dir / "shot.png");
  EXPECT_EQ(shot.width(), 320);
  EXPECT_EQ(shot.height(), 180);
  std::vector<std::string> recorded;
  for (const auto& [name, _] : Listing(dir / "frames")) recorded.push_back(name);
  EXPECT_EQ(recorded, (std::vector<std::string>{"frame-000002.png", "frame-000004.png"}));
  EXPECT_EQ(ReadPng(dir / "frames/frame-000004.png").width(), 320);
}

TEST(ClientFrames, AFrameThatIsNeverDrawnOrAWindowWithoutADisplayFailsClearly) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{SKIFF_CLIENT_EXECUTABLE, "--fixed-delta", "0.02", "--frames", "2", "--data", dir / "data", "--screenshot",
        dir / "late.png", "--at-frame", "10"},
       "skiff-client: the run ended after 2 frames, before frame 10 of --screenshot; " + (dir / "late.png") +
           " was not written\n"},
      {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", SKIFF_CLIENT_EXECUTABLE, "--window", "--frames", "1", "--data",
        dir / "data"},
       "(without a display, run under xvfb-run -a)\n"},
  };
  for (const auto& c : cases) {
    // Running through env lets the second case remove both display variables for the child alone,
    // leaving this process's environment as it is. In the first case env merely starts the client.
    const ProcessResult r = RunProcess("/usr/bin/env", c.args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // Comparing the end of the output also demands that the explanation is the last thing printed,
    // with nothing after it.
    EXPECT_TRUE(r.output.ends_with(c.line)) << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "late.png"));
}

// The real window under Xvfb: xdotool's clicks through the X server, the window resized by it.
class WindowTest : public PresenterTest {
 protected:
  void SetUp() override {
    PresenterTest::SetUp();
    // GTEST_SKIP returns from SetUp at once and the test body is not run. The driver variable
    // below has to be set before a test opens its window, since SDL reads it when a renderer is
    // created.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (the test runs under xvfb-run -a)";
    // The same software renderer as the off-screen target, so their pixels compare.
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }

  static std::string Xdotool(const std::vector<std::string>& args) {
    const ProcessResult r = RunProcess("/usr/bin/xdotool", args, std::chrono::seconds(10));
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void.
    // After a failure the caller goes on with whatever was printed.
    EXPECT_EQ(r.exitCode, 0) << "xdotool " << ::testing::PrintToString(args) << ": " << r.output;
    return r.output;
  }

  // The window's X id, found once it is mapped (bounded by xdotool's own time-out).
  static std::string FindWindow() {
    // The anchors in the pattern keep longer titles that merely contain the name from matching.
    // The output has one id per line, so it is cut at the first newline, which also leaves an id
    // that can be passed on as an argument.
    std::string id = Xdotool({"search", "--sync", "--name", "^skiff-client$"});
    if (const auto nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
    return id;
  }

  // Pumps the window and steps frames until done() holds; bounded in real time only because X
  // delivers the events on its own schedule. The X server handles the requests of xdotool's runs in
  // the order they came, so waiting here for the last effect is enough (xdotool's own --sync on a
  // move or a focus can wait for ever when nothing is left to change).
  static bool PumpUntil(Presenter& presenter, const std::function<bool()>& done) {
    // Each round takes in the window's events and draws before it asks done(), so the condition
    // sees their effects. The result is false after ten seconds without success, which callers
    // have to assert.
    return StepUntil(
        [&] {
          presenter.PumpEvents();
          presenter.DrawFrame();
          return done();
        },
        std::chrono::seconds(10));
  }
};

// A global number of the client's Lua state.
double LuaNumber(const char* name) {
  // Reads the value through the top of the Lua stack and pops it again, leaving the stack
  // balanced. A global that is missing or not a number reads as 0, so a script that never ran
  // looks like zero clicks.
  lua_State* L = LuaManager::LuaState()->get();
  lua_getglobal(L, name);
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

TEST_F(WindowTest, ClickOnTheButtonReachesItsLuaListenerAndOneBesideItDoesNot) {
  FixtureScene scene;
  startup::RegisterComponents();
  // Starts from a new Lua state, so no listener or counter of an earlier test remains. The fixture
  // already exists at this point, which the script needs because it looks the button up as soon as
  // it runs.
  LuaManager::ResetForTests();
  TempDir scripts;
  LuaLoader::SetScriptFolder(scripts.path());
  lua_State* L = LuaManager::LuaState()->get();
  ASSERT_EQ(luaL_dostring(L, R"(
    LuaClicks = 0
    SceneObject.Find("Button"):GetComponent("Button").onClick:AddListener(function() LuaClicks = LuaClicks + 1 end)
  )"),
            LUA_OK)
      << lua_tostring(L, -1);
  auto presenter = Presenter::OpenWindow(320, 200);
  Frame(*presenter);
  const std::string window = FindWindow();
  // The box counts from the window's top-left corner, as xdotool does with --window, so its
  // coordinates can be passed on unchanged.
  const PixelBox button = BoxOf(*scene.button, presenter->height());
  // Beside first, then on: once the second click has arrived, so has the first.
  Xdotool({"mousemove", "--window", window, std::to_string(button.x1 + 6), std::to_string(button.cy()), "click", "1"});
  Xdotool({"mousemove", "--window", window, std::to_string(button.cx()), std::to_string(button.cy()), "click", "1"});
  ASSERT_TRUE(PumpUntil(*presenter, [&] { return scene.clicks > 0; })) << "the click never arrived";
  EXPECT_EQ(scene.clicks, 1) << "only the click on the button";
  EXPECT_EQ(LuaNumber("LuaClicks"), 1) << "the Lua listener heard it once";
}

// What the selected object hears of the keyboard.
class KeyboardProbe : public Component, public ITextInputHandler {
 public:
  // Text is appended because it may arrive in several pieces. Keys are kept apart from it, so the
  // test can tell which input came by which path.
  std::string typed;
  std::vector<KeyCode> keys;
  void OnTextInput(const std::string& text) override { typed += text; }
  void OnKey(const KeyEventData& key) override { keys.push_back(key.key); }
};

TEST_F(WindowTest, TypedTextReachesTheSelectionAndEscapeIsTheBackKey) {
  FixtureScene scene;
  auto* probe = SceneObject::Create("Field")->AddComponent<KeyboardProbe>();
  // Keyboard input goes to the selected object, so the selection has to be made before anything is
  // typed.
  EventSystem::current()->SetSelectedGameObject(&probe->sceneObject());
  std::vector<int> codes;
  const auto onCode = Callback<int>::FromFunction([&](int code) { codes.push_back(code); });
  KeyInput::OnKeyCode().Add(onCode);
  auto presenter = Presenter::OpenWindow(320, 200);
  Frame(*presenter);
  const std::string window = FindWindow();
  Xdotool({"windowfocus", window});
  Xdotool({"type", "ok7"});
  Xdotool({"key", "BackSpace", "Escape"});
  // Escape is sent last and produces both a code and the second key, so once it is here the
  // earlier text and BackSpace have been handled too.
  const bool heard = PumpUntil(*presenter, [&] { return !codes.empty() && probe->keys.size() >= 2; });
  // Removed before the assertion below, which may leave the test early. The callback holds a
  // reference to the local codes and would otherwise outlive it.
  KeyInput::OnKeyCode().Remove(onCode);
  ASSERT_TRUE(heard) << "the keys never arrived; text so far \"" << probe->typed << "\"";
  EXPECT_EQ(probe->typed, "ok7");
  EXPECT_EQ(probe->keys, (std::vector<KeyCode>{KeyCode::Backspace, KeyCode::Escape}));
  EXPECT_EQ(codes, (std::vector<int>{KeyInput::kBackKeyCode}));
}

// What the application hears.
class ApplicationEvents : public Component {
 public:
  // Focus and pause share one list so that their order relative to each other can be checked.
  std::vector<std::string> heard;
  void OnApplicationFocus(bool focused) override { heard.push_back(focused ? "focus" : "blur"); }
  void OnApplicationPause(bool paused) override { heard.push_back(paused ? "pause" : "resume"); }
};

// SDL copies the event into its queue, and 1 means it was added; 0 would mean an event filter
// dropped it. A failed ASSERT here leaves this helper but not the test that called it.
void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// SDL gives touch positions as fractions of the window, 0 to 1 from the top-left, not as pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event WindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  return e;
}

// Touches and window states as SDL reports them, pushed into its queue.
TEST_F(WindowTest, TouchesGetSmallFingerIdsAndWindowStatesReachTheApplication) {
  FixtureScene scene;
  auto* app = SceneObject::Create("App")->AddComponent<ApplicationEvents>();
  auto presenter = Presenter::OpenWindow(320, 200);
  Frame(*presenter);
  const Rect button = RectTransform::Of(scene.button->sceneObject()).screenRect();
  // Turns the button's centre into such fractions. The y is flipped because screen rectangles
  // count from the bottom: a centre 50 pixels up in a 200-pixel window becomes 1 - 50 / 200 =
  // 0.75.
  const float bx = button.center().x / 320.0f, by = 1.0f - button.center().y / 200.0f;
  // Pumping moves the queued SDL events into the engine, and the step then lets the EventSystem
  // act on them. Asking for the touches without either would return the previous state.
  const auto touches = [&] {
    presenter->PumpEvents();
    Step();
    return EventSystem::current()->activeTouches();
  };
  Push(Finger(SDL_FINGERDOWN, 1001, 0.9f, 0.9f));
  Push(Finger(SDL_FINGERDOWN, 77, bx, by));
  // SDL's ids 1001 and 77 become 0 and 1 in the order the fingers went down. Lifting the first
  // frees 0, which the third finger then takes; it is listed after 1 because it came later.
  EXPECT_EQ(touches(), (std::vector<int>{0, 1}));
  Push(Finger(SDL_FINGERUP, 1001, 0.9f, 0.9f));
  EXPECT_EQ(touches(), (std::vector<int>{1}));
  Push(Finger(SDL_FINGERDOWN, 555, 0.1f, 0.1f));
  EXPECT_EQ(touches(), (std::vector<int>{1, 0})) << "the lowest free id again";
  Push(Finger(SDL_FINGERUP, 77, bx, by));
  Push(Finger(SDL_FINGERUP, 555, 0.1f, 0.1f));
  EXPECT_EQ(touches(), (std::vector<int>{}));
  EXPECT_EQ(scene.clicks, 1) << "the finger lifted on the button tapped it";

  // Opening the window may already have caused focus events, which are not part of the sequence
  // checked here.
  app->heard.clear();
  // Minimized and restored are each sent twice on purpose: the six events must give four calls,
  // since a repeated state is not reported again.
  for (Uint8 event : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED,
                      SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_RESTORED})
    Push(WindowEvent(event));
  presenter->PumpEvents();
  EXPECT_EQ(app->heard, (std::vector<std::string>{"blur", "focus", "pause", "resume"}));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_FALSE(presenter->PumpEvents()) << "closing the window ends the run";
}

TEST_F(WindowTest, WindowAndOffscreenDrawTheSamePixelsAndResizingKeepsTheAnchors) {
  FixtureScene scene;
  auto window = Presenter::OpenWindow(320, 200);
  // A copy, so these pixels stay as they are whatever is drawn afterwards.
  const Pixels shown = Frame(*window);
  ASSERT_EQ(shown.width, 320);
  ExpectFixturePixels(scene, shown, "in the window");
  {
    auto offscreen = Presenter::OpenOffscreen(320, 200);
    const Pixels& drawn = Frame(*offscreen);
    ASSERT_EQ(drawn.rgba.size(), shown.rgba.size());
    // The same renderer on the same scene: every channel within 2.
    int worst = 0;
    // Every fourth byte is alpha and is left out. The largest difference is kept rather than an
    // average, so one wrong channel in one pixel is enough to fail.
    for (std::size_t i = 0; i < drawn.rgba.size(); ++i)
      if (i % 4 != 3) worst = std::max(worst, std::abs(int{drawn.rgba[i]} - int{shown.rgba[i]}));
    EXPECT_LE(worst, 2);
  }
  const PixelBox before = BoxOf(*scene.frame, 200);
  EXPECT_EQ(before.x1, 320 - 10);
  Xdotool({"windowsize", FindWindow(), "400", "260"});
  // The request returns before the client has handled it. The new size reaches Screen through the
  // pumped events, and capturing before that would still give a 320 x 200 frame.
  ASSERT_TRUE(PumpUntil(*window, [] { return Screen::width() == 400 && Screen::height() == 260; }))
      << "the screen never took the window's new size";
  const Pixels& resized = Frame(*window);
  ASSERT_EQ(resized.width, 400);
  const PixelBox after = BoxOf(*scene.frame, 260);
  EXPECT_EQ(after.x1 - after.x0, before.x1 - before.x0) << "constant pixel size";
  EXPECT_EQ(400 - after.x1, 320 - before.x1) << "still anchored to the right edge";
  // The box keeps its 60 pixels and its 10-pixel distance from the top and right edges: x1 moves
  // from 310 to 390 while y0 stays at 10.
  EXPECT_EQ(after.y0, before.y0) << "still anchored to the top edge";
  ExpectFixturePixels(scene, resized, "after the resize");
}

}  // namespace
}  // namespace skiff::test
