// The whole Lua surface, driven by the table beside this file: every row's call runs once in a
// Lua state made as the client makes it (the framework's classes plus every binder the higher
// layers add) on a headless engine on the test clock with a small installed content set, and
// its result must have the row's shape. The table and the binding registry must agree both ways
// (every bound member has a row, every row names a bound member), and the annotation files the
// registry writes must read back with Lua type names only and named parameters.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "assets/SceneObjectPool.h"
#include "engine/lua/Lua.h"
#include "engine/web/WebRequest.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "motion/IMovementMgr.h"
#include "net/WebSocketMgr.h"
#include "startup/Components.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/ProcedureMgr.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/engine/bundle/BundleFixtures.h"
#include "tests/lua/surface/AnnotationReader.h"
#include "tests/lua/surface/SurfaceTable.h"
#include "util/TimeTask.h"

namespace skiff::test::surface {
namespace {

using engine::AssetType;
using engine::BundleWriter;
using engine::lua::ClassRecord;
using engine::lua::LuaState;
using engine::lua::MemberKind;

const SurfaceTable& Table() {
  static const SurfaceTable table = ReadSurfaceTable(SKIFF_SURFACE_DIR);
  return table;
}

std::vector<SurfaceRow> RealRows() {
  std::vector<SurfaceRow> rows;
  for (const auto& row : Table().rows)
    if (!row.IsExtra()) rows.push_back(row);
  return rows;
}

// Scripts the rows may load by name (through the same loader the client uses).
constexpr const char* kStartUp = R"(
StartUp = { mains = 0, shutDowns = 0 }
function StartUp.Main() StartUp.mains = StartUp.mains + 1 end
function StartUp.ShutDown() StartUp.shutDowns = StartUp.shutDowns + 1 end
function StartUp.Echo(...) return ... end
)";
constexpr const char* kMovement = R"(
function Awake(args) this.assetName = "Hero" end
function OnUpdate(deltaTime) end
)";
constexpr const char* kPanel = R"(
function Awake() awoken = true end
function Greet(name) return "hello " .. tostring(name) end
)";

// The client's Lua world over a small installed content set: a scene-object template, texts, a
// clip, two sprites and the scripts above as scrambled bundle assets.
class LuaSurface : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    AddHeroBundle("role_1.u");
    BundleWriter config;
    config.AddText("Level.json", "{\"level\": 3}");
    AddBundle("cfg_2.u", config);
    BundleWriter scripts;
    scripts.Add("StartUp.bytes", AssetType::Text, ScrambledScript(kStartUp));
    scripts.Add("SurfacePanel.bytes", AssetType::Text, ScrambledScript(kPanel));
    scripts.Add("SurfaceMovement.bytes", AssetType::Text, ScrambledScript(kMovement));
    AddBundle("lua_3.u", scripts);
    AddClickBundle("snd_4.u");
    AddSpriteBundle("icons_5.u", {"Sword", "Shield"});
    Start();
    ProcedureMgr::ResetForTests();
    WebSocketMgr::ResetForTests();  // its callbacks belong to one state; each row has its own
    LuaLoader::ResetForTests();
    LuaManager::ResetForTests();
    SceneObjectPoolMgr::ResetForTests();
    IMovementMgr::ResetForTests();
    startup::RegisterComponents();  // as the client does: adds the higher layers' binders
    AppDefine::SetGameConfig(std::make_shared<GameConfig>());
    skiff::test::WriteFile(data_ / "Surface.txt", "surface text");
    // The framework's scene singletons the rows reach through Instance (the boot chain's
    // GameRoot and Launch stay out: they would start the game).
    Lua().DoString(R"(
local host = SceneObject.New("SurfaceHost")
for _, name in ipairs({"Camera", "SDKInfo", "PlatformBridge", "CanvasScaler", "UIRoot", "UICamera", "DontDestory", "SoundManager"}) do host:AddComponent(name) end
)",
                   "surface fixture");
    engine::Engine::Instance().Step();
  }
  void TearDown() override {
    // A row's request still in flight would finish into the next row's world.
    engine::WebRequest::AbortAllSilently();
    TimeTask::StopAllTask();
    WebSocketMgr::ResetForTests();
    IMovementMgr::ResetForTests();  // scripted movements hold references into the state
    SceneObjectPoolMgr::ResetForTests();
    NativeObjectPool::clearAll();
    LuaManager::ResetForTests();
    ProcedureMgr::ResetForTests();
    AssetsFixture::TearDown();
  }
  LuaState& Lua() { return *LuaManager::LuaState(); }
};

// ---- every real row, one test each

