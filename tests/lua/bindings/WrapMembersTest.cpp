// Members that scripts reach through the framework's binders, driven from Lua where their
// behaviour matters: DoString with parameters, values by dotted path, a restart asked for by
// a script, procedures registered and entered from Lua, the version and file-list writers and
// readers, the archive and digest helpers, the debug facade's format and checks, and the
// information block's dictionary and derived values.
#include <fstream>
#include <sstream>

#include "engine/SceneObject.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/ProcedureMgr.h"
#include "startup/definitions/SDKInfo.h"
#include "tests/lua/LuaHostFixture.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

// Scripts are driven through the base fixture's Lua host. This class adds clean procedure, console
// and version state around each test, and a temporary folder for the tests that write files.
class WrapMembers : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    ProcedureMgr::ResetForTests();
    RuntimeDebug::ResetConsole();
    SDKInfo::ResetVersionForTests();
  }
  void TearDown() override {
    // The manager keeps procedures made from Lua alive by itself, so they must be dropped
    // explicitly, and this happens before the base fixture is torn down.
    ProcedureMgr::ResetForTests();
    RuntimeDebug::ResetConsole();
    SDKInfo::ResetVersionForTests();
    LuaHostTest::TearDown();
  }
  std::string Text(const std::string& expression) { return Eval(expression).As<std::string>(); }
  // Binary mode keeps line endings as written, so comparisons are byte for byte. A file that
  // cannot be opened reads as an empty string, which then fails the comparison.
  std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Adds up both levels, so a check built on it does not tell an error from an exception.
  int ErrorCount(std::string_view text) const {
    return log.Count(engine::LogLevel::Error, text) + log.Count(engine::LogLevel::Exception, text);
  }
  skiff::test::TempDir files_{"skiff-lua-members"};
};

TEST_F(WrapMembers, DoStringRunsAScriptWithItsParametersInItsOwnEnvironment) {
  Script("Doubler", "b = a * 2");
  // Two parameters share the name a. With the later one in force b is 2 * 2 = 4; the first would
  // have given 2.
  Run(R"(env = LuaManager.DoString("Doubler", {LuaParameter.New("a", 1), LuaParameter.New("a", 2)}))");
  EXPECT_EQ(Eval("env.b").As<int>(), 4);  // the later duplicate won
  EXPECT_TRUE(Eval("b").isNil());         // the assignment stayed in the environment
  EXPECT_EQ(Text(R"(LuaParameter.New("level", "hard").value)"), "hard");
  // With no parameters passed, the name this is nil inside the script, unlike in the procedure
  // script further down.
  Script("Empty", "seen = this");
  EXPECT_TRUE(Eval(R"(LuaManager.DoString("Empty").seen)").isNil());
}

TEST_F(WrapMembers, ValuesAndListsByDottedPath) {
  Run(R"(config = {level = {max = 7, name = "top"}, names = {"x", "y"}})");
  EXPECT_EQ(Eval(R"(LuaManager.GetParam("config.level.max"))").As<int>(), 7);
  EXPECT_EQ(Text(R"(LuaManager.GetParam("config.level.name"))"), "top");
  // The path already breaks at its second step, yet the lookup answers nil and does not raise.
  EXPECT_TRUE(Eval(R"(LuaManager.GetParam("config.nothing.here"))").isNil());
  // The function called on the spot lets a local live inside a single expression. The text is the
  // length 2 followed by both entries.
  EXPECT_EQ(Text(R"((function() local l = LuaManager.GetParamList("config.names"); return #l .. l[1] .. l[2] end)())"),
            "2xy");
  // The path leads to the number 7, not a table. The result is still an empty list, since taking
  // the length of nil would raise.
  EXPECT_EQ(Eval(R"(#LuaManager.GetParamList("config.level.max"))").As<int>(), 0);
}

