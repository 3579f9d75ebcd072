// A canvas's draw list as a drawing back end reads it: hierarchy order with nested canvases
// that sort themselves, clip rectangles intersected down the tree, the mask each item is drawn
// under (push, draw, pop, by depth), canvas-group alpha, and what is left out. And what the
// pointer may hit under canvas groups, masks and raycast filters. A text drawing from several
// glyph atlases gives one item per atlas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Layer.h"
#include "engine/bundle/Assets.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Mask.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// What one item says, in a form a table can hold.
struct Seen {
  std::string name;
  DrawKind kind = DrawKind::Draw;
  // 0 when the item is drawn under no mask, 1 inside the outermost mask, one more for each mask
  // nested in it.
  int maskDepth = 0;
  std::string mask;  // the mask's object, "" for none
  // False for an item that changes the mask but must leave the picture alone, such as a pop or the
  // push of a mask whose graphic is not shown.
  bool colorWrite = true;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Lets a failed comparison print readable rows. The table is indexed by the enumerator's value, so
// its strings must stay in the order of DrawKind, and a new kind needs a string here or the index
// runs past the end.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  static const char* kinds[] = {"draw", "push", "pop"};
  return out << s.name << " " << kinds[static_cast<int>(s.kind)] << " depth " << s.maskDepth << " mask '" << s.mask
             << "'" << (s.colorWrite ? "" : " no colour");
}

// Reduces each item to names and plain values, so that a whole list can be compared with a table
// in one go. A null mask becomes "", which keeps the comparison from following a null pointer.
std::vector<Seen> Describe(const std::vector<DrawItem>& list) {
  std::vector<Seen> seen;
  for (const DrawItem& item : list)
    seen.push_back({item.graphic->sceneObject().name(), item.kind, item.maskDepth,
                    item.mask ? item.mask->sceneObject().name() : "", item.colorWrite});
  return seen;
}

// Keeps list order and repeats: a graphic that is a mask appears twice, once for its push and once
// for its pop.
std::vector<std::string> Names(const std::vector<DrawItem>& list) {
  std::vector<std::string> names;
  for (const DrawItem& item : list) names.push_back(item.graphic->sceneObject().name());
  return names;
}

// Gives the first item of that name, so for a mask graphic the push and not the pop. The pointer
// points into the list, which is why callers hold the list in a variable for as long as they use
// the result.
const DrawItem* Find(const std::vector<DrawItem>& list, const std::string& name) {
  for (const DrawItem& item : list)
    if (item.graphic->sceneObject().name() == name) return &item;
  return nullptr;
}

// Gives each test a fresh root canvas to hang its tree on. Rectangles passed to Panel and
// MakeGraphic are relative to the parent's lower-left corner, so nested ones add up.
class CanvasDrawListTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    canvas = MakeCanvas("Canvas");
    root = &canvas->sceneObject();
  }
  // An object with a rectangle and no graphic.
  SceneObject* Panel(SceneObject* parent, const std::string& name, Rect r) {
    return &MakeRect(parent, name, r)->sceneObject();
  }
  Canvas* canvas = nullptr;
  SceneObject* root = nullptr;
};

// One nested canvas is switched between drawing in place and sorting itself. N1, the graphic under
// it, is the one whose position in the list should move.
TEST_F(CanvasDrawListTest, HierarchyOrderWithNestedCanvasesThatSortThemselves) {
  MakeGraphic(root, "A", {0, 0, 10, 10});
  Image* b = MakeGraphic(root, "B", {0, 0, 10, 10});
  // A child of B, so that the expected order shows a parent's subtree being finished before the
  // next sibling: B, B1, and then what follows B.
  MakeGraphic(&b->sceneObject(), "B1", {0, 0, 5, 5});
  SceneObject* nestedObject = Panel(root, "Nested", {0, 0, 50, 50});
  auto* nested = nestedObject->AddComponent<Canvas>();
  MakeGraphic(nestedObject, "N1", {0, 0, 5, 5});
  MakeGraphic(root, "C", {0, 0, 10, 10});

  struct Case {
    const char* what;
    bool overrideSorting;
    int order;
    std::vector<std::string> expected;
  };
  // The first case sets order 5 as the second does, yet expects N1 in place: the order counts for
  // nothing until overrideSorting is on.
  const Case cases[] = {
      {"a nested canvas without its own sorting draws in place", false, 5, {"A", "B", "B1", "N1", "C"}},
      {"with a higher order it draws above", true, 5, {"A", "B", "B1", "C", "N1"}},
      {"with a lower order below", true, -1, {"N1", "A", "B", "B1", "C"}},
  };
  for (const Case& c : cases) {
    // Both fields are set on each round, so no case depends on what the one before it left behind.
    nested->overrideSorting = c.overrideSorting;
    nested->sortingOrder = c.order;
    const auto list = BuildCanvasDrawList(*canvas);
    EXPECT_EQ(c.expected, Names(list)) << c.what;
    const DrawItem* n1 = Find(list, "N1");
    ASSERT_NE(nullptr, n1);
    // The two canvases of an item differ here: sortingCanvas is the one whose sorting applies, the
    // nested one once it overrides, while canvas stays the root whose list was built.
    EXPECT_EQ(c.overrideSorting ? nested : canvas, n1->sortingCanvas) << c.what;
    EXPECT_EQ(canvas, n1->canvas) << c.what;
  }
}

