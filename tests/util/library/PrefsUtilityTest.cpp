// PrefsUtility and LocalPrefs on the engine's store opened in a scratch persistent folder:
// typed round trips that reach the file, the getters' defaults, and the local file table.
#include "util/library/PrefsUtility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

#include "engine/prefs/PreferenceStore.h"
#include "startup/definitions/AppDefine.h"
#include "tests/support/Support.h"
#include "util/library/LocalPrefs.h"

namespace skiff::test {
namespace {

// Opens the process-wide preference store in a fresh scratch folder for each test and empties both
// the store and PrefsDic, the separate in-memory table. Order matters in SetUp: the folder has to
// be configured before OpenStore, since the store's path is derived from it, and the store has to
// be open before it is cleared. Tests then write through PrefsUtility or LocalPrefs and often open
// a second PreferenceStore on the same file to see what really reached it.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppHostSettings settings;
    settings.persistentDataFolder = dir_.path() / "persistent";
    AppDefine::Configure(settings);
    PrefsUtility::OpenStore();
    LocalPrefs::DeleteAll();  // the process-wide store carries earlier values into each file
    // DeleteAll acts on the store; the static table has to be emptied separately.
    PrefsUtility::PrefsDic.clear();
  }
  void TearDown() override { AppDefine::ResetForTests(); }

  // As a member it is destroyed after TearDown, so its path stays valid throughout a test.
  test::TempDir dir_;
};

TEST_F(PrefsTest, StoreLivesInThePersistentFolder) {
  EXPECT_EQ(PrefsUtility::StoreFile(), dir_.path() / "persistent" / "prefs.sqlite");
  EXPECT_EQ(engine::PreferenceStore::Default().path(), PrefsUtility::StoreFile());
  EXPECT_TRUE(std::filesystem::exists(PrefsUtility::StoreFile()));
}

using PrefValue = std::variant<int, float, std::string>;

// The alternative held by value decides which typed setter and getters the test uses.
struct RoundTrip {
  const char* key;
  PrefValue value;
};

class PrefsRoundTrip : public PrefsTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(PrefsRoundTrip, ReachesTheFileAndReadsBack) {
  const RoundTrip& c = GetParam();
  // v is a reference to const, so its type is decayed first. Without that none of the three
  // comparisons would match, and nothing would be set.
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, int>) PrefsUtility::SetInt(c.key, v);
        if constexpr (std::is_same_v<V, float>) PrefsUtility::SetFloat(c.key, v);
        if constexpr (std::is_same_v<V, std::string>) PrefsUtility::SetString(c.key, v);
      },
      c.value);

  // A second store on the same file sees what was set: it was written, not just cached.
  engine::PreferenceStore reopened(PrefsUtility::StoreFile());
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, int>) {
          // No case uses -7, so a key that was not found cannot pass for one that was.
          EXPECT_EQ(PrefsUtility::GetInt(c.key, -7), v);
          EXPECT_EQ(reopened.GetInt(c.key, -7), v);
          EXPECT_EQ(LocalPrefs::GetInt(c.key, -7), v);
        }
        if constexpr (std::is_same_v<V, float>) {
          // The comparison allows a few units in the last place, not a fixed margin, so 1e-30 is
          // not taken for equal to 0.
          EXPECT_FLOAT_EQ(PrefsUtility::GetFloat(c.key, -7.0f), v);
          EXPECT_FLOAT_EQ(reopened.GetFloat(c.key, -7.0f), v);
          EXPECT_FLOAT_EQ(LocalPrefs::GetFloat(c.key, -7.0f), v);
        }
        if constexpr (std::is_same_v<V, std::string>) {
          EXPECT_EQ(PrefsUtility::GetString(c.key, "default"), v);
          EXPECT_EQ(reopened.GetString(c.key, "default"), v);
          EXPECT_EQ(LocalPrefs::GetString(c.key, "default"), v);
        }
      },
      c.value);
}

// The negative case is the smallest int, written as a subtraction because 2147483648 does not fit
// an int literal.
INSTANTIATE_TEST_SUITE_P(Cases, PrefsRoundTrip,
                         ::testing::Values(RoundTrip{"IsSoundOn", 1}, RoundTrip{"negative", -2147483647 - 1},
                                           RoundTrip{"SoundVolume", 0.35f}, RoundTrip{"tiny", 1e-30f},
                                           RoundTrip{"LANGUAGE", std::string("cn")},
                                           RoundTrip{"empty", std::string("")},
                                           RoundTrip{"utf8", std::string("简体 中文")}));