TEST_F(WrapMembers, ARestartAskedForByAScriptRunsOnceTheScriptHasReturned) {
  // Main switches the log on itself, so its own line and the later one from ShutDown can be
  // counted.
  Script("StartUp", R"(
StartUp = {}
function StartUp.Main() RuntimeDebug.IsEnable = true; RuntimeDebug.Log("main ran") end
function StartUp.ShutDown() RuntimeDebug.Log("shutdown ran") end)");
  LuaManager::Instance().StartUp();
  // The request comes from a chunk that is still running in the state to be replaced. The restart
  // therefore waits for the next Step, and the assignment after the call still takes effect.
  Run("LuaManager.Instance:ReStartUp(); after = 'still here'");
  EXPECT_EQ(Text("after"), "still here");
  EXPECT_EQ(InfoCount("shutdown ran"), 0);
  Step();
  EXPECT_EQ(InfoCount("shutdown ran"), 1);
  // One run from the first StartUp and one from the restart.
  EXPECT_EQ(InfoCount("main ran"), 2);
  EXPECT_TRUE(LuaManager::Instance().IsReady());
  EXPECT_TRUE(Eval("after").isNil());  // a fresh state

  // A shutdown asked for by a script is put off in the same way: the manager stays ready until the
  // next Step. The count of 2 below is the restart's shutdown plus this one.
  Run("LuaManager.Instance:ShutDown(false)");
  EXPECT_TRUE(LuaManager::Instance().IsReady());
  Step();
  EXPECT_FALSE(LuaManager::Instance().IsReady());
  EXPECT_EQ(InfoCount("shutdown ran"), 2);
}

TEST_F(WrapMembers, AProcedureMadeInLuaIsRegisteredUnderAnotherNameEnteredAndGivenItsCallback) {
  // Plain assignments stay in the script's own environment, so results meant for the test are
  // written through _G.
  Script("MenuScript", R"(
function OnInit() _G.entered = this.ProcedureName; this.callback() end
function OnFixedUpdate() _G.fixed = (_G.fixed or 0) + 1 end)");
  Run(R"(
menu = ProcedureLua.New("Menu", "MenuScript")
ProcedureMgr.AddProcedureToQueue("Alias", menu)
ProcedureMgr.JumpTo("Alias", false, function() _G.called = true end))");
  // New had already registered the procedure as Menu, so the queue call adds a second name for the
  // same object. ProcedureName keeps the first one, which is why entered reads Menu below.
  EXPECT_EQ(ProcedureMgr::GetProcedure("Alias"), ProcedureMgr::GetProcedure("Menu"));
  Step(3);
  EXPECT_EQ(Text("entered"), "Menu");
  EXPECT_TRUE(Eval("called").As<bool>());
  // The exact count of 2 also shows that the three frames stepped before did not call
  // OnFixedUpdate.
  Run("ProcedureMgr.FixedUpdate(); ProcedureMgr.FixedUpdate()");
  EXPECT_EQ(Eval("fixed").As<int>(), 2);
  // The new object is stored nowhere in Lua. Two collections are run because Lua calls an object's
  // finalizer in one cycle and frees its memory in a later one.
  Run(R"(ProcedureLua.New("Bare"); collectgarbage(); collectgarbage())");
  EXPECT_NE(ProcedureMgr::GetProcedure("Bare"), nullptr);  // kept by the manager, not by Lua
}