TEST_F(CanvasDrawListTest, ItemsCarryTheirMeshTextureAndPlace) {
  SceneObject* panel = Panel(root, "Panel", {100, 50, 200, 100});
  Image* badge = MakeGraphic(panel, "Badge", {10, 20, 30, 40});
  badge->rectTransform().pivot = {0.5f, 0.5f};  // pivot 0.5 of a 30 x 40 rectangle anchored at (10, 20)
  const auto list = BuildCanvasDrawList(*canvas);
  ASSERT_EQ(1u, list.size());
  // Compares addresses: the item refers to the graphic's own mesh and does not carry a copy.
  EXPECT_EQ(&badge->mesh(), list[0].mesh);
  EXPECT_EQ(4u, list[0].mesh->vertices.size()) << "built on the way";
  EXPECT_EQ(nullptr, list[0].texture) << "no sprite: plain white";
  // Anchored at the panel's lower-left, the pivot is at panel (100, 50) + (10, 20).
  EXPECT_NEAR(110, list[0].origin.x, 1e-4f);
  // The vertical half of the same sum: panel 50 plus badge 20 gives 70.
  EXPECT_NEAR(70, list[0].origin.y, 1e-4f);
  // The origin holds the pivot's place and the vertices are offsets from it. With pivot 0.5 and
  // width 30 the left edge lies at -0.5 * 30 = -15.
  EXPECT_NEAR(-15, list[0].mesh->vertices[0].position.x, 1e-4f) << "vertices about the pivot";
}

