// Ray casts against boxes, spheres and capsules at hit points and normals worked by hand, and
// the query rules: masks and layer names, triggers, rays starting inside, maximum distances,
// colliders that move, turn off or go, RaycastAll's order, and the fields templates store.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/Layer.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/physics/Physics.h"
#include "tests/support/EngineTest.h"
#include "tests/support/MathExpect.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Colliders are placed in a scene and the static Physics queries are run against them, with
// expected points and distances derived from positions, sizes and scales. Box builds the usual
// target, and DistanceTo reduces a cast to one number, with -1 for a miss. A moved or changed
// collider is only marked; the next query brings the marked ones up to date before it answers, so
// no frame has to pass in between. Layer names are global and are reset around every test.
constexpr float kTolerance = 1e-4f;

class PhysicsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    LayerNames::Reset();
    RegisterPhysicsComponents();
  }
  void TearDown() override {
    EngineTest::TearDown();
    LayerNames::Reset();
  }

  // The scene object owns the collider, so the returned pointer is good only until that object is
  // destroyed.
  static BoxCollider* Box(const std::string& name, Vector3 at, Vector3 size, int layer = 0) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(at);
    o->SetLayer(layer);
    auto* box = o->AddComponent<BoxCollider>();
    box->SetSize(size);
    return box;
  }
  // A real distance is not below 0, so -1 can stand for a miss. The cast uses the default for
  // triggers and leaves them out.
  static float DistanceTo(const Ray& ray, float maxDistance = Physics::kInfinity,
                          LayerMask mask = LayerMask::Everything()) {
    auto hit = Physics::Raycast(ray, maxDistance, mask);
    return hit ? hit->distance : -1.0f;
  }
};

// One collider, one ray, the expected entry (or a miss).
struct ShapeCase {
  const char* what;
  std::function<void(SceneObject&)> build;
  Ray ray;
  std::optional<Vector3> point;  // nullopt: a miss
  Vector3 normal;
};