class LuaSurfaceRow : public LuaSurface, public ::testing::WithParamInterface<SurfaceRow> {};

bool IsInstanceOf(const engine::lua::TypeInfo& type, const std::string& className) {
  if (type.name == className) return true;
  for (const auto& base : type.bases)
    if (IsInstanceOf(*base.info, className)) return true;
  return false;
}

// "" when the value on top of the stack has the expected shape, else what it is instead.
std::string ShapeMismatch(lua_State* L, const std::string& expect, const engine::lua::ClassRegistry& registry) {
  const int type = lua_type(L, -1);
  std::string actual = lua_typename(L, type);
  if (type == LUA_TNUMBER && lua_isinteger(L, -1)) actual = "integer";
  if (auto* box = engine::lua::ToBox(L, -1); box && box->holder) {
    actual = box->holder->type->name.empty() ? "an unbound host object" : box->holder->type->name;
    if (box->holder->Get() == nullptr) actual += " (destroyed)";
  }
  static const std::set<std::string> luaTypes{"nil", "boolean", "string", "table", "function", "userdata"};
  if (luaTypes.count(expect)) return lua_typename(L, type) == expect ? "" : actual;
  if (expect == "number") return type == LUA_TNUMBER ? "" : actual;
  if (expect == "integer") return type == LUA_TNUMBER && lua_isinteger(L, -1) ? "" : actual;
  if (registry.Find(expect) == nullptr) return "(\"" + expect + "\" is neither a Lua type nor a bound class)";
  auto* box = engine::lua::ToBox(L, -1);
  if (box && box->holder && box->holder->Get() != nullptr && IsInstanceOf(*box->holder->type, expect)) return "";
  return actual;
}

TEST_P(LuaSurfaceRow, CallReturnsTheDocumentedShape) {
  const SurfaceRow& row = GetParam();
  SCOPED_TRACE(row.Where() + ": " + row.className + "." + row.member);
  const bool raises = row.expect.rfind("raises ", 0) == 0;
  engine::lua::LuaValues results;
  try {
    results = Lua().DoString(row.call, "=" + row.Where());
  } catch (const engine::lua::LuaException& e) {
    if (raises) {
      const std::string text = row.expect.substr(7);
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos)
          << row.Where() << ": the error does not contain \"" << text << "\": " << e.what();
    } else {
      ADD_FAILURE() << row.Where() << ": " << row.call << "\n  raised: " << e.what();
    }
    return;
  }
  if (raises) {
    ADD_FAILURE() << row.Where() << ": " << row.call << "\n  returned instead of raising \"" << row.expect.substr(7)
                  << "\"";
    return;
  }
  lua_State* L = Lua().get();
  if (results.empty()) lua_pushnil(L);
  else results.front().Push(L);
  const std::string mismatch = ShapeMismatch(L, row.expect, Lua().registry());
  lua_pop(L, 1);
  EXPECT_EQ(mismatch, "") << row.Where() << ": " << row.call << "\n  expected " << row.expect << ", got " << mismatch;
}

std::string RowName(const ::testing::TestParamInfo<SurfaceRow>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.')) + "_" + std::to_string(info.param.line) +
                     "_" + info.param.className + "_" + info.param.member;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, LuaSurfaceRow, ::testing::ValuesIn(RealRows()), RowName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LuaSurfaceRow);

// ---- the table itself, and the table against the registry

bool Listed(const MemberKind kind) { return kind != MemberKind::Metamethod; }

// The classes scripts reach by name (containers are named by their element types instead).
std::vector<const ClassRecord*> SurfaceClasses(const engine::lua::ClassRegistry& registry) {
  std::vector<const ClassRecord*> out;
  for (const auto& [name, record] : registry.classes())
    if (!record.container) out.push_back(&record);
  return out;
}

TEST_F(LuaSurface, TableLinesAreWellFormed) {
  for (const auto& problem : Table().problems) ADD_FAILURE() << problem;
  EXPECT_FALSE(Table().rows.empty());
}

TEST_F(LuaSurface, EveryBoundMemberHasARow) {
  std::set<std::pair<std::string, std::string>> rows;
  for (const auto& row : Table().rows) rows.emplace(row.className, row.member);
  std::string missing;
  int count = 0;
  for (const ClassRecord* record : SurfaceClasses(Lua().registry()))
    for (const auto& member : record->members)
      if (Listed(member.kind) && !rows.count({record->name, member.name})) {
        missing += "\n" + record->name + "\t" + member.name;
        ++count;
      }
  EXPECT_EQ(count, 0) << count
                      << " bound members have no row (a real call, or \"-\" and \"extra: <reason>\"):" << missing;
}

