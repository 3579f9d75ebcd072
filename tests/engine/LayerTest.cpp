// Layers and sorting layers: the default names, lookups both ways, masks built from names
// (an unknown name selects layer 31), project names applied whole or not at all, the layer of
// a scene object and its place in scene files, and the sorting layers' ids and values.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Layer.h"
#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/Sorting.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

class LayerTest : public EngineTest {
 protected:
  // Layer names and sorting layers are reached through static calls and outlive a test, so a name
  // such as "Enemies" would still be known to the next test without these resets.
  void TearDown() override {
    LayerNames::Reset();
    SortingLayer::Reset();
    EngineTest::TearDown();
  }
};

TEST_F(LayerTest, DefaultNamesLookUpBothWays) {
  struct Case {
    const char* name;
    int layer;
  };
  // A result of -1 means no layer has the name. The empty name gives -1 too, although unnamed
  // layers read back as an empty string.
  for (const Case& c : {Case{"Default", 0}, Case{"UI", 1}, Case{"Hidden", 2}, Case{"Enemies", -1}, Case{"", -1}}) {
    EXPECT_EQ(c.layer, LayerMask::NameToLayer(c.name)) << c.name;
    if (c.layer >= 0) {
      EXPECT_EQ(c.name, LayerMask::LayerToName(c.layer));
    }
  }
  // Layer 7 is in range but unnamed, while 32 and -1 are out of range. All three give an empty
  // string, not an exception.
  EXPECT_EQ("", LayerMask::LayerToName(7));
  EXPECT_EQ("", LayerMask::LayerToName(32));
  EXPECT_EQ("", LayerMask::LayerToName(-1));
}

TEST_F(LayerTest, MasksFromNamesSetOneBitEachAndAnUnknownNameSelectsLayer31) {
  // "UI" is layer 1 and "Hidden" is layer 2, so the mask is (1 << 1) | (1 << 2) = 0b110.
  EXPECT_EQ(0b110u, LayerMask::GetMask({"UI", "Hidden"}).value);
  EXPECT_EQ(1u << 31, LayerMask::GetMask({"NoSuchLayer"}).value);
  // An empty list of names selects nothing, unlike a list with an unknown name, which still sets a
  // bit.
  EXPECT_EQ(0u, LayerMask::GetMask(std::vector<std::string>{}).value);
  const LayerMask allButHidden = LayerMask::Everything().Without(LayerMask::kHiddenLayer);
  EXPECT_TRUE(allButHidden.Contains(0));
  EXPECT_FALSE(allButHidden.Contains(2));
  // Layers outside 0 to 31 must read as not contained even in a mask with nearly all bits set.
  // Shifting a 32-bit value by 32 or by -1 would be undefined, so the range has to be settled
  // before any shift.
  EXPECT_FALSE(allButHidden.Contains(32));
  EXPECT_FALSE(allButHidden.Contains(-1));
}

TEST_F(LayerTest, ProjectNamesApplyWholeOrNotAtAll) {
  LayerNames::Apply({{8, "Enemies"}, {9, "Pickups"}});
  EXPECT_EQ(8, LayerMask::NameToLayer("Enemies"));
  EXPECT_EQ(1u << 9, LayerMask::GetMask({"Pickups"}).value);

  // A repeated name or a layer out of range is refused and nothing of the table is taken.
  EXPECT_THROW(LayerNames::Apply({{10, "Bosses"}, {11, "Enemies"}}), std::invalid_argument);
  // The good entry is listed ahead of the bad one, so code that stored entries while still
  // checking them would leave "Traps" behind.
  EXPECT_THROW(LayerNames::Apply({{12, "Traps"}, {32, "TooFar"}}), std::invalid_argument);
  EXPECT_EQ(-1, LayerMask::NameToLayer("Bosses"));
  EXPECT_EQ(-1, LayerMask::NameToLayer("Traps"));
  // The clash above was with a name taken by the earlier Apply, not with one inside the same
  // table. The first owner keeps it, so "Enemies" stays on 8 and does not move to 11.
  EXPECT_EQ(8, LayerMask::NameToLayer("Enemies"));

  LayerNames::Reset();
  EXPECT_EQ(-1, LayerMask::NameToLayer("Enemies"));
  EXPECT_EQ(2, LayerMask::NameToLayer("Hidden"));
}

