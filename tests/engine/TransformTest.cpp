// Transform hierarchy and the math under it: world values composed through parents, reparenting
// with and without keeping the world pose, Euler conversions, paths and sibling order, and the
// watchers told of changes to a transform's world placement.
#include <functional>

#include "engine/Math.h"
#include "engine/Scene.h"
#include "tests/engine/KernelTest.h"
#include "tests/support/MathExpect.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

class TransformTest : public KernelTest {};

// Counts notifications without looking at what changed, so a change reported twice shows up as a
// wrong total.
struct CountingWatcher : TransformWatcher {
  int changes = 0;
  void TransformChanged() override { ++changes; }
};

struct EulerCase {
  Vector3 degrees;
  Vector3 rotatesForwardTo;  // where (0,0,1) ends up
};

// Each case turns the forward vector and compares it with a known direction, then converts the
// quaternion back to angles. For {30, 45, 60} the roll leaves forward where it is, the pitch gives
// y = -sin 30 = -0.5, and the yaw splits the remaining cos 30 = 0.866 into 0.612 for both x and z.
TEST_F(TransformTest, EulerAnglesRotateAndRoundTrip) {
  const EulerCase cases[] = {
      {{0, 90, 0}, {1, 0, 0}},
      {{0, -90, 0}, {-1, 0, 0}},
      {{90, 0, 0}, {0, -1, 0}},
      {{0, 0, 90}, {0, 0, 1}},
      {{0, 180, 0}, {0, 0, -1}},
      {{30, 45, 60}, {0.612372f, -0.5f, 0.612372f}},
      {{10, 350, 5}, {-0.171010f, -0.173648f, 0.969846f}},
  };
  for (const auto& c : cases) {
    std::string what =
        "euler " + std::to_string(c.degrees.x) + "," + std::to_string(c.degrees.y) + "," + std::to_string(c.degrees.z);
    Quaternion q = Quaternion::Euler(c.degrees);
    ExpectNear(q * Vector3::forward(), c.rotatesForwardTo, what);
    Vector3 back = q.eulerAngles();
    // The angles read back are compared as rotations, not number by number, since several angle
    // triples describe the same rotation: an input of -90 has to come back inside 0 to 360, as 270
    // for instance.
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Euler(back), q)) << what;
    for (float a : {back.x, back.y, back.z}) {
      EXPECT_GE(a, 0.0f) << what;
      EXPECT_LT(a, 360.0f) << what;
    }
  }
}

TEST_F(TransformTest, QuaternionBasics) {
  Quaternion q = Quaternion::AngleAxis(90, Vector3::up());
  ExpectNear(Quaternion::Inverse(q) * (q * Vector3{1, 2, 3}), {1, 2, 3}, "inverse");
  // Two quarter turns about the up axis make a half turn, so forward ends up pointing backward.
  ExpectNear((q * q) * Vector3::forward(), {0, 0, -1}, "compose");
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), q), 90.0f, 1e-3f);
  // Halfway to 90 degrees is 45, whose sine and cosine are both 0.707107.
  ExpectNear(Quaternion::Slerp(Quaternion::Identity(), q, 0.5f) * Vector3::forward(), {0.707107f, 0, 0.707107f},
             "slerp");
  EXPECT_TRUE(Mathf::Approximately(0.1f + 0.2f, 0.3f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.01f));
  EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
  // A rectangle contains its minimum edges but not its maximum ones: (0, 0) is inside, while x =
  // 10 is already outside.
  EXPECT_TRUE((Rect{0, 0, 10, 10}).Contains({0, 0}));
  EXPECT_FALSE((Rect{0, 0, 10, 10}).Contains({10, 5}));
}

TEST_F(TransformTest, WorldValuesComposeThroughParents) {
  auto* parent = SceneObject::Create("parent");
  auto* child = SceneObject::Create("child", parent);
  Transform& p = parent->transform();
  Transform& c = child->transform();
  p.SetLocalPosition({10, 0, 0});
  p.SetLocalEulerAngles({0, 90, 0});
  p.SetLocalScale({2, 2, 2});
  c.SetLocalPosition({0, 0, 1});
  // Scale applies first, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), the
  // quarter turn makes it (2, 0, 0), and the parent's position brings it to (12, 0, 0).
  ExpectNear(c.position(), {12, 0, 0}, "position");
  ExpectNear(c.lossyScale(), {2, 2, 2}, "scale");
  ExpectNear(c.eulerAngles(), {0, 90, 0}, "rotation");
  ExpectNear(c.InverseTransformPoint(c.TransformPoint({1, 2, 3})), {1, 2, 3}, "inverse point");
  // Setting a world position runs the same chain backward. Relative to the parent the point is (0,
  // 4, 0), the turn about y leaves it alone, and dividing by the scale of 2 stores (0, 2, 0).
  c.SetPosition({10, 4, 0});
  ExpectNear(c.localPosition(), {0, 2, 0}, "set world position");
  ExpectNear(c.position(), {10, 4, 0}, "read back");
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalValues) {
  for (bool worldPositionStays : {true, false}) {
    // Each round needs an empty scene, or the first round's objects would still be among the roots
    // compared at the end.
    Engine::Instance().Reset();
    auto* parent = SceneObject::Create("parent");
    parent->transform().SetLocalPosition({5, 0, 0});
    parent->transform().SetLocalEulerAngles({0, 90, 0});
    parent->transform().SetLocalScale({2, 2, 2});
    auto* o = SceneObject::Create("o");
    o->transform().SetLocalPosition({1, 2, 3});
    o->transform().SetParent(&parent->transform(), worldPositionStays);
    std::string what = worldPositionStays ? "world stays" : "local stays";
    if (worldPositionStays) {
      // The object must look unmoved although its parent is shifted, turned and doubled in size,
      // so its local values have to be recomputed to cancel the parent's.
      ExpectNear(o->transform().position(), {1, 2, 3}, what);
      ExpectNear(o->transform().lossyScale(), {1, 1, 1}, what);
      ExpectNear(o->transform().eulerAngles(), {0, 0, 0}, what);
    } else {
      ExpectNear(o->transform().localPosition(), {1, 2, 3}, what);
      // The local (1, 2, 3) doubles to (2, 4, 6), the quarter turn makes it (6, 4, -2), and the
      // parent's x of 5 gives (11, 4, -2).
      ExpectNear(o->transform().position(), {11, 4, -2}, what);
    }
    EXPECT_EQ(o->parent(), parent);
    EXPECT_TRUE(SceneManager::ActiveScene()->rootObjects() == std::vector<SceneObject*>{parent});
  }
}

