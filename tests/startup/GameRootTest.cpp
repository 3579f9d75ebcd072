/*
 * Tests how GameRoot passes frames, fixed steps and application events on to the current
 * procedure, the registered delegates and the static handlers, and what its destruction leaves
 * behind. Most tests add GameRoot to a root object, register callbacks that write into a journal,
 * step frames and compare the journal's order. The last test instead lets the game procedure add
 * GameRoot itself and follows the start as far as a Lua script's Main. Delegates and handlers are
 * static, so they are not tied to one GameRoot object.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/SceneObject.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "startup/DontDestory.h"
#include "startup/GameRoot.h"
#include "startup/ProcedureGame.h"
#include "tests/startup/StartupFixture.h"

namespace skiff::test {
namespace {

// A procedure that writes its calls into a shared journal.
class JournalProcedure : public ProcedureBase {
 public:
  JournalProcedure(std::string name, std::vector<std::string>* journal)
      : ProcedureBase(std::move(name)), journal_(journal) {}
  // Creation by name alone leaves the journal null, and Write then records nothing until a test
  // sets journal_.
  explicit JournalProcedure(std::string name) : JournalProcedure(std::move(name), nullptr) {}
  void OnInit() override { Inited = true; }
  void OnUpdate() override { Write("procedure update"); }
  void OnFixedUpdate() override { Write("procedure fixed"); }
  std::vector<std::string>* journal_;

 private:
  void Write(const char* what) {
    if (journal_) journal_->push_back(what);
  }
};

// The journal belongs to the fixture and the callbacks hold a pointer to the fixture, so no
// callback may run after the test has ended.
class GameRootTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    root_ = engine::SceneObject::Create("Root");
    root_->AddComponent<DontDestory>();
  }
  void TearDown() override {
    // The handlers are static and outlive the test. Empty functions replace them before the base
    // teardown, so that nothing can call back into this fixture or its journal.
    GameRoot::OnAppPause = Callback<bool>::FromFunction([](bool) {});
    GameRoot::OnAppFocus = Callback<bool>::FromFunction([](bool) {});
    GameRoot::OnAppQuit = Action::FromFunction([] {});
    StartupFixture::TearDown();
  }
  Action Note(const std::string& what) {
    return Action::FromFunction([this, what] { journal_.push_back(what); });
  }
  engine::SceneObject* root_ = nullptr;
  std::vector<std::string> journal_;
};

TEST_F(GameRootTest, UpdateDelegatesAreHeldOnceAndReAddingMovesToTheEnd) {
  root_->AddComponent<GameRoot>();
  const Action a = Note("A"), b = Note("B"), never = Note("never");
  GameRoot::AddUpdateDelegate(a);
  GameRoot::AddUpdateDelegate(a);
  EXPECT_EQ(GameRoot::UpdateDelegateCount(), 1);
  GameRoot::AddUpdateDelegate(b);
  // The list goes from A, B to B, A: adding a held delegate again moves it instead of doubling it.
  // Removing one that was never added changes nothing.
  GameRoot::AddUpdateDelegate(a);
  GameRoot::RemoveUpdateDelegate(never);
  Frames(1);
  EXPECT_EQ(journal_, (std::vector<std::string>{"B", "A"}));
  GameRoot::RemoveUpdateDelegate(b);
  journal_.clear();
  Frames(1);
  EXPECT_EQ(journal_, (std::vector<std::string>{"A"}));
}

TEST_F(GameRootTest, FrameAndFixedStepCallTheProcedureBeforeTheDelegates) {
  auto procedure = ProcedureMgr::CreateProcedure<JournalProcedure>("Play");
  procedure->journal_ = &journal_;
  ProcedureMgr::JumpTo("Play", false, nullptr).Forget();
  // Lets the jump finish, so that "Play" is the current procedure before GameRoot starts to call
  // it.
  Frames(3);
  root_->AddComponent<GameRoot>();
  GameRoot::AddUpdateDelegate(Note("update delegate"));
  GameRoot::AddFixUpdateDelegate(Note("fixed delegate"));
  // Drops anything written during setup, when the delegates were not yet in place to follow the
  // procedure.
  journal_.clear();
  // One frame of 1/60 s holds no fixed step of 0.02 s or one; step until both kinds appeared.
  Frames(3);
  // Three frames cover 0.05 s, enough for two fixed steps. Each procedure entry must be followed
  // directly by its delegate; at() throws if the journal ends on a procedure entry.
  for (size_t i = 0; i < journal_.size(); ++i) {
    if (journal_[i] == "procedure update") {
      EXPECT_EQ(journal_.at(i + 1), "update delegate");
    }
    if (journal_[i] == "procedure fixed") {
      EXPECT_EQ(journal_.at(i + 1), "fixed delegate");
    }
  }
  // Without these two checks the loop above would also pass on an empty journal.
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "procedure update"), journal_.end());
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "procedure fixed"), journal_.end());
}

TEST_F(GameRootTest, ApplicationEventsReachTheHandlersAndANullHandlerIsIgnored) {
  root_->AddComponent<GameRoot>();
  Frames(1);
  GameRoot::OnAppPause = Callback<bool>::FromFunction([this](bool p) { journal_.push_back(p ? "pause" : "resume"); });
  GameRoot::OnAppFocus = Callback<bool>::FromFunction([this](bool f) { journal_.push_back(f ? "focus" : "blur"); });
  GameRoot::OnAppQuit = nullptr;
  auto& engine = engine::Engine::Instance();
  engine.SendApplicationPause(true);
  engine.SendApplicationFocus(false);
  engine.SendApplicationQuit();
  // Quit adds no entry: its handler is null, and sending the event must not fail because of that.
  EXPECT_EQ(journal_, (std::vector<std::string>{"pause", "blur"}));
}

TEST_F(GameRootTest, DestructionStopsTimedTasksEmptiesTheListsAndKeepsTheHandlers) {
  GameRoot* gameRoot = root_->AddComponent<GameRoot>();
  Frames(1);
  GameRoot::AddUpdateDelegate(Note("update"));
  GameRoot::AddFixUpdateDelegate(Note("fixed"));
  const Callback<bool> pause = Callback<bool>::FromFunction([this](bool) { journal_.push_back("pause"); });
  GameRoot::OnAppPause = pause;
  bool fired = false;
  TimeTask::DelayInvoke(0.1f, Action::FromFunction([&] { fired = true; }), false);
  // Destroys the component only; the root object stays.
  engine::DestroyImmediate(gameRoot);
  EXPECT_EQ(GameRoot::Instance(), nullptr);
  EXPECT_EQ(GameRoot::UpdateDelegateCount(), 0);
  EXPECT_EQ(GameRoot::FixUpdateDelegateCount(), 0);
  // The delegate lists are emptied but the handlers stay as they were set.
  EXPECT_TRUE(GameRoot::OnAppPause == pause);
  // Thirty frames of 1/60 s make 0.5 s, well past the 0.1 s delay, so a surviving task would have
  // fired.
  Frames(30);
  EXPECT_FALSE(fired);
}

TEST_F(GameRootTest, TheGameProcedurePutsGameRootOnThePersistentRootWhichStartsLua) {
  // The entry module comes from a loose script folder; its Main and the per-frame Lua hook
  // leave marks the test reads back.
  const auto scripts = std::filesystem::temp_directory_path() / ("skiff-startup-lua-" + std::to_string(::getpid()));
  // The process id in the folder's name keeps test processes that run at the same time apart.
  std::filesystem::create_directories(scripts);
  std::ofstream(scripts / "StartUp.lua") << "StartUp = {}\n"
                                            "function StartUp.Main() started = true; frames = 0 end\n"
                                            "function StartUp.ShutDown() end\n";
  // Set before the jump, because the procedure's start leads to loading StartUp from this folder.
  LuaLoader::SetScriptFolder(scripts);
  RuntimeDebug::IsEnable = true;  // the atlas step reports through it
  ProcedureMgr::CreateProcedure<ProcedureGame>("Game");
  ProcedureMgr::JumpTo("Game", false, nullptr).Forget();
  Frames(3);
  // The test never adds GameRoot itself, so finding it here shows that the procedure did.
  EXPECT_NE(root_->GetComponent<GameRoot>(), nullptr);
  EXPECT_EQ(GameRoot::Instance(), root_->GetComponent<GameRoot>());
  EXPECT_TRUE(ProcedureMgr::GetProcedure("Game")->Inited);
  Frames(2);
  // With no content installed the bundle manager starts empty and the chain goes on to Lua.
  std::string all;
  for (const auto& l : Lines()) all += l + "\n";
  // The global is set only by the script's Main, so reading true proves that Main ran. The log
  // lines are attached to show how far the start came if it did not.
  EXPECT_TRUE(LuaManager::GetParam<bool>("started")) << all;
  // The sprite atlases were initialised on the way, finding no configuration to load.
  EXPECT_NE(all.find("Atlas配置加载失败"), std::string::npos) << all;
  RuntimeDebug::IsEnable = false;
  engine::DestroyImmediate(root_->GetComponent<GameRoot>());
  EXPECT_EQ(LuaManager::LuaState(), nullptr) << "the game root's end shuts Lua down for good";
  std::filesystem::remove_all(scripts);
}

}  // namespace
}  // namespace skiff::test
