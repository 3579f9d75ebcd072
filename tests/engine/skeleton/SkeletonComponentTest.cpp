// The skeleton components on the engine's test clock: the world renderer's mesh, sorting, flip
// and alpha, the UI skeleton's skin and re-initialisation, and bone followers.
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/bundle/Assets.h"
#include "engine/skeleton/components/SkeletonComponents.h"
#include "engine/texture/Texture.h"
#include "tests/support/EngineTest.h"

namespace skiff::engine::skeleton {
namespace {

// One bone "arm" turning 90 degrees a second over a root placed at (100, 0); a 40 x 20 region on it.
const char* kFixture = R"({
  "skeleton": {"name": "doll"},
  "bones": [{"name": "root", "x": 100}, {"name": "arm", "parent": "root"}],
  "slots": [{"name": "arm", "bone": "arm", "attachment": "arm"}],
  "skins": {"default": {"arm": {"arm": {"path": "doll_arm", "x": 20, "width": 40, "height": 20}}},
            "gold": {"arm": {"arm": {"path": "doll_arm_gold", "x": 20, "width": 40, "height": 20}}}},
  "animations": {"turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}}}
})";

// A tick of this clock is 0.25 s, so Step(2) plays half a second. The region is 40 wide and
// centred at x 20, so it covers x 0 to 40 and y -10 to 10 in the arm's space, or x 100 to 140 in
// the skeleton at setup.
class SkeletonComponentTest : public test::EngineTest {
 protected:
  SkeletonComponentTest() : EngineTest(0.25) {}
  std::shared_ptr<const SkeletonData> data = ReadSkeletonData(kFixture, "doll.json");
  std::shared_ptr<Texture> page = std::make_shared<Texture>(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255));
  // Both sprites lie on the same 64 x 64 page, side by side: u runs 0 to 0.5 for the plain arm and
  // 0.5 to 1 for the gold one, v 0 to 0.25 for both. The uv checks can therefore tell which skin
  // was drawn.
  SpriteLookup sprites = [this](std::string_view path) -> std::shared_ptr<Sprite> {
    if (path != "doll_arm" && path != "doll_arm_gold") return nullptr;
    const float x = path == "doll_arm" ? 0 : 32;
    return std::make_shared<Sprite>(std::string(path), page, Rect{x, 0, 32, 16}, Vector2{0.5f, 0.5f});
  };
  // Sums half the cross product of two edges per triangle: positive for counter-clockwise winding,
  // negative for clockwise. Two triangles wound opposite ways would cancel out.
  static float SignedArea(const Mesh& mesh) {
    float area = 0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      const Vector3 a = mesh.vertices[mesh.indices[i]].position, b = mesh.vertices[mesh.indices[i + 1]].position,
                    c = mesh.vertices[mesh.indices[i + 2]].position;
      area += ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
  }
};

TEST_F(SkeletonComponentTest, RendererMeshFollowsThePoseOnTheClock) {
  auto* renderer = SceneObject::Create("doll")->AddComponent<SkeletonRenderer>();
  renderer->sortingOrder = 7;
  renderer->Initialize(data, sprites);
  renderer->state()->SetAnimation(0, "turn", false);
  Step(2);  // 0.5 s: the arm at 45 degrees
  const Mesh* mesh = renderer->UpdateMesh();
  ASSERT_EQ(mesh->vertices.size(), 4u);
  ASSERT_EQ(mesh->indices.size(), 6u);
  // The bottom-left corner (0, -10) of the region turned by 45 degrees about (100, 0), in units.
  const float s = std::sqrt(0.5f);
  EXPECT_NEAR(mesh->vertices[0].position.x, (100 + 10 * s) * 0.01f, 1e-4f);
  EXPECT_NEAR(mesh->vertices[0].position.y, (-10 * s) * 0.01f, 1e-4f);
  // The opposite corner (40, 10) under the same turn: 100 + 21.21 and 35.36 skeleton units, times
  // 0.01.
  EXPECT_NEAR(mesh->vertices[2].position.x, (100 + 40 * s - 10 * s) * 0.01f, 1e-4f);
  EXPECT_NEAR(mesh->vertices[2].position.y, (40 * s + 10 * s) * 0.01f, 1e-4f);
  EXPECT_EQ(mesh->vertices[0].uv, (Vector2{0, 0}));
  EXPECT_EQ(mesh->vertices[2].uv, (Vector2{0.5f, 0.25f}));
  EXPECT_EQ(renderer->mainTexture(), page.get());
  EXPECT_EQ(renderer->sortingOrder, 7);
  EXPECT_GT(SignedArea(*mesh), 0);
}