TEST_F(PrefsTest, GettersAnswerTheirDefaultForAbsentKeys) {
  EXPECT_EQ(PrefsUtility::GetInt("absent", 42), 42);
  EXPECT_FLOAT_EQ(PrefsUtility::GetFloat("absent", 0.5f), 0.5f);
  // The round trips also store "LANGUAGE"; it is absent here because SetUp clears the store.
  EXPECT_EQ(PrefsUtility::GetString("LANGUAGE", "cn"), "cn");
  EXPECT_EQ(PrefsUtility::GetInt("absent"), 0);
  EXPECT_EQ(PrefsUtility::GetString("absent"), "");
}

TEST_F(PrefsTest, LocalPrefsKeysAndDeletion) {
  LocalPrefs::SetInt("a", 1);
  LocalPrefs::SetString("b", "x");
  EXPECT_TRUE(LocalPrefs::HasKey("a"));
  LocalPrefs::DeleteKey("a");
  EXPECT_FALSE(LocalPrefs::HasKey("a"));
  EXPECT_EQ(LocalPrefs::GetInt("a", 9), 9);
  EXPECT_TRUE(LocalPrefs::HasKey("b"));
  // Saved while "b" is still present, so the reopened store shows that the deletion reached the
  // file as well.
  LocalPrefs::Save();
  LocalPrefs::DeleteAll();
  EXPECT_FALSE(LocalPrefs::HasKey("b"));
  engine::PreferenceStore reopened(PrefsUtility::StoreFile());
  EXPECT_FALSE(reopened.HasKey("b"));
}

// Init reads a file relative to the working folder: each test runs it inside its own folder.
class PrefsFileTest : public PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    // The working folder belongs to the whole process, so the old one is kept and put back after
    // the test.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    // Leaves the scratch folder before dir_ is destroyed, since some platforms refuse to remove a
    // folder that is in use as the working one.
    std::filesystem::current_path(previous_);
    PrefsTest::TearDown();
  }
  std::filesystem::path previous_;
};

TEST_F(PrefsFileTest, InitReplacesTheTableWithTheFileObject) {
  // A marker entry: it survives as long as Init leaves the table alone.
  PrefsUtility::PrefsDic["old"] = 1;
  PrefsUtility::Init();  // no file: table unchanged
  EXPECT_EQ(PrefsUtility::PrefsDic.count("old"), 1u);

  dir_.Write("PrefsData/TestPrefs.text", "");
  PrefsUtility::Init();  // empty file: unchanged
  EXPECT_EQ(PrefsUtility::PrefsDic.count("old"), 1u);

  // Written by a text editor that puts a byte-order mark first.
  dir_.Write("PrefsData/TestPrefs.text",
             "\xEF\xBB\xBF"
             R"({"LANGUAGE": "en", "SoundVolume": 0.5, "IsSoundOn": 1})");
  PrefsUtility::Init();
  // Three entries with "old" gone means that the table was replaced and not merged.
  EXPECT_EQ(PrefsUtility::PrefsDic.size(), 3u);
  EXPECT_EQ(PrefsUtility::PrefsDic.count("old"), 0u);
  EXPECT_EQ(PrefsUtility::PrefsDic.at("LANGUAGE"), "en");
  EXPECT_EQ(PrefsUtility::PrefsDic.at("IsSoundOn"), 1);
  // The table is apart from the store.
  EXPECT_EQ(PrefsUtility::GetString("LANGUAGE", "cn"), "cn");
}

TEST_F(PrefsFileTest, DamagedFileThrowsAndKeepsTheTable) {
  PrefsUtility::PrefsDic["kept"] = true;
  // The first text is cut off; the other two are well-formed JSON but not objects, and are refused
  // just the same.
  for (const char* text : {"{\"a\":", "[1,2]", "\"text\""}) {
    dir_.Write("PrefsData/TestPrefs.text", text);
    EXPECT_THROW(PrefsUtility::Init(), PrefsFileError) << text;
    // The entry made before the loop is still the single one, so a failed read neither clears nor
    // partly fills the table.
    EXPECT_EQ(PrefsUtility::PrefsDic.size(), 1u) << text;
  }
}

TEST_F(PrefsTest, DeleteKeyActsOnTheTableOnly) {
  PrefsUtility::PrefsDic["IsMusicOn"] = 0;
  // The table holds 0 and the store 1 under the same key, so the final read of 1 can come from
  // neither the table nor the default.
  PrefsUtility::SetInt("IsMusicOn", 1);
  PrefsUtility::DeleteKey("IsMusicOn");
  // Deleting a key that is not there does nothing and does not throw.
  PrefsUtility::DeleteKey("never there");
  EXPECT_TRUE(PrefsUtility::PrefsDic.empty());
  EXPECT_EQ(PrefsUtility::GetInt("IsMusicOn", 0), 1);
}

}  // namespace
}  // namespace skiff::test
