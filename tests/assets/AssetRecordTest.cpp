// Asset records: the key rule, the extension sets and their order, the scene-object name cache,
// and how loading AssetRecords.json treats empty, missing and malformed files.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "assets/AssetRecordLoader.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

// The tests feed the record code in three ways: Table installs a ready-made table,
// ParseAssetRecords is given JSON text, and the loader reads a file from the data folder. They
// then look keys up or list what the table holds. The table, the result of the last lookup, the
// last formatted name and the scene-object name cache are all static state, so a test has to read
// such a value before the next call changes it.
class AssetRecords : public AssetsFixture {
 protected:
  // Replaces the whole installed table. The records all point to b.u with an empty path, which is
  // enough for tests that look only at keys. Table({}) installs an empty table, which differs from
  // the null one that Clean leaves.
  void Table(std::initializer_list<std::string> keys) {
    auto table = std::make_unique<AssetRecordTable>();
    for (const auto& key : keys) table->emplace(key, AssetRecord("b.u", ""));
    AssetRecordMgr::SetAssetRecordInfoDict(std::move(table));
  }
};

TEST_F(AssetRecords, ToAssetRecordKeyDropsEveryFolder) {
  // The key is what follows the last separator, and both kinds of slash count, even mixed:
  // "a/b\c.txt" gives "c.txt". A path that ends in a separator gives an empty key.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Assets\\UI\\Hero.prefab", "Hero.prefab"},
      {"Hero.prefab", "Hero.prefab"},
      {"Assets/UI/Hero.prefab", "Hero.prefab"},
      {"a/b\\c.txt", "c.txt"},
      {"folder/", ""},
  };
  for (const auto& [path, key] : cases) {
    EXPECT_EQ(AssetRecord::ToAssetRecordKey(path), key) << path;
    EXPECT_EQ(AssetRecordInfo::ToAssetRecordKey(path), key) << path;
  }
  // A default info has an empty name but no path at all, so an absent path can be told from an
  // empty one.
  AssetRecordInfo empty;
  EXPECT_EQ(empty.AssetName, "");
  EXPECT_FALSE(empty.RelativePath.has_value());
}

