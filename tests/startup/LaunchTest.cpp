/*
 * Drives the start-up components through real engine frames and checks what they leave behind: the
 * published configuration, the registered and current procedures, and which screen root is active.
 * Tests that need a boot scene build it with MakeBoot, step the clock with Frames, then read the
 * shared static state of AppDefine and ProcedureMgr, which the fixture resets around each test.
 * The splash test stands outside the fixture because it waits on a real thread, not on stepped
 * frames.
 */
#include <chrono>
#include <string>
#include <thread>

#include "engine/Animation.h"
#include "engine/SceneObject.h"
#include "engine/SplashScreen.h"
#include "engine/TaskPool.h"
#include "engine/Time.h"
#include "startup/HideLoadingPage.h"
#include "startup/Launch.h"
#include "startup/ProcedureHotFix.h"
#include "startup/ProcedureLaunch.h"
#include "ui/SpriteFont.h"
#include "startup/SkipSplash.h"
#include "startup/definitions/SDKInfo.h"
#include "tests/startup/StartupFixture.h"
#include "util/CheckFrame.h"

namespace skiff::test {
namespace {

class LaunchTest : public StartupFixture {
 protected:
  // The boot scene's pieces: Launch with SDKInfo, and the two inactive screen roots.
  Launch* MakeBoot(bool nativeLaunch, float clipLength = 3.0f) {
    engine::SceneObject* uiLaunch = engine::SceneObject::Create("UILaunch");
    uiLaunch->SetActive(false);
    auto* animation = uiLaunch->AddComponent<engine::Animation>();
    animation->clipName = "Launch";
    animation->clipLength = clipLength;
    engine::SceneObject* uiHotFix = engine::SceneObject::Create("UIHotFix");
    uiHotFix->SetActive(false);
    engine::SceneObject* boot = engine::SceneObject::Create("Launch");
    boot->AddComponent<SDKInfo>();
    boot->SetActive(false);  // fields are set before the component wakes, as a scene file does
    Launch* launch = boot->AddComponent<Launch>();
    launch->nativeLaunch = nativeLaunch;
    launch->uiLaunch = uiLaunch;
    launch->uiHotFix = uiHotFix;
    boot->SetActive(true);
    uiHotFix_ = uiHotFix;
    uiLaunch_ = uiLaunch;
    return launch;
  }
  // Filled in by MakeBoot, so a test has to call it before reading either root.
  engine::Ref<engine::SceneObject> uiHotFix_, uiLaunch_;
};

TEST_F(LaunchTest, FirstFramePublishesTheConfigurationAndWaitsWithoutANativeLaunch) {
  // The map is static, so it is emptied first; the twelve entries counted below then come from
  // this launch alone.
  ui::SpriteFont::textMap.clear();
  Launch* launch = MakeBoot(false);
  launch->gameConfig->GameVersion = "9.8.7.6";
  Frames(10);
  EXPECT_EQ("7", ui::SpriteFont::textMap.at("7")) << "the sprite font's digits are mapped at launch";
  EXPECT_EQ(12u, ui::SpriteFont::textMap.size());
  EXPECT_EQ(AppDefine::GameConfig(), launch->gameConfig);
  EXPECT_FALSE(AppDefine::isNativeLaunch());
  EXPECT_EQ(engine::Time::targetFrameRate(), 300);
  EXPECT_EQ(ProcedureMgr::GetProcedure("HotFix"), nullptr) << "nobody called StartLaunch";
  EXPECT_FALSE(uiHotFix_->activeSelf());
}

TEST_F(LaunchTest, ANativeLaunchStartsItselfAndEntersHotFix) {
  MakeBoot(true);
  Frames(1);
  EXPECT_TRUE(AppDefine::isNativeLaunch());
  for (const char* name : {"Launch", "HotFix", "Game"}) EXPECT_NE(ProcedureMgr::GetProcedure(name), nullptr) << name;
  // One frame is enough to name the procedure being entered. Its object and its screen are checked
  // only after three more frames, which give the entry time to finish.
  EXPECT_EQ(ProcedureMgr::CurProcedureName(), "HotFix");
  Frames(3);
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), ProcedureMgr::GetProcedure("HotFix"));
  EXPECT_TRUE(uiHotFix_->activeSelf());
  EXPECT_FALSE(uiLaunch_->activeSelf()) << "Launch is registered, not entered";
}