// Counts the glyphs of each atlas twice, once from the text's layout and once from the quads in
// the items, and expects the same result. Without the font file the test is skipped, not failed.
TEST_F(CanvasDrawListTest, ATextGetsOneItemPerGlyphAtlasItDrawsFrom) {
  const std::filesystem::path latinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(latinPath)) GTEST_SKIP() << "font " << latinPath.string() << " is not installed";
  std::ifstream in(latinPath, std::ios::binary);
  const auto latin = FontAsset::Decode("DejaVuSans.ttf", std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                                                                   std::istreambuf_iterator<char>()));
  auto* text = MakeGraphic<Text>(root, "Label", {0, 0, 400, 100});
  text->font = latin;
  text->fontSize = 24;
  // A sibling after the text marks where the text's items end. It is checked as the last item and
  // then cut off, so what remains belongs to the text.
  MakeGraphic(root, "After", {0, 0, 10, 10});

  struct Case {
    const char* what;
    const char* markup;
    std::size_t atlases;
    bool needsFallback;
  };
  // Each size of a font has an atlas of its own, and so has the fallback font. In the third case
  // the sizes are 12, 24 (the label's own, for the m) and 40, which makes three.
  const Case cases[] = {
      {"one font at one size", "Skiff wraps", 1, false},
      {"a span of another size", "Skiff <size=40>big</size> end", 2, false},
      {"two other sizes", "<size=12>s</size> m <size=40>L</size>", 3, false},
      {"CJK from the fallback font", "Skiff 游戏 wraps", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leaves out this one case, where a skip would end the whole test and lose the others.
    if (c.needsFallback && Font::SystemFallback() == nullptr) continue;  // no CJK font on this machine
    text->text = c.markup;
    const auto list = BuildCanvasDrawList(*canvas);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ("After", list.back().graphic->sceneObject().name()) << "the text's items come before its sibling";
    const std::vector<DrawItem> items(list.begin(), list.end() - 1);
    ASSERT_EQ(c.atlases, items.size());
    EXPECT_EQ(&text->mesh(), items[0].mesh) << "its own mesh first";
    EXPECT_EQ(text->mainTexture(), items[0].texture);

    // Glyphs drawn per atlas texture in the layout, against the quads the items carry.
    const TextLayout& layout = text->builtLayout();
    // A negative atlas index marks a glyph that draws from no atlas, so it is not counted and
    // should have no quad either.
    std::map<const Texture*, std::size_t> glyphs;
    for (const LaidGlyph& glyph : layout.glyphs)
      if (glyph.atlas >= 0) ++glyphs[layout.atlases[glyph.atlas]->texture().get()];
    ASSERT_EQ(c.atlases, glyphs.size());
    std::map<const Texture*, std::size_t> quads;
    for (const DrawItem& item : items) {
      ASSERT_NE(nullptr, item.texture);
      ASSERT_NE(nullptr, item.mesh);
      EXPECT_EQ(0u, quads.count(item.texture)) << "one item per atlas";
      // A glyph is one quad of four vertices, so the vertex count divided by four is the number of
      // glyphs drawn from this atlas.
      quads[item.texture] = item.mesh->vertices.size() / 4;
      // Two triangles per quad make six indices: 5 glyphs would need 20 vertices and 30 indices.
      EXPECT_EQ(item.mesh->indices.size(), item.mesh->vertices.size() / 4 * 6);
      EXPECT_EQ(text, item.graphic);
      EXPECT_EQ(DrawKind::Draw, item.kind);
      // The items of one text must agree on place, alpha and canvases, or parts of the same label
      // would be drawn apart or faded differently.
      EXPECT_EQ(items[0].origin, item.origin);
      EXPECT_EQ(items[0].alpha, item.alpha);
      EXPECT_EQ(items[0].canvas, item.canvas);
      EXPECT_EQ(items[0].sortingCanvas, item.sortingCanvas);
      // Texture coordinates are the atlas's own, inside it.
      for (const UIVertex& v : item.mesh->vertices) {
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
        EXPECT_GE(v.uv.y, 0.0f);
        EXPECT_LE(v.uv.y, 1.0f);
      }
    }
    // Compares textures as well as counts, so a glyph put in the wrong atlas's item fails even
    // when the total is right.
    EXPECT_EQ(glyphs, quads);
  }
}

// X straddles the edge of Outer and stays in the list with a clip rectangle. Far lies wholly
// outside and gets no item at all.
TEST_F(CanvasDrawListTest, ClipRectanglesIntersectDownTheTree) {
  SceneObject* outer = Panel(root, "Outer", {0, 0, 100, 100});
  outer->AddComponent<RectMask>();
  MakeGraphic(outer, "X", {50, 50, 100, 100});
  SceneObject* inner = Panel(outer, "Inner", {50, 50, 100, 100});
  inner->AddComponent<RectMask>();
  MakeGraphic(inner, "Y", {0, 0, 10, 10});
  MakeGraphic(outer, "Far", {200, 200, 10, 10});
  // Same place as Far and under the same mask. The maskable flag alone decides that this one is
  // kept.
  MakeGraphic(outer, "Free", {200, 200, 10, 10})->maskable = false;
  MakeGraphic(root, "Outside", {200, 200, 10, 10});

  const auto list = BuildCanvasDrawList(*canvas);
  struct Case {
    const char* name;
    bool present, clipped;
    Rect clip;
  };
  const Case cases[] = {
      {"X", true, true, {0, 0, 100, 100}},
      {"Y", true, true, {50, 50, 50, 50}},  // (0..100) and (50..150) meet in (50..100)
      {"Far", false, false, {}},            // wholly outside its clip
      {"Free", true, false, {}},            // not maskable: no clip
      {"Outside", true, false, {}},         // under no mask
  };
  for (const Case& c : cases) {
    const DrawItem* item = Find(list, c.name);
    ASSERT_EQ(c.present, item != nullptr) << c.name;
    // An item that is rightly absent has no clip to look at, and going on would follow a null
    // pointer.
    if (item == nullptr) continue;
    EXPECT_EQ(c.clipped, item->clipped) << c.name;
    if (c.clipped) ExpectRect(c.clip, item->clipRect);
  }
  // With the inner mask off, Y is still under Outer's, so its clip grows back from (50..100) to
  // (0..100) instead of vanishing.
  inner->GetComponent<RectMask>()->SetEnabled(false);
  const auto unclipped = BuildCanvasDrawList(*canvas);
  const DrawItem* y = Find(unclipped, "Y");
  ASSERT_NE(nullptr, y);
  ExpectRect({0, 0, 100, 100}, y->clipRect);
}

