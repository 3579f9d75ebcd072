// The loader's name rules and its process-long cache, through real scrambled bundles and through
// loose development scripts.
#include "LuaHostFixture.h"
#include "assets/formats/CryptoStream.h"
#include "files/Utility_Archive.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

// Checks how script names turn into cache keys and how the loader's process-wide cache behaves
// over scrambled bundles. A name loses its folder and last extension to become the key, and a hit
// stays in luaMaps under that key. Because the cache outlives a test, the fixture resets it before
// and after, and its bundle is added before Start.
TEST(LuaLoaderNames, CacheKeyIsTheFileNameWithoutItsLastExtension) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {{"StartUp", "StartUp"},
               {"StartUp.lua", "StartUp"},
               {"ui/StartUp.lua", "StartUp"},
               {"Game.UI.Main", "Game.UI"},
               {"a/b/c.d.e", "c.d"},
               {"", ""},
               {"ui/", ""}};
  for (const auto& c : cases) EXPECT_EQ(LuaLoader::FileNameWithoutExtension(c.name), c.key) << c.name;
}

// Packs a script as the bundles carry it: compressed first, then covered. The order matters, since
// reading has to undo the two steps in reverse.
std::vector<std::uint8_t> Scrambled(const std::string& source) {
  auto bytes = Utility::ZipString(source);
  CryptoStream::Cover(bytes);
  return bytes;
}

class LuaLoaderBundles : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    LuaLoader::ResetForTests();
    engine::BundleWriter lua;
    lua.Add("StartUp.bytes", engine::AssetType::Text, Scrambled("-- start"));
    lua.Add("Game.bytes", engine::AssetType::Text, Scrambled("-- game"));
    AddBundle("lua_1.u", lua);
    Start();
  }
  void TearDown() override {
    LuaLoader::ResetForTests();
    AssetsFixture::TearDown();
  }
  // The marker text keeps a miss apart from a script that was found but is empty.
  static std::string Text(const std::optional<LuaLoader::Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
};

TEST_F(LuaLoaderBundles, NamesShareOneKeyAndDottedNamesLoseTheirLastSegmentTwice) {
  for (const char* name : {"StartUp", "StartUp.lua", "ui/StartUp.lua"})
    EXPECT_EQ(Text(LuaManager::Instance().LoadCustomLuaFile(name)), "-- start") << name;
  // The key is "Game.UI", with "Main" dropped as an extension. Looking that up drops ".UI" the
  // same way and so finds Game.bytes, yet the cache entry keeps the key "Game.UI".
  EXPECT_EQ(Text(LuaManager::Instance().LoadCustomLuaFile("Game.UI.Main")), "-- game");
  std::vector<std::string> keys;
  for (const auto& [key, bytes] : LuaLoader::luaMaps) keys.push_back(key);
  // Sorting makes the comparison independent of the map's own order. Three spellings of StartUp
  // left one entry.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"Game.UI", "StartUp"}));
}

TEST_F(LuaLoaderBundles, AMissIsNotCachedAndAHitOutlivesItsSource) {
  EXPECT_FALSE(LuaLoader::GetLua("Missing"));
  // A miss leaves no entry behind, so a later request for the name searches again.
  EXPECT_EQ(LuaLoader::luaMaps.count("Missing"), 0u);
  ASSERT_EQ(Text(LuaLoader::GetLua("StartUp")), "-- start");
  // The file is removed and the manager reset as well, so neither the disk nor a bundle already
  // open can supply the script; a hit must come from the cache.
  std::filesystem::remove(data_ / "lua_1.u");
  AssetBundleManager::Instance().ResetForTests();  // the bundle can no longer be opened
  EXPECT_EQ(Text(LuaLoader::GetLua("StartUp")), "-- start");
  EXPECT_FALSE(LuaLoader::LoadLuaFile("StartUp"));  // the uncached path really reads the bundles
}

}  // namespace
}  // namespace skiff::test
