// The sample game end to end. Its scripts (scrambled and zipped, as the content build ships them)
// and its window template go into bundles made with BundleWriter; the Lua host starts as the game
// root starts it; the entry module creates and enters a Lua procedure, which opens the login
// window through ResourcesMgr.InstantiateSceneObjectAsync; clicks injected through the event
// system at fixed frames reach the banner's LuaBehaviour and the OK button, which closes the
// window. Every step is a frame of the engine's test clock.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "assets/formats/CryptoStream.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "files/Utility_Archive.h"
#include "startup/definitions/ProcedureMgr.h"
#include "tests/lua/LuaWindowFixture.h"

namespace skiff::test {
namespace {

using engine::SceneObject;

std::string SampleFile(const std::string& name) {
  const char* root = std::getenv("SKIFF_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root ? root : ".") / "tests/integration/lua/sample" / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().empty()) ADD_FAILURE() << "sample file missing or empty: " << name;
  return text.str();
}

std::vector<std::uint8_t> Shipped(const std::string& source) {
  auto bytes = Utility::ZipString(source);
  CryptoStream::Cover(bytes);
  return bytes;
}

class SampleGame : public LuaWindowFixture {
 protected:
  void SetUp() override {
    LuaWindowFixture::SetUp();
    ProcedureMgr::ResetForTests();
    LuaLoader::SetScriptFolder({});  // scripts come out of the bundles only
    engine::BundleWriter lua;
    for (const char* script : {"StartUp", "ProcedureMain", "LoginWindow", "Banner"})
      lua.Add(std::string(script) + ".bytes", engine::AssetType::Text,
              Shipped(SampleFile(std::string(script) + ".lua")));
    AddBundle("lua_1.u", lua);
    engine::BundleWriter ui;
    ui.AddJson("LoginWindow.prefab", engine::AssetType::SceneObjectTemplate,
               nlohmann::json::parse(SampleFile("LoginWindow.json")));
    AddBundle("ui_1.u", ui);
    Start();
    SceneObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
  }
  void TearDown() override {
    ProcedureMgr::ResetForTests();
    LuaWindowFixture::TearDown();
  }
  std::vector<std::string> Events() { return LuaManager::GetParamList<std::string>("Game.events"); }
  std::string At(const std::string& what, int frame) { return what + "@" + std::to_string(frame); }
  // Steps until the frame counter reaches `frame`.
  void StepTo(int frame) {
    while (engine::Time::frameCount() < frame) Step();
  }
  void ClickOn(const std::string& path) {
    SceneObject* window = SceneObject::FindByName("LoginWindow");
    ASSERT_NE(window, nullptr);
    SceneObject* node = window->Find(path);
    ASSERT_NE(node, nullptr) << path;
    engine::EventSystem::current()->Click(engine::RectTransform::Of(*node));
  }
};

TEST_F(SampleGame, StartUpOpensTheWindowWhoseClicksReachLuaAndCloseIt) {
  // The bundle is not open before the window is made; afterwards only the cached info remains.
  auto uiRefs = [this] { return std::max(RefCount("ui_1.u"), 0); };
  ASSERT_EQ(uiRefs(), 0);
  const int startFrame = engine::Time::frameCount();
  LuaManager::Instance().StartUp();  // as the game root's start does
  ASSERT_TRUE(LuaManager::Instance().IsReady());
  for (int i = 0; i < 100 && Eval("Game.window").isNil(); ++i) Step();
  ASSERT_FALSE(Eval("Game.window").isNil()) << "the window never opened";
  EXPECT_EQ(ProcedureMgr::CurProcedureName(), "Main");
  EXPECT_EQ(uiRefs(), 1);
  const std::vector<std::string> opened = Events();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(opened[0].starts_with("procedure:OnInit@"));
  EXPECT_TRUE(opened[1].starts_with("window:Awake:LoginWindow@"));
  EXPECT_TRUE(opened[2].starts_with("window:Start@"));

  const int bannerFrame = startFrame + 40;
  StepTo(bannerFrame - 1);
  ClickOn("Root/Banner");  // processed by the event system during the next frame
  Step();
  // The banner is centred 200 units above the middle of the 1920x1080 screen.
  EXPECT_EQ(Events().back(), At("banner:click:960,740", bannerFrame));

  const int okFrame = startFrame + 60;
  StepTo(okFrame - 1);
  ClickOn("Root/OkButton");
  engine::Ref<SceneObject> window(SceneObject::FindByName("LoginWindow"));
  for (int i = 0; i < 5; ++i) Step();
  const std::vector<std::string> events = Events();
  ASSERT_GE(events.size(), 4u);
  const std::vector<std::string> closing(events.begin() + 4, events.end());
  ASSERT_EQ(closing.size(), 3u) << ::testing::PrintToString(Events());
  EXPECT_EQ(closing[0], At("window:OnOk", okFrame));
  EXPECT_TRUE(closing[1].starts_with("window:closed@"));
  EXPECT_TRUE(closing[2].starts_with("window:OnDestroy@"));
  EXPECT_FALSE(window);
  EXPECT_EQ(uiRefs(), 0);
}

}  // namespace
}  // namespace skiff::test