TEST_F(LuaSurface, EveryRowNamesABoundMember) {
  const auto& registry = Lua().registry();
  for (const auto& row : Table().rows) {
    const ClassRecord* record = registry.Find(row.className);
    if (record == nullptr || record->container) {
      ADD_FAILURE() << row.Where() << ": no bound class " << row.className;
      continue;
    }
    const auto* member = record->Find(row.member);
    if (member == nullptr || !Listed(member->kind))
      ADD_FAILURE() << row.Where() << ": " << row.className << " has no bound member " << row.member;
  }
}

// ---- the annotation files

bool IsPlaceholderName(const std::string& name) { return std::regex_match(name, std::regex("(p|arg)[0-9]+")); }

TEST_F(LuaSurface, AnnotationsUseLuaTypeNamesAndNameEveryParameter) {
  skiff::test::TempDir dir{"skiff-annotations"};
  const auto& registry = Lua().registry();
  registry.WriteAnnotations(dir.path());
  AnnotationSet set = ReadAnnotations(dir.path());
  for (const auto& problem : set.problems) ADD_FAILURE() << problem;
  for (const ClassRecord* record : SurfaceClasses(registry)) {
    auto cls = set.classes.find(record->name);
    if (cls == set.classes.end()) {
      ADD_FAILURE() << "no annotation for class " << record->name;
      continue;
    }
    for (const auto& member : record->members) {
      if (!Listed(member.kind)) continue;
      const auto& annotated = member.kind == MemberKind::StaticMethod ? cls->second.statics : cls->second.members;
      auto it = annotated.find(member.name);
      if (it == annotated.end()) {
        ADD_FAILURE() << cls->second.file << ": no annotation for " << record->name << "." << member.name;
        continue;
      }
      const bool function = member.kind == MemberKind::Method || member.kind == MemberKind::StaticMethod;
      const auto expectedKind = member.kind == MemberKind::Method ? AnnotatedMember::Kind::Method
                                : function                        ? AnnotatedMember::Kind::Static
                                                                  : AnnotatedMember::Kind::Field;
      EXPECT_EQ(it->second.kind, expectedKind) << it->second.where << ": " << record->name << "." << member.name;
      for (const auto& signature : it->second.signatures)
        for (const auto& [name, type] : signature.params)
          if (IsPlaceholderName(name))
            ADD_FAILURE() << it->second.where << ": " << record->name << "." << member.name
                          << " has an unnamed parameter " << name << " (give the binding Params{...})";
    }
  }
  for (const auto& [name, cls] : set.classes)
    EXPECT_NE(registry.Find(name), nullptr) << cls.file << ": annotates " << name << ", which is not bound";
}

// The reader must refuse what a language server would not take, or the check above proves nothing.
TEST(AnnotationReader, ParsesLuaTypeExpressionsAndRefusesCxxNames) {
  struct Case {
    std::string text;
    bool parses;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"integer", true, {"integer"}},
      {"string|nil", true, {"string", "nil"}},
      {"Vector3[]", true, {"Vector3"}},
      {"table<string,integer[]>", true, {"string", "integer", "table"}},
      {"fun(self: Panel, count: integer): string", true, {"Panel", "integer", "string"}},
      {"fun(ok: boolean)|nil", true, {"boolean", "nil"}},
      {"UILuaWindowBase.RedDot", true, {"UILuaWindowBase.RedDot"}},
      {"fun(...)", true, {}},
      {"List<integer>", false, {}},
      {"std::string", false, {}},
      {"fun(integer)", false, {}},
      {"fun(name: string, residue: integer|nil): integer, integer",
       true,
       {"string", "integer", "nil", "integer", "integer"}},
      {"fun(f: fun(): boolean, string)", false, {}},  // a nested function's results cannot be a list
      {"boolean, string", false, {}},
      {"N5skiff6engine6SpriteE", true, {"N5skiff6engine6SpriteE"}},  // parses, but names no known type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TypeCheck check = ParseType(c.text);
    EXPECT_EQ(check.parsed, c.parses) << check.error;
    if (c.parses) {
      EXPECT_EQ(check.names, c.names);
    }
  }
}

TEST(AnnotationReader, ReadsResultListsOfRefAndOutParameters) {
  struct Case {
    std::string text;
    bool parses;
  };
  for (const Case& c : {Case{"boolean, string", true}, Case{"integer", true}, Case{"fun(): integer, string", true},
                        Case{"boolean,", false}, Case{", string", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseResultTypes(c.text).parsed, c.parses) << ParseResultTypes(c.text).error;
  }
}

}  // namespace
}  // namespace skiff::test::surface
