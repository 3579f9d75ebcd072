// Singleton components: the first registers, a duplicate is refused with its message and
// destroyed, and the slot follows the registered instance only.
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

namespace app {  // a namespace, to show that the message names the type without it
// Checks that a singleton component claims its slot when it awakes and gives it up when it is
// destroyed. This subclass counts the set-ups it runs after the base Awake, and only if that call
// registered it, so a refused duplicate keeps a count of 0. The tests create scene objects through
// the engine fixture and read errors from its captured log.
class Manager : public Singleton<Manager> {
 public:
  int ownSetUps = 0;
  void Awake() override {
    Singleton<Manager>::Awake();
    if (IsRegisteredInstance()) ++ownSetUps;
  }
};
}  // namespace app
using app::Manager;

class SingletonTest : public EngineTest {
 protected:
  SingletonTest() : EngineTest(0.25) {}
  std::vector<std::string> Errors() const { return log.LinesOf(engine::LogLevel::Error); }
};

TEST_F(SingletonTest, DuplicateIsRefusedAndTheFirstStays) {
  EXPECT_EQ(Manager::Instance(), nullptr);
  Manager* first = engine::SceneObject::Create("first")->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), first);
  // Held through a Ref because the component is destroyed later in the test: alive() can still be
  // asked then, while a raw pointer would dangle. Its count must be read before the Step below.
  engine::Ref<Manager> duplicate(engine::SceneObject::Create("second")->AddComponent<Manager>());
  EXPECT_EQ(Errors(), (std::vector<std::string>{"管理器Manager重复添加"}));
  EXPECT_EQ(Manager::Instance(), first);
  EXPECT_EQ(first->ownSetUps, 1);
  EXPECT_EQ(duplicate->ownSetUps, 0) << "the duplicate skips its own set-up";
  engine::Engine::Instance().Step();
  EXPECT_FALSE(duplicate.alive()) << "the newcomer is destroyed";
  EXPECT_EQ(Manager::Instance(), first) << "and its end leaves the first registered";
}

TEST_F(SingletonTest, SlotClearsWhenTheInstanceGoes) {
  auto* object = engine::SceneObject::Create("holder");
  object->AddComponent<Manager>();
  // Immediate destruction frees the slot without an engine step.
  engine::DestroyImmediate(object);
  EXPECT_EQ(Manager::Instance(), nullptr);
  Manager* next = engine::SceneObject::Create("again")->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), next) << "a later component registers again";
  EXPECT_TRUE(Errors().empty());
}

TEST_F(SingletonTest, ComponentOnAnInactiveObjectRegistersWhenActivated) {
  auto* object = engine::SceneObject::Create("inactive");
  // Deactivating before AddComponent is what delays Awake; in the other order the component would
  // register at once.
  object->SetActive(false);
  Manager* manager = object->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), nullptr);
  object->SetActive(true);
  EXPECT_EQ(Manager::Instance(), manager);
}

}  // namespace
}  // namespace skiff::test