TEST_F(AssetRecords, ExtensionSetsTryInOrderAndCompareCase) {
  // Name and Level are each present with two extensions, so the key that comes back shows which
  // extension is tried first: .xml before .json, and .csv before .json.
  Table({"Name.xml", "Name.json", "Level.csv", "Level.json", "Icon.tga", "Hero.prefab", "Song.ogg", "Photo.jpg",
         "Scan.jpeg"});
  struct Case {
    const char* name;
    const ExtensionList* set;
    bool found;
    // For a hit this is the key that matched, for a miss the last one tried. So "icon" ends at
    // "icon.tga", which does not match "Icon.tga" because of its case.
    const char* key;
  };
  const std::vector<Case> cases = {
      {"Name", &AssetName::ConfigExtensionList, true, "Name.xml"},
      {"Level", &AssetName::ConfigExtensionList, true, "Level.csv"},
      {"Icon", &AssetName::TextureExtensionList, true, "Icon.tga"},
      {"Photo", &AssetName::TextureExtensionList, true, "Photo.jpg"},
      {"Scan", &AssetName::TextureExtensionList, true, "Scan.jpeg"},
      {"Song", &AssetName::AudioClipExtensionList, true, "Song.ogg"},
      {"icon", &AssetName::TextureExtensionList, false, "icon.tga"},  // last extension tried
      {"Missing", &AssetName::DataAssetExtensionList, false, "Missing.mat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key;
    EXPECT_EQ(AssetRecordMgr::CheckAssetName(c.name, *c.set, key), c.found);
    // This static flag repeats the result of the latest check, so any other check in between would
    // overwrite it.
    EXPECT_EQ(AssetRecordMgr::hasAsset, c.found);
    EXPECT_EQ(key, c.key);
  }
  std::string key;
  // The form that takes a single extension compares case in the same way.
  EXPECT_FALSE(AssetRecordMgr::CheckAssetName("hero", ".prefab", key));
  EXPECT_TRUE(AssetRecordMgr::CheckAssetName("Hero", ".prefab", key));
  // Interned: the same key is one string.
  EXPECT_EQ(&AssetRecordMgr::AssetNameFormat("Hero", ".prefab"), &AssetRecordMgr::AssetNameFormat("Hero", ".prefab"));
  // Holds the name that was formatted last.
  EXPECT_EQ(AssetRecordMgr::resNameFormat, "Hero.prefab");
}

TEST_F(AssetRecords, SceneObjectNamesResolveOnceAndStayCached) {
  Table({"Hero.prefab"});
  EXPECT_TRUE(AssetName::RecordAssetName("Hero"));
  EXPECT_EQ(AssetName::CurrentResName, "Hero.prefab");
  // A reloaded table without the key: the cache still answers.
  Table({});
  // Cleared so that the value checked below can only have been set by the second call.
  AssetName::CurrentResName.clear();
  EXPECT_TRUE(AssetName::RecordAssetName("Hero"));
  EXPECT_EQ(AssetName::CurrentResName, "Hero.prefab");

  // A miss still leaves the key it tried in CurrentResName, so only the return value tells whether
  // the name was found.
  EXPECT_FALSE(AssetName::RecordAssetName("Villain"));
  EXPECT_EQ(AssetName::CurrentResName, "Villain.prefab");
  EXPECT_TRUE(Logged("SceneObject: Villain has not found"));
  // Only hits are cached; a miss is not remembered.
  EXPECT_FALSE(AssetName::assetNameDict.contains("Villain"));
}

TEST_F(AssetRecords, LookupMissLogsAndCleanEmptiesEverything) {
  Table({"A.txt"});
  ASSERT_NE(AssetRecordMgr::GetAssetRecordInfoByAsset("A.txt"), nullptr);
  // Keys are matched with their case: the table has "A.txt", not "a.txt".
  EXPECT_EQ(AssetRecordMgr::GetAssetRecordInfoByAsset("a.txt"), nullptr);
  EXPECT_TRUE(Logged("Can't find asset record key[a.txt] in AssetRecords, please check it!"));
  // Leaves no table at all rather than an empty one, so the lookups below have to cope with a null
  // table.
  AssetRecordMgr::Clean();
  EXPECT_EQ(AssetRecordMgr::AssetRecordInfoDict(), nullptr);
  std::string key;
  EXPECT_FALSE(AssetRecordMgr::CheckAssetName("A", AssetName::ConfigExtensionList, key));
  // Without a table no extension is tried and the key stays as it was, whereas a miss in an
  // existing table leaves the last key tried.
  EXPECT_EQ(key, "");
  EXPECT_FALSE(AssetRecordMgr::CheckAssetName("A", ".txt", key));
  EXPECT_EQ(AssetRecordMgr::GetAssetRecordInfoByAsset("A.txt"), nullptr);
}

// The parse reads what a whole-document parse would: escapes, the last of repeated keys, the
// first ABN and RP of a record (strings only), and a file malformed anywhere, even inside a
// value no record uses, fails as a whole.
TEST_F(AssetRecords, ParseReadsRecordsAndRefusesAFileMalformedAnywhere) {
  using Row = std::tuple<std::string, std::string, std::string>;  // key, ABN, RP
  struct Case {
    const char* name;
    std::string json;
    std::vector<Row> rows;  // sorted by key
    const char* error;      // part of the message; nullptr: parses
  };
  const std::vector<Case> cases = {
      {"empty table", "{}", {}, nullptr},
      {"plain",
       R"({"B.txt":{"ABN":"b.u","RP":"Assets/B.txt"},"A.txt":{"ABN":"a.u","RP":""}})",
       {{"A.txt", "a.u", ""}, {"B.txt", "b.u", "Assets/B.txt"}},
       nullptr},
      {"escaped key and value",
       R"({"A\u0042.txt":{"ABN":"x\/y\"z\u00e9"}})",
       {{"AB.txt", "x/y\"z\xc3\xa9", ""}},
       nullptr},
      {"repeated key: the last wins", R"({"a":{"ABN":"1"},"a":{"ABN":"2"}})", {{"a", "2", ""}}, nullptr},
      {"repeated member: the first wins",
       R"({"a":{"ABN":"1","ABN":"2","RP":"p","RP":"q"}})",
       {{"a", "1", "p"}},
       nullptr},
      {"other members skipped",
       R"({"a":{"X":[1,{"y":null,"z":[true,false,-2.5e3]}],"RP":"p","ABN":"b","Y":{}}})",
       {{"a", "b", "p"}},
       nullptr},
      {"not a string: left empty", R"({"a":{"ABN":3,"RP":["p"]}})", {{"a", "", ""}}, nullptr},
      {"missing members", R"({"a":{}})", {{"a", "", ""}}, nullptr},
      {"bad literal in a skipped member", R"({"a":{"X":tru,"ABN":"b"}})", {}, "AssetRecords.json"},
      {"bad null in a skipped member", R"({"a":{"ABN":"b","X":nul}})", {}, "AssetRecords.json"},
      {"bad number in a skipped member", R"({"a":{"X":[1.2.3],"ABN":"b"}})", {}, "AssetRecords.json"},
      {"bad literal as ABN", R"({"a":{"ABN":fals}})", {}, "AssetRecords.json"},
      {"bad UTF-8 in a skipped string", "{\"a\":{\"X\":\"\xff\xfe\",\"ABN\":\"b\"}}", {}, "AssetRecords.json"},
      {"unclosed", R"({"a":{"ABN":"b"})", {}, "AssetRecords.json"},
      {"content after the table", R"({"a":{"ABN":"b"}} {})", {}, "AssetRecords.json"},
      {"not an object at the top", "[1]", {}, "the top level is not an object"},
      {"record not an object", R"({"a":{"ABN":"b"},"c":[1]})", {}, "the record of c is not an object"},
      {"empty text", "", {}, "AssetRecords.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error) {
      try {
        AssetRecordMgr::ParseAssetRecords(c.json);
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test too.
        ADD_FAILURE() << "parsed";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      // A refused text gives no table, so there are no rows to compare.
      continue;
    }
    const AssetRecordTable table = AssetRecordMgr::ParseAssetRecords(c.json);
    std::vector<Row> rows;
    for (const auto& [key, record] : table) rows.emplace_back(key, record.ABN, record.RP);
    // Sorted to match the expected rows whatever order the table is walked in.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(AssetRecords, LoadReadsTheFileAndSurvivesBadOnes) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    // Shows what became of the old table. A good file replaces it whole, so Old.txt is gone; an
    // empty or missing file leaves it alone; a malformed file, or one whose records are not
    // objects, leaves an empty table.
    std::vector<std::string> keysAfter;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"good",
       R"({"Hero.prefab":{"ABN":"role_1.u","RP":""},"A.txt":{"ABN":"cfg_2.u","RP":"Assets/A.txt","X":1}})",
       {"A.txt", "Hero.prefab"},
       nullptr},
      {"empty", std::string(), {"Old.txt"}, "Load AssetRecords Error"},
      {"missing", std::nullopt, {"Old.txt"}, "cannot read"},
      {"malformed", std::string("{\"Hero.prefab\": {\"ABN\": "), {}, "AssetRecords.json"},
      {"not records", std::string(R"({"Hero.prefab": 3})"), {}, "is not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // Old.txt marks the table that was there before the load.
    Table({"Old.txt"});
    // Without this the "missing" case would find the file written in the round before.
    std::filesystem::remove(data_ / "AssetRecords.json");
    if (c.file) skiff::test::WriteFile(data_ / "AssetRecords.json", *c.file);
    Run(AssetRecordLoader::LoadAssetRecord());
    std::vector<std::string> keys;
    // The pointer is followed without a check, so this also relies on a failed load leaving a
    // table in place, at worst an empty one.
    for (const auto& [key, record] : *AssetRecordMgr::AssetRecordInfoDict()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.keysAfter);
    if (c.logged) EXPECT_TRUE(Logged(c.logged));
    else EXPECT_TRUE(Errors().empty());
  }
  // Emptied first, so that Hero's record can only have come from the file. The cases above compare
  // keys alone; here the bundle name and path are checked as well.
  Table({});
  skiff::test::WriteFile(data_ / "AssetRecords.json",
                         R"({"Hero.prefab":{"ABN":"role_1.u","RP":"Assets/Hero.prefab"}})");
  Run(AssetRecordLoader::LoadAssetRecord());
  const AssetRecord* hero = AssetRecordMgr::GetAssetRecordInfoByAsset("Hero.prefab");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->ABN, "role_1.u");
  EXPECT_EQ(hero->RP, "Assets/Hero.prefab");
}

}  // namespace
}  // namespace skiff::test