TEST_F(WrapMembers, VersionAndFileListWritersAndReadersRoundTrip) {
  const std::string version = files_ / "out/Version.txt";
  const std::string list = files_ / "out/FileList.json";
  Lua().Globals().RawSet("versionPath", version);
  Lua().Globals().RawSet("listPath", list);
  // The records go in as a table keyed by path, and Lua promises no order when walking such keys.
  // The writer has to sort by path, so a.txt comes first in the file although b/two.txt is listed
  // first here.
  Run(R"(
local v = VersionInfo.New(); v.Version = "1.2.3.4"
FileUtility.StoreGameConfig(versionPath, v)
back = FileUtility.GetVersionInfo(FileUtility.ReadFileTextByFullName(versionPath))
local function record(f, m, s) local r = FileRecord.New(); r.F = f; r.M = m; r.S = s; return r end
FileUtility.StoreFileRecords(listPath, {["b/two.txt"] = record("b/two.txt", string.rep("b", 32), 2),
                                        ["a.txt"] = record("a.txt", string.rep("a", 32), 1)}))");
  EXPECT_EQ(FileText(version), R"({"Version":"1.2.3.4"})");
  EXPECT_EQ(Text("back.Version"), "1.2.3.4");
  // Empty text gives nil, not a version object with default fields.
  EXPECT_TRUE(Eval(R"(FileUtility.GetVersionInfo(""))").isNil());
  EXPECT_EQ(FileText(list), R"([{"F":"a.txt","M":")" + std::string(32, 'a') + R"(","S":1},{"F":"b/two.txt","M":")" +
                                std::string(32, 'b') + R"(","S":2}])");
  Run(R"(
local r = FileRecord.New(); r.F = "z"; r.M = string.rep("c", 32); r.S = 3
local q = FileRecord.New(); q.F = "y"; q.M = string.rep("d", 32); q.S = 4
FileUtility.StoreFileRecords(listPath, {r, q, r}))");  // a sequence keeps its order, once per path
  // The z record stays ahead of y, so a sequence is not sorted as the keyed table is, and the
  // repeated third entry adds nothing.
  EXPECT_EQ(FileText(list), R"([{"F":"z","M":")" + std::string(32, 'c') + R"(","S":3},{"F":"y","M":")" +
                                std::string(32, 'd') + R"(","S":4}])");
}

