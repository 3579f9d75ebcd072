// The ray-cast members of Utility on built scenes of box colliders: the empty hit, layer names
// and masks (an unknown name is layer 31), the exclusion list and its 10000-unit reach, and
// CastLayer and Pointscast by their definitions.
#include "util/library/Utility_Physics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Layer.h"
#include "engine/SceneObject.h"
#include "tests/support/EngineTest.h"
#include "tests/support/MathExpect.h"

namespace skiff::test {
namespace {

namespace U = Utility;
using engine::BoxCollider;
using engine::LayerMask;
using engine::LayerNames;
using engine::RaycastHit;
using engine::Vector2;
using engine::Vector3;

constexpr float kTolerance = 1e-4f;
constexpr int kGround = 8;
constexpr int kWall = 9;
constexpr int kUnnamed = 31;  // where a name that is no layer points

// Each test builds its own scene from box colliders, casts into it and identifies a hit by the
// name of the object it struck. Box places the colliders and NameOf turns a hit, or the lack of
// one, into text that a table of cases can hold. Layer names are process-wide state: they are set
// after the engine is up and reset again at the end, so the numbers 8 and 9 answer to "Ground" and
// "Wall" during these tests.
class UtilityPhysicsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    LayerNames::Reset();
    LayerNames::Set(kGround, "Ground");
    LayerNames::Set(kWall, "Wall");
  }
  void TearDown() override {
    EngineTest::TearDown();
    LayerNames::Reset();
  }

  // The box is centred on at, so each face lies half of size away: depth 2 at z = 10 spans 9 to
  // 11. The returned collider lets the caller set more, such as the trigger flag.
  static BoxCollider* Box(const std::string& name, Vector3 at, Vector3 size, int layer) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->transform().SetPosition(at);
    o->SetLayer(layer);
    auto* box = o->AddComponent<BoxCollider>();
    box->SetSize(size);
    return box;
  }

  // The name of the hit's object, "" for the empty hit.
  static std::string NameOf(const RaycastHit& hit) {
    // The collider of a miss is null, so it has to be tested before the object is asked for its
    // name.
    return hit.collider ? hit.collider->sceneObject().name() : std::string();
  }
};

TEST_F(UtilityPhysicsTest, AMissIsTheEmptyHitWhoseColliderIsNone) {
  Box("wall", {0, 0, 10}, {2, 2, 2}, kWall);
  // Three ways to miss: pointing elsewhere, a reach of 5 when the wall begins at 9, and excluding
  // the wall's layer.
  const RaycastHit misses[] = {
      U::Raycast({{0, 0, 0}, {1, 0, 0}}),
      U::Raycast({{0, 0, 0}, {0, 0, 1}}, 5, "Wall"),
      U::RaycastExclude({{0, 0, 0}, {0, 0, 1}}, std::vector<std::string>{"Wall"}),
  };
  for (const RaycastHit& hit : misses) {
    EXPECT_EQ(nullptr, hit.collider.get());
    EXPECT_EQ(nullptr, hit.transform());
    EXPECT_EQ(Vector3::zero(), hit.point);
    EXPECT_EQ(Vector3::zero(), hit.normal);
    EXPECT_EQ(0, hit.distance);
  }
  const RaycastHit hit = U::Raycast({{0, 0, 0}, {0, 0, 1}});
  EXPECT_EQ("wall", NameOf(hit));
  // The ray enters the near face at z = 10 - 1 = 9, and the normal points back towards the origin
  // of the ray.
  ExpectNear({0, 0, 9}, hit.point, "entry point");
  ExpectNear({0, 0, -1}, hit.normal, "entry normal");
  EXPECT_EQ(&hit.collider->transform(), hit.transform());
}