// b is already a child of a, so accepting the call would close a loop with no root. A refusal logs
// one error and leaves both parents as they were.
TEST_F(TransformTest, ParentInsideOwnSubtreeIsRefused) {
  auto* a = SceneObject::Create("a");
  auto* b = SceneObject::Create("b", a);
  a->transform().SetParent(&b->transform());
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(b->parent(), a);
  EXPECT_EQ(log.Count(LogLevel::Error, "SetParent refused"), 1);
}

TEST_F(TransformTest, PathsAndSiblingOrder) {
  auto* root = SceneObject::Create("root");
  auto* a = SceneObject::Create("a", root);
  auto* b = SceneObject::Create("b", root);
  auto* deep = SceneObject::Create("deep", b);
  EXPECT_EQ(root->Find("b/deep"), deep);
  EXPECT_EQ(root->Find("b/missing"), nullptr);
  EXPECT_EQ(root->Find(""), root);
  EXPECT_EQ(b->transform().GetSiblingIndex(), 1);
  // Moving b to the front pushes a to index 1, and giving a index 0 afterwards restores the first
  // order. Sibling indices stay dense, so moving one child shifts the others.
  b->transform().SetAsFirstSibling();
  EXPECT_EQ(root->transform().GetChild(0), &b->transform());
  EXPECT_EQ(a->transform().GetSiblingIndex(), 1);
  a->transform().SetSiblingIndex(0);
  EXPECT_EQ(root->transform().GetChild(0), &a->transform());
  // Without a parent, b becomes a root of the active scene next to root, hence two roots and one
  // child left.
  b->transform().SetParent(nullptr);
  EXPECT_EQ(root->transform().childCount(), 1);
  EXPECT_EQ(SceneManager::ActiveScene()->rootObjects().size(), 2u);
}

TEST_F(TransformTest, WatchersHearOfChangesOfTheirOwnAndTheirAncestorsPlacement) {
  SceneObject* oldParent = SceneObject::Create("old");
  SceneObject* newParent = SceneObject::Create("new");
  SceneObject* watched = SceneObject::Create("watched", oldParent);
  SceneObject* sibling = SceneObject::Create("sibling", oldParent);
  CountingWatcher watcher;
  watched->transform().AddWatcher(&watcher);
  watched->transform().AddWatcher(&watcher);  // once only

  // Hides the fixture's Step function inside this test, which needs no frames: watchers are told
  // during the change itself.
  struct Step {
    const char* what;
    std::function<void()> change;
    int heard;  // changes heard after the step
  };
  // The heard values are running totals and the changes build on each other, so the order matters.
  // A row that repeats the total before it, as the sibling's 6 does, means the watcher must hear
  // nothing. Inserting a row that notifies means raising the totals of all later rows.
  const Step steps[] = {
      {"own position",
       [&] {
         watched->transform().SetLocalPosition({1, 0, 0});
       },
       1},
      {"own world rotation", [&] { watched->transform().SetRotation(Quaternion::Euler(0, 10, 0)); }, 2},
      {"own scale",
       [&] {
         watched->transform().SetLocalScale({2, 2, 2});
       },
       3},
      {"translate",
       [&] {
         watched->transform().Translate({0, 1, 0});
       },
       4},
      {"parent moves",
       [&] {
         oldParent->transform().SetPosition({0, 0, 5});
       },
       5},
      {"parent turns",
       [&] {
         oldParent->transform().SetLocalEulerAngles({0, 0, 30});
       },
       6},
      {"sibling moves",
       [&] {
         sibling->transform().SetLocalPosition({3, 0, 0});
       },
       6},
      {"unrelated root moves",
       [&] {
         newParent->transform().SetLocalPosition({3, 0, 0});
       },
       6},
      {"reparented, local values kept", [&] { watched->transform().SetParent(&newParent->transform(), false); }, 7},
      {"the old parent no longer counts",
       [&] {
         oldParent->transform().SetLocalScale({3, 3, 3});
       },
       7},
      {"the new parent does",
       [&] {
         newParent->transform().SetLocalScale({3, 3, 3});
       },
       8},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(step.heard, watcher.changes) << step.what;
  }
  // The transform was given a pointer to a local object, so it is removed before that object goes
  // away. The two changes after this, one by the parent and one by the transform itself, must
  // leave the total at 8.
  watched->transform().RemoveWatcher(&watcher);
  newParent->transform().SetLocalPosition({0, 0, 0});
  watched->transform().SetLocalPosition({0, 0, 0});
  EXPECT_EQ(8, watcher.changes);
}

}  // namespace
}  // namespace skiff::test