TEST_F(WrapMembers, FilesArchivesAndDigestsFromLua) {
  Lua().Globals().RawSet("dir", files_.path().string());
  // The count 5 cuts the seven bytes to a, b, c, a zero byte and d, so the write must neither stop
  // at the zero nor run to the end of the string.
  Run(R"(
local path = dir .. "/bytes/data.bin"
FileUtility.WriteBytesToFile(path, "abc\0def", 5)
read = FileUtility.ReadFileBytes(path)
digest = FileUtility.GetMD5HashOfFile(path)
FileUtility.WriteTextToFile(dir .. "/plain/a.txt", "héllo")
zipped = FileUtility.ExistsFile(dir .. "/plain/a.txt") and Utility.CreateZip(dir .. "/plain", dir .. "/a.zip")
unzipped = Utility.UnZipFile(dir .. "/a.zip", dir .. "/again", false)
again = FileUtility.ReadFileTextByFullName(dir .. "/again/a.txt"))");
  // The explicit length is needed because a C string would end at the zero byte.
  EXPECT_EQ(Text("read"), std::string("abc\0d", 5));
  EXPECT_EQ(Text("digest"), Text(R"(Utility.GetMD5Code("abc\0d"))"));
  EXPECT_TRUE(Eval("unzipped").As<bool>());
  EXPECT_EQ(Text("again"), "héllo");
  EXPECT_EQ(Text(R"(Utility.UnzipString(Utility.ZipString("héllo wörld")))"), "héllo wörld");
  EXPECT_EQ(Text(R"(Utility.UnZipBytes(Utility.ZipBytes("\1\2\0\3")))"), std::string("\1\2\0\3", 4));
  EXPECT_EQ(Text(R"(FileUtility.CreateMD5Hash(""))"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(Eval(R"(FileUtility.ReadFileBytes(dir .. "/none.bin"))").isNil());
  // Reading a missing file gives nil, but asking for its digest raises. pcall returns false and
  // then the message, and select(2, ...) picks the message.
  EXPECT_NE(
      Text(R"(select(2, pcall(Utility.GetFileMD5Code, dir .. "/none.bin")))").find("GetMD5HashFromFile() fail,error:"),
      std::string::npos);
  EXPECT_FALSE(Eval(R"(pcall(Utility.UnzipString, "not gzip"))").As<bool>());
}

TEST_F(WrapMembers, DebugFormatsKeepTheKindOfEachValueAndChecksRaise) {
  Run(R"(RuntimeDebug.LogFormat("n={0:D2} {1:F1} {2} {3} {4}", 5, 2.5, "x", true, nil))");
  EXPECT_EQ(InfoCount("n="), 0);  // off: nothing formatted, nothing written
  Run(R"(RuntimeDebug.IsEnable = true
RuntimeDebug.LogFormat("n={0:D2} {1:F1} {2} {3} {4}|{5}{6}", 5, 2.5, "x", true, nil, 6, 7)
RuntimeDebug.LogErrorFormat("e={0:X}", 255)
RuntimeDebug.Log("quiet", false))");
  // The nil in the middle must still count as a value: it prints as nothing, leaving the space
  // before the bar, and {5} and {6} still find 6 and 7. If the values ended at the nil, those two
  // would be lost.
  EXPECT_EQ(InfoCount("n=05 2.5 x True |67"), 1);
  EXPECT_EQ(ErrorCount("e=FF"), 1);
  EXPECT_EQ(InfoCount("quiet"), 0);
  // The false argument keeps the line out of the engine's log only; the console's own list still
  // receives it, with a newline added.
  EXPECT_EQ(RuntimeDebug::logList.back(), "quiet\n");
  EXPECT_TRUE(Eval(R"(RuntimeDebug.CHECK(true, "fine"))").As<bool>());
  EXPECT_NE(Text(R"(select(2, pcall(RuntimeDebug.CHECK, false, "m")))").find("RuntimeDebug.CHECK : m"),
            std::string::npos);
  EXPECT_NE(Text(R"(select(2, pcall(RuntimeDebug.ThrowNewException, "boom")))").find("boom"), std::string::npos);
  RuntimeDebug::IsEnable = false;
  Run(R"(RuntimeDebug.LogException("went wrong"))");
  EXPECT_EQ(ErrorCount("went wrong"), 1);  // exceptions always reach the engine's log
}

TEST_F(WrapMembers, TheInformationBlocksDictionaryIsLiveAndItsDerivedValuesRead) {
  // Adding the component is enough for SDKInfo.Instance to find it.
  engine::SceneObject::Create("SDK")->AddComponent<SDKInfo>();
  // Entries go in by three routes: SetInfo, the dictionary's Add and plain indexing. Reading
  // HF_Release back from C++ shows that the script works on the component's own dictionary.
  Run(R"(
local info = SDKInfo.Instance
info:SetInfo("Version", "2.3")
info.SdkParameterDict:Add("HF_Debug", "dbg")
info.SdkParameterDict["HF_Release"] = "rel")");
  EXPECT_EQ(SDKInfo::Instance()->GetInfo("HF_Release"), "rel");
  EXPECT_EQ(Text("SDKInfo.HF_Debug .. SDKInfo.HF_Release"), "dbgrel");
  EXPECT_EQ(Text("tostring(SDKInfo.Version)"), "2.3");
  // A part left out of a version ranks below zero, so 2.3 comes before 2.3.0 and the two are not
  // equal.
  EXPECT_TRUE(Eval("SDKInfo.Version < Version.New(2, 3, 0)").As<bool>());
  EXPECT_EQ(Text("SDKInfo.Instance.Sign"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Text(R"(SDKInfo.SDKContent.New("k", "v").content)"), "v");
  EXPECT_EQ(Text("AppDefine.FileListName .. AppDefine.LOCAL_ABR_PATH"), "FileList.jsonAssetsBundleRes");
  Run(R"(AppDefine.AssetSecretKey = "0123456789abcdef")");
  EXPECT_EQ(AppDefine::AssetSecretKey(), "0123456789abcdef");
  // Enum members take part in arithmetic as integers. The first name needs brackets because it is
  // not a valid Lua identifier, and only the sum is checked, not each value.
  EXPECT_EQ(Eval("GameLanguage['英文'] + GameToken.Release").As<int>(), 4);
  // The fixture's own SetUp and TearDown do not reset AppDefine, so the key set above is cleared
  // here.
  AppDefine::ResetForTests();
}

}  // namespace
}  // namespace skiff::test