TEST_F(PhysicsTest, RaysEnterShapesWhereWorkedByHand) {
  // The ray passes the centre by 0.2 in x and 0.15 in y, and 0.04 + 0.0225 = 0.0625 is the square
  // of 0.25.
  const float root = std::sqrt(2.1875f);  // sphere of 1.5 met 0.25 off its centre: sqrt(1.5² - 0.0625)
  // The capsule stands along y, so the same ray's offset in y does not count and 0.2 in x is what
  // remains.
  const float side = std::sqrt(0.21f);    // capsule of 0.5 met 0.2 off its axis: sqrt(0.25 - 0.04)
  auto box = [](Vector3 at, Vector3 size) {
    // Captures by value, since the returned function runs long after the parameters at and size
    // are gone.
    return [=](SceneObject& o) {
      o.transform().SetPosition(at);
      o.AddComponent<BoxCollider>()->SetSize(size);
    };
  };
  // Keeps the default size of 1 on each axis. Scaled by 4 in z, the box reaches from 8 to 12, and
  // by 2 in x from -1 to 1, so the ray at 1.1 misses.
  auto scaledBox = [](SceneObject& o) {
    o.transform().SetPosition({0, 0, 10});
    o.transform().SetLocalScale({2, 3, 4});
    o.AddComponent<BoxCollider>();
  };
  auto scaledCapsule = [](SceneObject& o) {
    o.transform().SetLocalScale({2, 3, 1});
    o.AddComponent<CapsuleCollider>();
  };
  // An entry point is the centre moved by half the size against the ray: a box at z 10 that is 6
  // deep is met at 7. The normal is that of the surface entered and points back at the ray. Cases
  // without a position set stand at the origin.
  const std::vector<ShapeCase> cases = {
      {"box front face", box({0, 0, 10}, {2, 4, 6}), {{0.5f, 1, 0}, {0, 0, 1}}, Vector3{0.5f, 1, 7}, {0, 0, -1}},
      {"box side face", box({0, 0, 10}, {2, 4, 6}), {{-5, 0.5f, 10}, {1, 0, 0}}, Vector3{-1, 0.5f, 10}, {-1, 0, 0}},
      {"box missed beside", box({0, 0, 10}, {2, 4, 6}), {{1.01f, 0, 0}, {0, 0, 1}}, std::nullopt, {}},
      {"box behind the ray", box({0, 0, -10}, {2, 2, 2}), {{0, 0, 0}, {0, 0, 1}}, std::nullopt, {}},
      // Bullet's default margin would leave these faces 0.04 inside or keep a flat box from existing.
      {"zero-depth box from the front",
       box({0, 0, 5}, {2, 2, 0}),
       {{0.3f, -0.4f, 0}, {0, 0, 1}},
       Vector3{0.3f, -0.4f, 5},
       {0, 0, -1}},
      {"zero-depth box from behind", box({0, 0, 5}, {2, 2, 0}), {{0, 0, 9}, {0, 0, -1}}, Vector3{0, 0, 5}, {0, 0, 1}},
      {"zero-depth box edge-on", box({0, 0, 5}, {2, 2, 0}), {{-5, 0, 5}, {1, 0, 0}}, std::nullopt, {}},
      {"box scaled (2, 3, 4)", scaledBox, {{0.9f, 1.4f, 0}, {0, 0, 1}}, Vector3{0.9f, 1.4f, 8}, {0, 0, -1}},
      {"box scaled (2, 3, 4), missed past its x", scaledBox, {{1.1f, 0, 0}, {0, 0, 1}}, std::nullopt, {}},
      // Turned 90° about y: the local x extent of 1 now lies along z.
      {"box turned about y",
       [](SceneObject& o) {
         o.transform().SetPosition({0, 0, 10});
         o.transform().SetEulerAngles({0, 90, 0});
         // After the turn the size of 2 lies along z, so the face is at 10 - 1 = 9. The 6 now lies
         // along x, which is why a ray at x 2.5 hits although the unturned box would end at 1.
         o.AddComponent<BoxCollider>()->SetSize({2, 4, 6});
       },
       {{2.5f, 0, 0}, {0, 0, 1}},
       Vector3{2.5f, 0, 9},
       {0, 0, -1}},
      {"box with a centre offset",
       [](SceneObject& o) {
         o.transform().SetPosition({0, 0, 10});
         auto* b = o.AddComponent<BoxCollider>();
         // The centre moves to 12 and the default half size of 0.5 puts the face at 11.5.
         b->SetCenter({0, 0, 2});
       },
       {{0, 0, 0}, {0, 0, 1}},
       Vector3{0, 0, 11.5f},
       {0, 0, -1}},
      {"sphere off its centre",
       [](SceneObject& o) {
         o.transform().SetPosition({0.3f, 0.2f, 10});
         // The expected normal is the hit point minus the centre, divided by the radius: -0.2,
         // -0.15 and -root, each over 1.5.
         o.AddComponent<SphereCollider>()->SetRadius(1.5f);
       },
       {{0.1f, 0.05f, 0}, {0, 0, 1}},
       Vector3{0.1f, 0.05f, 10 - root},
       {-0.2f / 1.5f, -0.15f / 1.5f, -root / 1.5f}},
      {"sphere scaled (1, 3, 2) takes the largest",
       [](SceneObject& o) {
         o.transform().SetPosition({0, 0, 10});
         o.transform().SetLocalScale({1, 3, 2});
         // The default radius of 0.5 times the largest scale, 3, is 1.5, so the sphere begins at
         // 8.5. A sphere stays round under uneven scale.
         o.AddComponent<SphereCollider>();
       },
       {{0, 0, 0}, {0, 0, 1}},
       Vector3{0, 0, 8.5f},
       {0, 0, -1}},
      {"sphere missed",
       [](SceneObject& o) { o.AddComponent<SphereCollider>(); },
       {{0.6f, 0, -5}, {0, 0, 1}},
       std::nullopt,
       {}},
      {"capsule side",
       [](SceneObject& o) {
         o.transform().SetPosition({0.3f, 0.2f, 10});
         o.AddComponent<CapsuleCollider>();  // radius 0.5, height 2 along y
       },
       {{0.1f, 0.05f, 0}, {0, 0, 1}},
       Vector3{0.1f, 0.05f, 10 - side},
       {-0.4f, 0, -side / 0.5f}},
      {"capsule top cap",
       [](SceneObject& o) { o.AddComponent<CapsuleCollider>()->SetHeight(3); },
       {{0, 5, 0}, {0, -1, 0}},
       Vector3{0, 1.5f, 0},
       {0, 1, 0}},
      {"capsule cap off its axis",
       [](SceneObject& o) { o.AddComponent<CapsuleCollider>()->SetHeight(3); },
       {{0.3f, 5, 0}, {0, -1, 0}},
       Vector3{0.3f, 1.4f, 0},
       {0.6f, 0.8f, 0}},
      {"capsule along x",
       [](SceneObject& o) {
         auto* c = o.AddComponent<CapsuleCollider>();
         // The height includes both caps, so a height of 4 puts the tip at x = 2.
         c->SetHeight(4);
         c->SetDirection(CapsuleCollider::Direction::X);
       },
       {{10, 0, 0}, {-1, 0, 0}},
       Vector3{2, 0, 0},
       {1, 0, 0}},
      {"capsule along z, side",
       [](SceneObject& o) {
         auto* c = o.AddComponent<CapsuleCollider>();
         // With height 2 and radius 0.5 the straight part ends at z = 0.5, so this ray meets the
         // seam between side and cap, where the normal still points straight up.
         c->SetDirection(CapsuleCollider::Direction::Z);
       },
       {{0, 10, 0.5f}, {0, -1, 0}},
       Vector3{0, 0.5f, 0.5f},
       {0, 1, 0}},
      // Height 2 x 3 = 6 along y, radius 0.5 x max(2, 1) = 1: the top at y = 3.
      {"capsule scaled (2, 3, 1)", scaledCapsule, {{0, 10, 0}, {0, -1, 0}}, Vector3{0, 3, 0}, {0, 1, 0}},
      {"capsule scaled (2, 3, 1) is 1 wide", scaledCapsule, {{0, 0, -10}, {0, 0, 1}}, Vector3{0, 0, -1}, {0, 0, -1}},
      {"capsule lower than its width is a sphere",
       [](SceneObject& o) {
         auto* c = o.AddComponent<CapsuleCollider>();
         c->SetRadius(1);
         // The height of 0.5 is less than the 2 that the two caps need, so what remains is a
         // sphere of radius 1, met at y = 1.
         c->SetHeight(0.5f);
       },
       {{0, 10, 0}, {0, -1, 0}},
       Vector3{0, 1, 0},
       {0, 1, 0}},
  };
  for (const ShapeCase& c : cases) {
    SceneObject* o = SceneObject::Create(c.what);
    c.build(*o);
    auto hit = Physics::Raycast(c.ray);
    if (!c.point) {
      EXPECT_FALSE(hit.has_value()) << c.what;
    } else if (!hit) {
      // Reported apart, because the checks below dereference the hit.
      ADD_FAILURE() << c.what << ": no hit";
    } else {
      ExpectNear(*c.point, hit->point, c.what, kTolerance);
      ExpectNear(c.normal, hit->normal, std::string(c.what) + " normal", kTolerance);
      EXPECT_NEAR(Vector3::Distance(c.ray.origin, *c.point), hit->distance, kTolerance) << c.what;
      EXPECT_EQ(o, &hit->collider->sceneObject()) << c.what;
      EXPECT_EQ(&o->transform(), hit->transform()) << c.what;
    }
    // Removed at once and without a frame, so that the next case's ray meets its own shape alone.
    // The count after the loop confirms that none stayed behind.
    DestroyImmediate(o);
  }
  EXPECT_EQ(0, Physics::colliderCount());
}