// A mask graphic brackets its subtree: a push before the children and a pop after them, both at
// the depth the mask itself opens. Window opens depth 1 and Slot, inside it, depth 2.
TEST_F(CanvasDrawListTest, MasksPushDrawAndPopByDepth) {
  Image* window = MakeGraphic(root, "Window", {0, 0, 100, 100});
  auto* mask = window->sceneObject().AddComponent<Mask>();
  // Window's push then writes no colour, while Slot keeps its graphic visible, so its push writes
  // colour. Both pops write none.
  mask->showMaskGraphic = false;
  MakeGraphic(&window->sceneObject(), "Icon", {0, 0, 10, 10});
  Image* slot = MakeGraphic(&window->sceneObject(), "Slot", {10, 10, 50, 50});
  slot->sceneObject().AddComponent<Mask>();
  MakeGraphic(&slot->sceneObject(), "Item", {0, 0, 10, 10});
  // Not maskable, so it is drawn at depth 0 with no mask, although its place in the list is still
  // between Slot's push and pop.
  MakeGraphic(&slot->sceneObject(), "Badge", {0, 0, 10, 10})->maskable = false;
  MakeGraphic(root, "After", {0, 0, 10, 10});

  using K = DrawKind;
  // Depth must return to where it was: Slot pops at 2 before Window pops at 1, and After, outside
  // both, is back at 0.
  const std::vector<Seen> expected = {
      {"Window", K::MaskPush, 1, "Window", false},
      {"Icon", K::Draw, 1, "Window", true},
      {"Slot", K::MaskPush, 2, "Slot", true},
      {"Item", K::Draw, 2, "Slot", true},
      {"Badge", K::Draw, 0, "", true},
      {"Slot", K::MaskPop, 2, "Slot", false},
      {"Window", K::MaskPop, 1, "Window", false},
      {"After", K::Draw, 0, "", true},
  };
  EXPECT_EQ(expected, Describe(BuildCanvasDrawList(*canvas)));

  // A mask without its graphic masks nothing; a mask whose graphic is not drawn shows nothing.
  slot->SetEnabled(false);
  // Slot gives neither push nor pop, but its children remain. Item falls back to being drawn under
  // Window's mask alone.
  EXPECT_EQ((std::vector<std::string>{"Window", "Icon", "Item", "Badge", "Window", "After"}),
            Names(BuildCanvasDrawList(*canvas)));
  slot->SetEnabled(true);
  slot->rectTransform().anchoredPosition = {500, 500};  // outside Window... but only a RectMask clips
  window->sceneObject().AddComponent<RectMask>();
  // Window appears twice, as push and pop. Badge goes too, though it is not maskable: what lies
  // under a mask that is not drawn is left out whatever its own flag says.
  EXPECT_EQ((std::vector<std::string>{"Window", "Icon", "Window", "After"}), Names(BuildCanvasDrawList(*canvas)))
      << "the slot's mask is clipped away, and all under it";
}