// Along +z from (0, 50, 0): a trigger at 5, a wall at 10, a default box at 20, one on layer
// 31 at 30; off to the side, on the ground layer, a box past the exclusion cast's reach.
TEST_F(UtilityPhysicsTest, LayerNamesMasksAndReach) {
  // Nearest of all on the ray, so it would be the answer of the unrestricted casts if triggers
  // counted.
  Box("trigger", {0, 50, 5}, {2, 2, 0.5f}, LayerMask::kDefaultLayer)->SetIsTrigger(true);
  Box("wall", {0, 50, 10}, {2, 2, 2}, kWall);
  Box("deep", {0, 50, 20}, {2, 2, 2}, LayerMask::kDefaultLayer);
  Box("far", {0, 50, 30}, {2, 2, 2}, kUnnamed);
  Box("beyond", {5, 50, 10050}, {2, 2, 2}, kGround);
  // The casts below rely on this name being unknown: the lookup gives -1, and the casts then treat
  // it as layer 31, where "far" stands.
  ASSERT_EQ(-1, LayerMask::NameToLayer("NoSuchLayer"));
  const engine::Ray ahead{{0, 50, 0}, {0, 0, 1}};
  // The other boxes reach from x = -1 to 1, so at x = 5 this ray can meet "beyond" alone.
  const engine::Ray aside{{5, 50, 0}, {0, 0, 1}};
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    RaycastHit hit;
    const char* expected;  // "" for the empty hit
    float distance;
  };
  // The casts run while this table is being filled, so the whole scene has to stand before it.
  // Distances are to the near face: the wall at 10 gives 9. "beyond" begins at 10050 - 1 = 10049,
  // which the unlimited cast reaches and the exclusion cast, ending at 10000, does not.
  const Case cases[] = {
      {"unlimited, every layer, triggers skipped", U::Raycast(ahead), "wall", 9},
      {"unlimited reaches past 10000", U::Raycast(aside), "beyond", 10049},
      {"the named layer only", U::Raycast(ahead, 100, "Default"), "deep", 19},
      {"the wall by name", U::Raycast(ahead, 100, "Wall"), "wall", 9},
      {"short of the named layer", U::Raycast(ahead, 15, "Default"), "", 0},
      {"an unknown name selects layer 31", U::Raycast(ahead, 100, "NoSuchLayer"), "far", 29},
      {"a layer nothing is on", U::Raycast(ahead, 100, "UI"), "", 0},
      {"excluding nothing", U::RaycastExclude(ahead, Names{}), "wall", 9},
      {"excluding the wall", U::RaycastExclude(ahead, Names{"Wall"}), "deep", 19},
      {"excluding wall and default", U::RaycastExclude(ahead, Names{"Wall", "Default"}), "far", 29},
      {"an unknown name excludes layer 31", U::RaycastExclude(ahead, Names{"Wall", "Default", "NoSuchLayer"}), "", 0},
      {"the exclusion cast stops at 10000", U::RaycastExclude(aside, Names{}), "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, NameOf(c.hit)) << c.what;
    EXPECT_NEAR(c.distance, c.hit.distance, kTolerance) << c.what;
  }
}