TEST_F(PhysicsTest, DistanceIsInWorldUnitsAndLimitedByTheMaximum) {
  Box("box", {0, 0, 10}, {2, 2, 2});
  EXPECT_NEAR(9, DistanceTo({{0, 0, 0}, {0, 0, 5}}), kTolerance);  // direction need not be unit
  // The limit is inclusive: the face at 9 is hit with a maximum of 9 and missed with 8.99.
  EXPECT_NEAR(9, DistanceTo({{0, 0, 0}, {0, 0, 1}}, 9), kTolerance);
  EXPECT_EQ(-1, DistanceTo({{0, 0, 0}, {0, 0, 1}}, 8.99f));
  // A negative or NaN maximum and a direction of length 0 all give a miss rather than an error.
  EXPECT_EQ(-1, DistanceTo({{0, 0, 0}, {0, 0, 1}}, -1));
  EXPECT_EQ(-1, DistanceTo({{0, 0, 0}, {0, 0, 1}}, std::nanf("")));
  EXPECT_EQ(-1, DistanceTo({{0, 0, 0}, {0, 0, 0}}));
  EXPECT_NEAR(0, DistanceTo({{0, 0, 9}, {0, 0, 1}}), kTolerance);  // on the face, heading in
  auto line = Physics::Linecast({0, 0, 0}, {0, 0, 20});
  ASSERT_TRUE(line.has_value());
  EXPECT_NEAR(9, line->distance, kTolerance);
  // The line ends at 8, short of the face at 9, so its length acts as the maximum distance.
  EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 8}).has_value());
}