TEST_F(SkeletonComponentTest, FlipByScaleMirrorsAndKeepsWinding) {
  auto* renderer = SceneObject::Create("doll")->AddComponent<SkeletonRenderer>();
  renderer->Initialize(data, sprites);
  // Copied, because the second UpdateMesh call may rewrite the mesh this pointer leads to.
  const Mesh before = *renderer->UpdateMesh();
  renderer->skeleton()->scaleX = -1;
  // No clock step runs here, so the flip reaches the bones through this call.
  renderer->skeleton()->UpdateWorldTransform();
  const Mesh& after = *renderer->UpdateMesh();
  ASSERT_EQ(after.vertices.size(), before.vertices.size());
  for (size_t i = 0; i < before.vertices.size(); ++i)
    EXPECT_FLOAT_EQ(after.vertices[i].position.x, -before.vertices[i].position.x);
  // The x values are negated index by index, so the vertices keep their order. A mirrored quad
  // drawn with the old indices would have a negative area, so the triangles must be wound the
  // other way round.
  EXPECT_GT(SignedArea(before), 0);
  EXPECT_GT(SignedArea(after), 0);
}

TEST_F(SkeletonComponentTest, AlphaParameterIsOwnedAndScalesTheMesh) {
  auto shared = std::make_shared<Material>("shared", "skeleton", nlohmann::json::object());
  auto* a = SceneObject::Create("a")->AddComponent<SkeletonRenderer>();
  auto* b = SceneObject::Create("b")->AddComponent<SkeletonRenderer>();
  for (auto* r : {a, b}) {
    r->material = shared;
    r->Initialize(data, sprites);
  }
  // Both renderers hold the same material, so a value written into it would show up in b as well.
  a->SetMaterialFloat("_Alpha", 0.5f);
  EXPECT_EQ(a->GetMaterialFloat("_Alpha"), 0.5f);
  EXPECT_EQ(b->GetMaterialFloat("_Alpha"), std::nullopt);
  // 0.5 of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(a->UpdateMesh()->vertices[0].color.a, 128);
  EXPECT_EQ(b->UpdateMesh()->vertices[0].color.a, 255);
  a->SetMaterialFloat("_Alpha", 0);
  // At zero alpha there is no geometry at all, rather than a quad with transparent vertices.
  EXPECT_TRUE(a->UpdateMesh()->empty());
}

TEST_F(SkeletonComponentTest, UiSkeletonTakesItsInitialSkinOnReinitialisation) {
  auto* ui = SceneObject::Create("ui")->AddComponent<UISkeleton>();
  ui->Initialize(data, sprites);
  EXPECT_EQ(ui->skeleton()->FindSlot("arm")->attachment->path, "doll_arm");
  ui->state()->SetAnimation(0, "turn", true);
  Step(1);
  EXPECT_NE(ui->state()->GetCurrent(0), nullptr);
  ui->initialSkinName = "gold";
  ui->Reinitialize();
  // Reinitialising drops the playing animation along with the old skin.
  EXPECT_EQ(ui->state()->GetCurrent(0), nullptr);
  EXPECT_EQ(ui->skeleton()->FindSlot("arm")->attachment->path, "doll_arm_gold");
  const Mesh& mesh = ui->UpdateMesh(Rect{0, 0, 100, 100}, 100);
  ASSERT_EQ(mesh.vertices.size(), 4u);
  // The pose is back at setup too: with the arm still turned by 22.5 degrees this corner would be
  // near 103.8.
  EXPECT_FLOAT_EQ(mesh.vertices[0].position.x, 100);  // canvas units: one a skeleton unit
  EXPECT_EQ(mesh.vertices[0].uv, (Vector2{0.5f, 0}));
  ui->initialSkinName = "silver";
  ui->Reinitialize();
  // An unknown skin name is reported in the log and does not throw.
  EXPECT_EQ(log.Texts().back(), "skeleton \"doll\": no skin \"silver\"");
}

TEST_F(SkeletonComponentTest, BoneFollowerTracksItsBoneThroughTheObjectTransform) {
  auto* doll = SceneObject::Create("doll");
  doll->transform().SetLocalPosition({5, 0, 0});
  auto* renderer = doll->AddComponent<SkeletonRenderer>();
  renderer->Initialize(data, sprites);
  auto* follower = SceneObject::Create("hat", doll)->AddComponent<BoneFollower>();
  follower->boneName = "arm";
  Step(1);
  // The follower is given just a bone name; the renderer is on its parent object. The bone's 100
  // units become 1 after the 0.01 scale.
  EXPECT_NEAR(follower->transform().position().x, 6, 1e-4f);  // 5 + 100 skeleton units
  doll->transform().SetLocalPosition({0, 2, 0});
  Step(1);
  EXPECT_NEAR(follower->transform().position().x, 1, 1e-4f);
  EXPECT_NEAR(follower->transform().position().y, 2, 1e-4f);
}

}  // namespace
}  // namespace skiff::engine::skeleton