TEST_F(CanvasDrawListTest, CanvasGroupAlphaMultipliesUnlessAGroupIgnoresItsParents) {
  SceneObject* outer = Panel(root, "Outer", {0, 0, 100, 100});
  auto* outerGroup = outer->AddComponent<CanvasGroup>();
  outerGroup->alpha = 0.5f;
  MakeGraphic(outer, "P", {0, 0, 10, 10});
  SceneObject* middle = Panel(outer, "Middle", {0, 0, 100, 100});
  auto* middleGroup = middle->AddComponent<CanvasGroup>();
  middleGroup->alpha = 0.5f;
  MakeGraphic(middle, "Q", {0, 0, 10, 10});
  SceneObject* alone = Panel(middle, "Alone", {0, 0, 100, 100});
  auto* aloneGroup = alone->AddComponent<CanvasGroup>();
  // Alone sits inside two groups of 0.5. Multiplied through, R would get 0.8 * 0.25 = 0.2;
  // ignoring the parents leaves 0.8.
  aloneGroup->alpha = 0.8f;
  aloneGroup->ignoreParentGroups = true;
  MakeGraphic(alone, "R", {0, 0, 10, 10});
  MakeGraphic(root, "S", {0, 0, 10, 10});

  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::pair<std::string, float>> expected;  // present items and their alpha
  };
  // Changes pile up from case to case and are not undone, so the order of the rows matters. Q goes
  // from 0.5 * 0.5 = 0.25 to 0.5 once the middle group is off, and disappears with P when the
  // outer alpha becomes 0.
  const Case cases[] = {
      {"nested groups multiply; one ignoring its parents starts afresh",
       [] {},
       {{"P", 0.5f}, {"Q", 0.25f}, {"R", 0.8f}, {"S", 1.0f}}},
      {"a disabled group counts for nothing",
       [&] { middleGroup->SetEnabled(false); },
       {{"P", 0.5f}, {"Q", 0.5f}, {"R", 0.8f}, {"S", 1.0f}}},
      {"alpha 0 leaves out what is under it, but not a group that ignores it",
       [&] { outerGroup->alpha = 0; },
       {{"R", 0.8f}, {"S", 1.0f}}},
      {"a graphic's own alpha 0", [&] { root->Find("S")->GetComponent<Image>()->color.a = 0; }, {{"R", 0.8f}}},
  };
  for (const Case& c : cases) {
    c.change();
    const auto list = BuildCanvasDrawList(*canvas);
    std::vector<std::pair<std::string, float>> seen;
    for (const DrawItem& item : list) seen.push_back({item.graphic->sceneObject().name(), item.alpha});
    // Exact float comparison works with these numbers: 0.5 and 0.25 are exact in binary, and 0.8f
    // is the same constant on both sides.
    EXPECT_EQ(c.expected, seen) << c.what;
  }
}

TEST_F(CanvasDrawListTest, DisabledInactiveAndCulledLayersAreLeftOut) {
  const int hidden = LayerMask::NameToLayer("Hidden");
  MakeGraphic(root, "Shown", {0, 0, 10, 10});
  MakeGraphic(root, "Off", {0, 0, 10, 10})->SetEnabled(false);
  Image* asleep = MakeGraphic(root, "Asleep", {0, 0, 10, 10});
  MakeGraphic(&asleep->sceneObject(), "AsleepChild", {0, 0, 10, 10});
  // Switching the object off takes its child out as well, whereas Off above only has its graphic
  // disabled.
  asleep->sceneObject().SetActive(false);
  MakeGraphic(root, "Ghost", {0, 0, 10, 10})->sceneObject().SetLayer(hidden);
  SceneObject* hiddenCanvas = Panel(root, "HiddenCanvas", {0, 0, 10, 10});
  hiddenCanvas->AddComponent<Canvas>();
  // The layer is set on the nested canvas's object, not on UnderHidden, which should nevertheless
  // drop out together with the canvas.
  hiddenCanvas->SetLayer(hidden);
  MakeGraphic(hiddenCanvas, "UnderHidden", {0, 0, 10, 10});

  // Without a mask argument no layer is culled, so the hidden ones show up here. Off, Asleep and
  // AsleepChild are missing from both lists because that does not depend on layers.
  EXPECT_EQ((std::vector<std::string>{"Shown", "Ghost", "UnderHidden"}), Names(BuildCanvasDrawList(*canvas)));
  EXPECT_EQ((std::vector<std::string>{"Shown"}),
            Names(BuildCanvasDrawList(*canvas, LayerMask::Everything().Without(hidden))));

  // A camera's list is made of the same items.
  auto* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
  canvas->renderMode = RenderMode::ScreenSpaceCamera;
  canvas->worldCamera = camera;
  // The camera passes its own culling mask, so its list should match the masked one above: just
  // Shown.
  camera->cullingMask = LayerMask::Everything().Without(hidden);
  const auto cameraList = camera->DrawList();
  ASSERT_EQ(1u, cameraList.size());
  // Equal data pointers mean that the camera's item uses the graphic's vertex storage itself, not
  // a copy with equal contents.
  EXPECT_EQ(root->Find("Shown")->GetComponent<Image>()->mesh().vertices.data(), cameraList[0].mesh->vertices.data());
}