TEST_F(UtilityPhysicsTest, CastLayerAsksForAColliderOnTheSegmentAcrossZZero) {
  // The segment goes from z = -1 to z = 1 at the given x and y, so even a box without depth has to
  // count as crossed.
  Box("flat", {3, 4, 0}, {1, 1, 0}, kGround);                  // zero depth, on z = 0
  Box("behind", {3, 8, 1.3f}, {1, 1, 0.2f}, kGround);          // z 1.2 … 1.4: past the segment's end
  Box("at the end", {3, 12, 0.95f}, {1, 1, 0.1f}, kGround);    // z 0.9 … 1
  Box("holds the start", {-3, 0, -2}, {1, 1, 2.5f}, kGround);  // z -3.25 … -0.75
  Box("holds the end", {-3, 4, 2}, {1, 1, 2.5f}, kGround);     // z 0.75 … 3.25
  Box("around the segment", {-3, 8, 0}, {1, 1, 6}, kGround);   // z -3 … 3
  Box("unnamed", {7, 7, 0}, {1, 1, 0}, kUnnamed);
  Box("trigger", {9, 9, 0}, {1, 1, 1}, kGround)->SetIsTrigger(true);
  struct Case {
    const char* what;
    Vector2 position;
    const char* layer;
    bool expected;
  };
  // Any overlap with the segment counts, even when an end of it lies inside the box. "holds the
  // start" covers z = -3.25 to -0.75 and so contains -1. Sideways the flat box ends at x = 3 +
  // 0.5, which is why 3.6 misses it.
  const Case cases[] = {
      {"a flat box on the segment", {3, 4}, "Ground", true},
      {"another layer", {3, 4}, "Wall", false},
      {"beside the box", {3.6f, 4}, "Ground", false},
      {"a box past the end", {3, 8}, "Ground", false},
      {"a box before the end", {3, 12}, "Ground", true},
      {"a box that holds the start", {-3, 0}, "Ground", true},
      {"a box that holds the end", {-3, 4}, "Ground", true},
      {"a box around the whole segment", {-3, 8}, "Ground", true},
      {"an unknown name is layer 31", {7, 7}, "NoSuchLayer", true},
      {"layer 31 is not the ground", {7, 7}, "Ground", false},
      {"triggers are not colliders here", {9, 9}, "Ground", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, U::CastLayer(c.position, c.layer)) << c.what;
  // castStar and castEnd keep the ends of the latest cast, and the loop finished at (9, 9). This
  // call gives them known values.
  U::CastLayer({3, 4}, "Ground");
  EXPECT_EQ((Vector3{3, 4, -1}), U::castStar);
  EXPECT_EQ((Vector3{3, 4, 1}), U::castEnd);
}

// The ground's top is y = 0, a platform's at x = 10 is y = 3, a wall stands at z = 10 on the
// height 100 the cast starts at.
TEST_F(UtilityPhysicsTest, PointscastTakesTheYOfTheHitFromAHundredAbove) {
  Box("ground", {0, -1, 0}, {40, 2, 40}, kGround);
  // Its top is at 2.5 + 0.5 = 3, the height expected for a hit.
  Box("platform", {10, 2.5f, 0}, {4, 1, 4}, kGround);
  Box("wall", {-10, 100, 10}, {2, 4, 2}, kWall);
  struct Case {
    const char* what;
    // s is the point to be placed and e the direction of the cast, not its end point.
    Vector3 s, e;
    float maxDis;
    const char* layer;
    Vector3 expected;
  };
  // The cast starts 100 above s, so from y = 7 the ground at 0 is 107 away: a reach of 107 hits
  // and 50 does not. A hit replaces the y of s and leaves x and z. The wall is struck at z = 9,
  // yet the result keeps z = 0 and takes y = 100. A miss returns s itself, so the result alone
  // does not tell it from a hit at the height of s.
  const Case cases[] = {
      {"down onto the ground", {0, 7, 0}, {0, -1, 0}, 200, "Ground", {0, 0, 0}},
      {"down onto the platform", {10, -5, 1}, {0, -1, 0}, 200, "Ground", {10, 3, 1}},
      {"a direction of any length", {0, 7, 0}, {0, -5, 0}, 200, "Ground", {0, 0, 0}},
      {"too short: s unchanged", {0, 7, 0}, {0, -1, 0}, 50, "Ground", {0, 7, 0}},
      {"just long enough", {0, 7, 0}, {0, -1, 0}, 107, "Ground", {0, 0, 0}},
      {"another layer: s unchanged", {0, 7, 0}, {0, -1, 0}, 200, "Wall", {0, 7, 0}},
      {"along z into the wall's side", {-10, 0, 0}, {0, 0, 1}, 200, "Wall", {-10, 100, 0}},
      {"upwards: nothing above", {0, 7, 0}, {0, 1, 0}, 200, "Ground", {0, 7, 0}},
  };
  for (const Case& c : cases) ExpectNear(c.expected, U::Pointscast(c.s, c.e, c.maxDis, c.layer), c.what, kTolerance);
}

}  // namespace
}  // namespace skiff::test