TEST_F(LaunchTest, StartLaunchStoresTheBlockInSdkInfo) {
  Launch* launch = MakeBoot(false);
  Frames(1);
  // Each array element pairs a token with its content, so this block becomes the entry Channel =
  // test. The returned task is not awaited; the frames stepped next drive it.
  launch->StartLaunch(R"([{"token":"Channel","content":"test"}])").Forget();
  Frames(3);
  EXPECT_EQ(SDKInfo::Instance()->GetInfo("Channel"), "test");
  EXPECT_EQ(ProcedureMgr::CurrentProcedure(), ProcedureMgr::GetProcedure("HotFix"));
}

TEST_F(LaunchTest, ASecondLaunchIsRefusedAndTheFirstStays) {
  Launch* first = MakeBoot(false);
  engine::SceneObject* other = engine::SceneObject::Create("Launch2");
  // This object is active, so the component wakes inside AddComponent and the refusal is logged
  // before any frame runs. Its removal is checked after one frame.
  other->AddComponent<Launch>();
  EXPECT_TRUE(Logged("error: 管理器Launch重复添加"));
  Frames(1);
  EXPECT_EQ(Launch::Instance(), first);
  EXPECT_EQ(other->GetComponent<Launch>(), nullptr);
}

TEST_F(LaunchTest, TheLaunchProcedurePlaysTheClipAndMovesOnOneSecondBeforeItsEnd) {
  MakeBoot(false, 3.0f);
  Frames(1);
  // With nativeLaunch false the first frame registers no procedures, so the test registers both:
  // the one it enters and the one that follows it.
  ProcedureMgr::CreateProcedure<ProcedureLaunch>("Launch");
  ProcedureMgr::CreateProcedure<ProcedureHotFix>("HotFix");
  ProcedureMgr::JumpTo("Launch", false, nullptr).Forget();
  Frames(3);
  EXPECT_TRUE(uiLaunch_->activeSelf());
  EXPECT_TRUE(ProcedureMgr::GetProcedure("Launch")->Inited);
  // Read three frames after the jump, so up to 3/60 = 0.05 s of the clip may already have passed;
  // the tolerance below covers that. A 3 s clip left one second early gives 3 - 1 = 2 s. The five
  // second limit ends the loop if the change does not come.
  const double entered = engine::Time::time();
  while (ProcedureMgr::CurProcedureName() != "HotFix" && engine::Time::time() - entered < 5.0) Frames(1);
  EXPECT_NEAR(engine::Time::time() - entered, 2.0, 0.05);
  Frames(3);
  EXPECT_TRUE(uiHotFix_->activeSelf());
}

TEST_F(LaunchTest, TheLoadingPageObjectDropsItsFrameCheckOnTheSecondFrame) {
  HideLoadingPage::OnGameLaunch();
  engine::SceneObject* page = engine::SceneObject::FindByName("HideLoadingPage");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->persistent());
  ASSERT_NE(page->GetComponent<CheckFrame>(), nullptr);
  Frames(1);
  EXPECT_NE(page->GetComponent<CheckFrame>(), nullptr);
  Frames(1);
  EXPECT_EQ(page->GetComponent<CheckFrame>(), nullptr);
  EXPECT_NE(engine::SceneObject::FindByName("HideLoadingPage"), nullptr) << "the object stays";
}

TEST(SkipSplash, StopsTheSplashScreenAtOnceFromAPoolWorker) {
  // The splash state is static and no fixture resets it here.
  engine::SplashScreen::ResetForTests();
  SkipSplash::BeforeSplashScreen();
  // The stop comes from another thread: wait for it, bounded.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!engine::SplashScreen::isFinished() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_TRUE(engine::SplashScreen::isFinished());
  EXPECT_TRUE(engine::SplashScreen::stoppedImmediately());
}

}  // namespace
}  // namespace skiff::test