// Unlike a cast, the segment query also takes the colliders that hold the segment's start.
TEST_F(PhysicsTest, TheSegmentQueryFindsCollidersItEntersOrStartsIn) {
  Box("turned", {20, 0, 0}, {6, 1, 1})->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // 6 along z
  auto* sphere = SceneObject::Create("sphere")->AddComponent<SphereCollider>();
  sphere->transform().SetPosition({40, 0, 0});
  sphere->SetRadius(5);
  auto* capsule = SceneObject::Create("capsule")->AddComponent<CapsuleCollider>();
  capsule->transform().SetPosition({60, 0, 0});
  capsule->SetHeight(10);  // radius 0.5; the caps' centres at z = ±4.5
  capsule->SetDirection(CapsuleCollider::Direction::Z);
  Box("ahead", {80, 0, 5}, {2, 2, 2});
  Box("trigger", {100, 0, 0}, {4, 4, 4})->SetIsTrigger(true);
  struct Case {
    const char* what;
    Vector3 start, end;
    bool expected;
    LayerMask mask = LayerMask::Everything();
    bool includeTriggers = false;
  };
  // Several points lie inside a shape's bounds but outside the shape. (4, 3.5) is about 5.3 from
  // the centre of the sphere of radius 5. (0.45, 4.9) is 0.45 and 0.4 from the cap's centre at
  // 4.5, about 0.6 against a radius of 0.5. The turned box is half a unit wide to each side in x,
  // so 2 is beside it although its unturned half size is 3.
  const Case cases[] = {
      {"inside a turned box", {20, 0, -1}, {20, 0, 1}, true},
      {"beside the turned box, within its unturned size", {22, 0, -1}, {22, 0, 1}, false},
      {"inside a sphere", {40, 0, -1}, {40, 0, 1}, true},
      {"beside the sphere", {44, 3.5f, -1}, {44, 3.5f, 1}, false},
      {"a point inside the sphere", {40, 0, 0}, {40, 0, 0}, true},
      {"a point outside it", {40, 10, 0}, {40, 10, 0}, false},
      {"inside the capsule's side", {60, 0.3f, -1}, {60, 0.3f, 1}, true},
      {"inside a cap", {60, 0, 4.6f}, {60, 0, 4.9f}, true},
      {"beyond a cap's corner", {60, 0.45f, 4.9f}, {60, 0.45f, 5}, false},
      {"entering a box ahead", {80, 0, 0}, {80, 0, 10}, true},
      {"short of it", {80, 0, 0}, {80, 0, 3}, false},
      {"a trigger, not asked for", {100, 0, -1}, {100, 0, 1}, false},
      {"a trigger, asked for", {100, 0, -1}, {100, 0, 1}, true, LayerMask::Everything(), true},
      {"inside the sphere, masked out", {40, 0, -1}, {40, 0, 1}, false, LayerMask::Nothing()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, Physics::CheckSegment(c.start, c.end, c.mask, c.includeTriggers)) << c.what;
  EXPECT_FALSE(Physics::Linecast({20, 0, -1}, {20, 0, 1}).has_value());  // the cast leaves it out
}

TEST_F(PhysicsTest, ARayStartingInsideAColliderDoesNotHitIt) {
  BoxCollider* around = Box("around", {0, 0, 0}, {4, 4, 4});
  BoxCollider* ahead = Box("ahead", {0, 0, 10}, {2, 2, 2});
  auto* sphere = SceneObject::Create("sphere")->AddComponent<SphereCollider>();
  sphere->transform().SetPosition({0, 0, -10});
  sphere->SetRadius(2);
  // The start is in the middle of around, which is left out, so the first hit is the face of ahead
  // at 10 - 1 = 9.
  auto hit = Physics::Raycast({{0, 0, 0}, {0, 0, 1}});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(ahead, hit->collider.get());
  EXPECT_NEAR(9, hit->distance, kTolerance);
  // On the box's face heading out counts as inside; inside the sphere likewise.
  EXPECT_EQ(ahead, Physics::Raycast({{0, 0, 2}, {0, 0, 1}})->collider.get());
  EXPECT_FALSE(Physics::Raycast({{0, 0, -10}, {0, 0, -1}}).has_value());
  // The start is inside the sphere, which is passed over; the box around the origin comes next,
  // with its near face at z = -2.
  EXPECT_EQ(around, Physics::Raycast({{0, 0, -10}, {0, 0, 1}}, 100)->collider.get());
}

TEST_F(PhysicsTest, MasksAndLayerNamesSelectColliders) {
  LayerNames::Set(8, "Water");
  Box("water", {0, 0, 10}, {2, 2, 2}, 8);
  // Layer 31 is the highest of the 32 bits of a mask and the one an unknown name ends up on.
  Box("far", {0, 0, 20}, {2, 2, 2}, 31);
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  struct Case {
    const char* what;
    LayerMask mask;
    float distance;
  };
  // A masked collider does not block: without the water at 9, the cast goes on to the box behind
  // it at 19.
  const Case cases[] = {
      {"every layer", LayerMask::Everything(), 9},
      {"none", LayerMask::Nothing(), -1},
      {"the water by name", LayerMask::GetMask({"Water"}), 9},
      {"default only", LayerMask::GetMask({"Default"}), -1},
      {"without the water", LayerMask::Everything().Without(8), 19},
      // NameToLayer answers -1 for an unknown name, and -1 mod 32 is 31.
      {"an unknown name selects layer 31", LayerMask::GetMask({"NoSuchLayer"}), 19},
  };
  ASSERT_EQ(-1, LayerMask::NameToLayer("NoSuchLayer"));
  for (const Case& c : cases)
    EXPECT_NEAR(c.distance, DistanceTo(ray, Physics::kInfinity, c.mask), kTolerance) << c.what;
}

TEST_F(PhysicsTest, ALayerChangeCountsAtOnce) {
  BoxCollider* box = Box("box", {0, 0, 10}, {2, 2, 2});
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  EXPECT_NEAR(9, DistanceTo(ray, 100, LayerMask::Nothing().With(0)), kTolerance);
  // No frame passes before the next cast, so the mask must be tested against the new layer right
  // away.
  box->sceneObject().SetLayer(5);
  EXPECT_EQ(-1, DistanceTo(ray, 100, LayerMask::Nothing().With(0)));
  EXPECT_NEAR(9, DistanceTo(ray, 100, LayerMask::Nothing().With(5)), kTolerance);
}

TEST_F(PhysicsTest, TriggersAreHitOnlyWhenAskedFor) {
  BoxCollider* trigger = Box("trigger", {0, 0, 5}, {2, 2, 2});
  trigger->SetIsTrigger(true);
  BoxCollider* solid = Box("solid", {0, 0, 10}, {2, 2, 2});
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  // The trigger's face at 4 is nearer than the solid one at 9, but the default cast goes through
  // it.
  EXPECT_EQ(solid, Physics::Raycast(ray)->collider.get());
  EXPECT_EQ(trigger, Physics::Raycast(ray, 100, LayerMask::Everything(), true)->collider.get());
  EXPECT_EQ(1u, Physics::RaycastAll(ray).size());
  EXPECT_EQ(2u, Physics::RaycastAll(ray, 100, LayerMask::Everything(), true).size());
}

TEST_F(PhysicsTest, RaycastAllListsEveryColliderNearestFirst) {
  Box("thirty", {0, 0, 30}, {2, 2, 2});
  Box("ten", {0, 0, 10}, {2, 2, 2});
  Box("twenty", {0, 0, 20}, {2, 2, 2});
  Box("inside", {0, 0, 0}, {2, 2, 2});
  Box("aside", {5, 0, 15}, {2, 2, 2});
  // The boxes were created out of order, so the expected order has to come from sorting by
  // distance. inside holds the ray's start and aside lies off the ray, so neither is listed.
  auto hits = Physics::RaycastAll({{0, 0, 0}, {0, 0, 1}});
  std::vector<std::string> names;
  std::vector<float> distances;
  for (const auto& h : hits) {
    names.push_back(h.collider->name());
    distances.push_back(h.distance);
  }
  EXPECT_EQ((std::vector<std::string>{"ten", "twenty", "thirty"}), names);
  ASSERT_EQ(3u, distances.size());
  EXPECT_NEAR(9, distances[0], kTolerance);
  EXPECT_NEAR(19, distances[1], kTolerance);
  EXPECT_NEAR(29, distances[2], kTolerance);
  // A maximum of 25 keeps the hits at 9 and 19 and drops the one at 29.
  EXPECT_EQ(2u, Physics::RaycastAll({{0, 0, 0}, {0, 0, 1}}, 25).size());
  EXPECT_TRUE(Physics::RaycastAll({{0, 0, 0}, {0, 0, 1}}, 100, LayerMask::Nothing()).empty());
}

TEST_F(PhysicsTest, MovedCollidersAreFoundWhereTheyAreNow) {
  BoxCollider* box = Box("box", {0, 0, 10}, {2, 2, 2});
  SceneObject* parent = SceneObject::Create("parent");
  BoxCollider* child = Box("child", {5, 0, 10}, {2, 2, 2});
  // The parent stands at the origin unscaled, so the child keeps its place in the world until the
  // parent is moved.
  child->transform().SetParent(&parent->transform());
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  const Ray side{{5, 0, 0}, {0, 0, 1}};
  EXPECT_NEAR(9, DistanceTo(ray), kTolerance);
  EXPECT_NEAR(9, DistanceTo(side), kTolerance);

  box->transform().SetPosition({0, 0, 20});
  Step();
  EXPECT_NEAR(19, DistanceTo(ray), kTolerance);
  box->transform().SetPosition({3, 0, 20});
  EXPECT_EQ(-1, DistanceTo(ray));  // within the same frame too

  // Moving, turning or scaling an ancestor moves the collider.
  parent->transform().SetPosition({0, 0, 5});
  Step();
  // The child is carried to z 15, and its face is 1 nearer.
  EXPECT_NEAR(14, DistanceTo(side), kTolerance);
  parent->transform().SetLocalScale({1, 1, 2});
  EXPECT_NEAR(23, DistanceTo(side), kTolerance);  // the child at z 5 + 2 x 10, 4 deep
  child->transform().SetParent(nullptr);
  child->transform().SetPosition({5, 0, 40});
  // Leaving the parent keeps the world scale of 2 in z, so the box is 4 deep and its face is at 40
  // - 2 = 38.
  EXPECT_NEAR(38, DistanceTo(side), kTolerance);
  // Changed values count as moves.
  child->SetSize({2, 2, 10});  // 20 deep at the kept scale of 2
  // 20 deep around 40 puts the face at 30.
  EXPECT_NEAR(30, DistanceTo(side), kTolerance);
  child->SetCenter({0, 0, -10});  // the centre 20 nearer
  // The centre offset is scaled too: -10 x 2 moves the centre to 20, and half the depth of 20 puts
  // the face at 10.
  EXPECT_NEAR(10, DistanceTo(side), kTolerance);
}

TEST_F(PhysicsTest, OnlyTheCollidersThatMovedAreResynchronised) {
  std::vector<BoxCollider*> boxes;
  for (int i = 0; i < 5; ++i) boxes.push_back(Box("box" + std::to_string(i), {i * 10.0f, 0, 10}, {2, 2, 2}));
  SceneObject* parent = SceneObject::Create("parent");
  BoxCollider* child = Box("child", {0, 5, 10}, {2, 2, 2});
  child->transform().SetParent(&parent->transform());
  // The result is not needed; the query is made to bring the new colliders up to date, so that
  // counting starts from 0.
  DistanceTo({{0, 0, 0}, {0, 0, 1}});
  EXPECT_EQ(6, Physics::colliderCount());
  EXPECT_EQ(0, Physics::pendingSyncCount());

  Step(3);  // frames alone change nothing
  EXPECT_EQ(0, Physics::pendingSyncCount());
  boxes[2]->transform().SetPosition({20, 0, 30});
  boxes[2]->transform().SetPosition({20, 0, 31});  // marked once
  EXPECT_EQ(1, Physics::pendingSyncCount());
  // Turning a parent marks the collider below it, which raises the count from 1 to 2.
  parent->transform().SetLocalEulerAngles({0, 0, 10});
  EXPECT_EQ(2, Physics::pendingSyncCount());
  // An object without a collider is not tracked, so moving it adds nothing.
  SceneObject::Create("unwatched")->transform().SetPosition({1, 1, 1});
  EXPECT_EQ(2, Physics::pendingSyncCount());
  EXPECT_NEAR(30, DistanceTo({{20, 0, 0}, {0, 0, 1}}), kTolerance);
  // One query clears all marks, including the child's, which lies nowhere near the ray.
  EXPECT_EQ(0, Physics::pendingSyncCount());
}

TEST_F(PhysicsTest, DisabledInactiveAndDestroyedCollidersAreNotHit) {
  BoxCollider* box = Box("box", {0, 0, 10}, {2, 2, 2});
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  box->SetEnabled(false);
  EXPECT_EQ(-1, DistanceTo(ray));
  box->transform().SetPosition({0, 0, 20});  // moved while out of the world
  box->SetEnabled(true);
  // The move made while disabled shows on return: the face is at 20 - 1 = 19, not at the old 9.
  EXPECT_NEAR(19, DistanceTo(ray), kTolerance);
  box->sceneObject().SetActive(false);
  EXPECT_EQ(-1, DistanceTo(ray));
  box->sceneObject().SetActive(true);
  EXPECT_NEAR(19, DistanceTo(ray), kTolerance);

  // The Ref can be asked whether its object still exists, while the raw pointer box must not be
  // used after the destruction.
  Ref<BoxCollider> held(box);
  Destroy(&box->sceneObject());
  // Destroy is carried out by the frame, unlike DestroyImmediate further down.
  Step();
  EXPECT_FALSE(held.alive());
  EXPECT_EQ(-1, DistanceTo(ray));
  EXPECT_EQ(0, Physics::colliderCount());

  // A hit kept past its collider's end reads as empty.
  BoxCollider* other = Box("other", {0, 0, 10}, {2, 2, 2});
  auto hit = Physics::Raycast(ray);
  ASSERT_TRUE(hit.has_value());
  DestroyImmediate(&other->sceneObject());
  EXPECT_EQ(nullptr, hit->collider.get());
  // transform() goes through the collider and gives null once that is gone, so a stored hit must
  // be checked before use.
  EXPECT_EQ(nullptr, hit->transform());
}

TEST_F(PhysicsTest, TemplatesStoreTheColliderFields) {
  SceneObject* o = SceneObject::Create("box");
  o->transform().SetPosition({0, 0, 10});
  // Created by its registered name, the way data refers to it, which is why SetUp registers the
  // physics components.
  Component* box = o->AddComponent("BoxCollider");
  ASSERT_NE(nullptr, box);
  ComponentRegistry::SetField(*box, "size", {{"x", 2}, {"y", 2}, {"z", 6}});
  ComponentRegistry::SetField(*box, "center", {{"x", 0}, {"y", 0}, {"z", 1}});
  // The centre is at 10 + 1 = 11 and half the depth of 6 is 3, so the face is at 8. Values set as
  // fields reach the physics world like those set by method.
  EXPECT_NEAR(8, DistanceTo({{0, 0, 0}, {0, 0, 1}}), kTolerance);
  ComponentRegistry::SetField(*box, "isTrigger", true);
  EXPECT_EQ(-1, DistanceTo({{0, 0, 0}, {0, 0, 1}}));
  EXPECT_EQ(nlohmann::json(true), ComponentRegistry::GetField(*box, "isTrigger"));

  Component* capsule = SceneObject::Create("capsule")->AddComponent("CapsuleCollider");
  // Direction is stored as a number, and 0 is the x axis. With a height of 6 the tip is at x = 3,
  // 7 away from the ray's start at 10.
  ComponentRegistry::SetField(*capsule, "direction", 0);
  ComponentRegistry::SetField(*capsule, "height", 6);
  ComponentRegistry::SetField(*capsule, "radius", 1);
  EXPECT_NEAR(7, DistanceTo({{10, 0, 0}, {-1, 0, 0}}), kTolerance);
  EXPECT_THROW(ComponentRegistry::SetField(*capsule, "radius", "wide"), FieldError);
  ASSERT_NE(nullptr, SceneObject::Create("sphere")->AddComponent("SphereCollider"));
}

}  // namespace
}  // namespace skiff::test