// Says no to every point left of x = 50.
class LeftHalfRefused : public Component, public RaycastFilter {
 public:
  bool IsRaycastLocationValid(Vector2 screenPoint, const Camera*) override { return screenPoint.x >= 50; }
};

// Back fills 200 x 200 behind a panel of 100 x 100, so whenever something under the panel refuses
// the pointer, the hit falls through to Back.
TEST_F(CanvasDrawListTest, CanvasGroupsMasksAndFiltersDecideWhatThePointerHits) {
  MakeGraphic(root, "Back", {0, 0, 200, 200});
  SceneObject* panel = Panel(root, "Panel", {0, 0, 100, 100});
  auto* group = panel->AddComponent<CanvasGroup>();
  MakeGraphic(panel, "Front", {0, 0, 100, 100});
  SceneObject* inner = Panel(panel, "Inner", {0, 0, 100, 100});
  auto* innerGroup = inner->AddComponent<CanvasGroup>();
  Image* top = MakeGraphic(inner, "Top", {0, 0, 150, 150});
  auto* button = top->sceneObject().AddComponent<Button>();
  auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();

  // Hits come topmost first, so the front one is what the pointer would act on. An empty string
  // stands for no hit.
  auto hitAt = [&](Vector2 p) {
    const auto hits = events->RaycastAll(p);
    return hits.empty() ? std::string() : hits.front().sceneObject->name();
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    Vector2 point;
    std::string hit;
  };
  // These rows build on each other as well: a group, mask or filter added in one stays for the
  // next until a later row changes it.
  const Case cases[] = {
      {"the topmost graphic takes the hit", [] {}, {20, 20}, "Top"},
      {"a group that does not block lets the pointer through all under it",
       [&] { group->blocksRaycasts = false; },
       {20, 20},
       "Back"},
      {"unless a group below ignores its parents", [&] { innerGroup->ignoreParentGroups = true; }, {20, 20}, "Top"},
      {"a disabled group does not block",
       [&] {
         // Undoes the two rows before, then gives the inner group a refusal and disables it. Top
         // is hit only if the disabled group's refusal is ignored.
         group->blocksRaycasts = true;
         innerGroup->ignoreParentGroups = false;
         innerGroup->blocksRaycasts = false;
         innerGroup->SetEnabled(false);
       },
       {20, 20},
       "Top"},
      {"outside a rectangular mask the maskable graphic is not hit",
       [&] { inner->AddComponent<RectMask>(); },
       {120, 120},
       "Back"},
      {"inside it is", [] {}, {90, 90}, "Top"},
      {"a raycast filter has the last word", [&] { panel->AddComponent<LeftHalfRefused>(); }, {20, 20}, "Back"},
      {"where it agrees", [] {}, {60, 20}, "Top"},
      {"a mask graphic limits hits like a rectangle",
       [&] {
         // The filter and the rectangular mask are switched off first, so that the mask graphic
         // alone can refuse (120, 120). That point lies within Top, which reaches 150, but outside
         // the 100 x 100 image.
         panel->GetComponent<LeftHalfRefused>()->SetEnabled(false);
         inner->GetComponent<RectMask>()->SetEnabled(false);
         // The image supplies the shape the mask works with; a mask without a graphic masks
         // nothing.
         inner->AddComponent<Image>();
         inner->AddComponent<Mask>();
       },
       {120, 120},
       "Back"},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(c.hit, hitAt(c.point)) << c.what;
  }

  // Interactable: a group that says no switches the controls under it off.
  EXPECT_TRUE(button->IsInteractable());
  // The refusal is on the panel, two levels above the button. The inner group is still disabled
  // here and cannot shield it.
  group->interactable = false;
  EXPECT_FALSE(button->IsInteractable());
  // The group has to be enabled again before its ignoreParentGroups can count. It then cuts off
  // the panel's refusal, and its own interactable was never turned off.
  innerGroup->SetEnabled(true);
  innerGroup->ignoreParentGroups = true;
  EXPECT_TRUE(button->IsInteractable());
}

}  // namespace
}  // namespace skiff::test
