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

namespace skiff::test {
namespace {

namespace app {  // a namespace, to show that the message names the type without it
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

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(0.25));
        engine::Engine::Instance().Reset();
        engine::Log::SetStderr(false);
        sink_ = engine::Log::AddSink([this](engine::LogLevel level, std::string_view text) {
            if (level == engine::LogLevel::Error) errors.emplace_back(text);
        });
    }
    void TearDown() override {
        engine::Log::RemoveSink(sink_);
        engine::Log::SetStderr(true);
        engine::Engine::Instance().Reset();
    }
    std::vector<std::string> errors;

private:
    int sink_ = 0;
};

TEST_F(SingletonTest, DuplicateIsRefusedAndTheFirstStays) {
    EXPECT_EQ(Manager::Instance(), nullptr);
    Manager* first = engine::SceneObject::Create("first")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), first);
    engine::Ref<Manager> duplicate(engine::SceneObject::Create("second")->AddComponent<Manager>());
    EXPECT_EQ(errors, (std::vector<std::string>{"管理器Manager重复添加"}));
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
    engine::DestroyImmediate(object);
    EXPECT_EQ(Manager::Instance(), nullptr);
    Manager* next = engine::SceneObject::Create("again")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), next) << "a later component registers again";
    EXPECT_TRUE(errors.empty());
}

TEST_F(SingletonTest, ComponentOnAnInactiveObjectRegistersWhenActivated) {
    auto* object = engine::SceneObject::Create("inactive");
    object->SetActive(false);
    Manager* manager = object->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), nullptr);
    object->SetActive(true);
    EXPECT_EQ(Manager::Instance(), manager);
}

}  // namespace
}  // namespace skiff::test