TEST_F(LayerTest, SceneObjectLayerIsCheckedAndKeptInSceneFiles) {
  SceneObject* root = SceneObject::Create("Root");
  EXPECT_EQ(0, root->layer());
  root->SetLayer(LayerMask::kHiddenLayer);
  EXPECT_THROW(root->SetLayer(32), std::invalid_argument);
  EXPECT_THROW(root->SetLayer(-1), std::invalid_argument);
  EXPECT_EQ(2, root->layer());

  SceneObject::Create("Child", root)->SetLayer(5);
  // Each object carries its own layer into the copy: 2 for the root and 5 for the child.
  SceneObject* copy = SceneFile::Clone(*root);
  EXPECT_EQ(2, copy->layer());
  EXPECT_EQ(5, copy->Find("Child")->layer());

  // The bad layer sits on a child of a valid parent, so the error has to give the path down to it,
  // and the parent already described must not remain either.
  const nlohmann::json bad = {{"name", "Bad"}, {"children", {{{"name", "Deep"}, {"layer", 40}}}}};
  try {
    SceneFile::Instantiate(bad);
    FAIL() << "a layer of 40 was taken";
  } catch (const SceneFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Bad/Deep"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("40"), std::string::npos) << e.what();
  }
  EXPECT_EQ(nullptr, SceneObject::FindByName("Bad"));
}

TEST_F(LayerTest, SortingLayersKeepTheirIdsWhenReordered) {
  EXPECT_EQ(0, SortingLayer::NameToID("Default"));
  SortingLayer::SetLayers({"Back", "Default", "Front"});
  // An id identifies a layer for good, with 0 for "Default", while its value is its position in
  // the current order: here Back 0, Default 1, Front 2.
  const int back = SortingLayer::NameToID("Back"), front = SortingLayer::NameToID("Front");
  EXPECT_GT(back, 0);
  EXPECT_GT(front, 0);
  EXPECT_NE(back, front);
  EXPECT_EQ(0, SortingLayer::GetLayerValueFromID(back));
  EXPECT_EQ(1, SortingLayer::GetLayerValueFromID(0));
  EXPECT_EQ(2, SortingLayer::GetLayerValueFromID(front));

  SortingLayer::SetLayers({"Front", "Back"});  // "Default" comes back first
  // The new order is Default, Front, Back. Front's value drops from 2 to 1 while its id is
  // unchanged, so anything that stored the id still refers to the same layer.
  EXPECT_EQ(front, SortingLayer::NameToID("Front"));
  EXPECT_EQ(back, SortingLayer::NameToID("Back"));
  EXPECT_EQ(0, SortingLayer::GetLayerValueFromName("Default"));
  EXPECT_EQ(1, SortingLayer::GetLayerValueFromID(front));
  EXPECT_EQ(0, SortingLayer::GetLayerValueFromID(999));  // unknown ids sort as "Default"
  EXPECT_EQ("Back", SortingLayer::IDToName(back));

  EXPECT_THROW(SortingLayer::SetLayers({"A", "A"}), std::invalid_argument);
  EXPECT_THROW(SortingLayer::SetLayers({""}), std::invalid_argument);
  // Both refused lists left the previous one in place: Default, Front and Back.
  EXPECT_EQ(3u, SortingLayer::layers().size());

  // The id is passed by reference. An unknown name returns false, logs a line and leaves the
  // caller's id as it was.
  int id = front;
  EXPECT_FALSE(SortingLayer::AssignByName(id, "Nowhere", "test"));
  EXPECT_EQ(front, id);
  EXPECT_TRUE(log.Contains("no sorting layer named \"Nowhere\""));
}

}  // namespace
}  // namespace skiff::test
