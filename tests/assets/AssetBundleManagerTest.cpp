// The bundle manager and its infos: reference counts, dependencies (shared, failed, cyclic),
// coalesced asynchronous opens, start-up, release and shut-down.
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

using engine::AssetType;
using engine::BundleWriter;

// The tests write small bundles and their asset records into a data folder, start the manager,
// load assets by key, and then check reference counts, how many bundle files were opened and what
// was logged. Bundles and records have to be added before the start, because a manager that is
// ready does not read them again. Texts gives each asset a content derived from its name, so a
// load can be checked for the right asset. The manager, the record table, the info pool and the
// open counter are shared by the whole process, so tests with several rounds reset them or compare
// differences.
BundleWriter Texts(std::initializer_list<std::string> names) {
  BundleWriter writer;
  for (const auto& name : names) writer.AddText(name, "text of " + name);
  return writer;
}

class Manager : public AssetsFixture {
 protected:
  // The single process-wide instance: its cache and ready flag last from one round of a test to
  // the next unless ResetForTests is called.
  AssetBundleManager& manager = AssetBundleManager::Instance();
};

TEST_F(Manager, SharedDependencyIsOpenedOnceAndCountedByEachDependent) {
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "async" : "sync");
    manager.ResetForTests();
    NativeObjectPool::clearAll();  // infos back from the pool would keep the counts of the last round
    AddBundle("common_1.u", Texts({"Common.txt"}));
    AddBundle("ui_2.u", Texts({"Ui.txt"}), {"common_1.u"});
    AddBundle("hud_3.u", Texts({"Hud.txt"}), {"common_1.u"});
    Start();
    // Only the difference from this reading is checked, so files opened in an earlier round do not
    // matter.
    const auto opened = engine::AssetBundle::FilesOpened();
    for (const char* key : {"Ui.txt", "Hud.txt"}) {
      std::shared_ptr<engine::TextAsset> text;
      if (async) text = Run(manager.LoadAssetAsync<engine::TextAsset>(key));
      else text = manager.LoadAsset<engine::TextAsset>(key);
      ASSERT_TRUE(text) << key;
      EXPECT_EQ(text->text(), std::string("text of ") + key);
    }
    EXPECT_EQ(engine::AssetBundle::FilesOpened() - opened, 3u);
    EXPECT_EQ(RefCount("common_1.u"), 2);
    EXPECT_EQ(RefCount("ui_2.u"), 1);
    EXPECT_EQ(RefCount("hud_3.u"), 1);
    EXPECT_EQ(manager.CacheAssetBundleInfoDict().at("ui_2.u")->DependencyAssetBundleInfos.size(), 1u);
    // Puts this round's infos back into the pool, which is why the next round begins by clearing
    // it.
    manager.Release();
  }
}

TEST_F(Manager, TwoAsyncLoadsOfOneBundleOpenItOnceAndCountTwo) {
  AddBundle("cfg_1.u", Texts({"A.txt", "B.txt"}));
  Start();
  const auto opened = engine::AssetBundle::FilesOpened();
  // Both loads are started before either is run to its end, so the second one meets a bundle that
  // is still opening and has to join that open.
  auto first = manager.LoadAssetAsync<engine::TextAsset>("A.txt");
  auto second = manager.LoadAssetAsync<engine::TextAsset>("B.txt");
  EXPECT_FALSE(first.IsCompleted());
  // A synchronous load while the bundle is still opening is counted but gives nothing.
  EXPECT_FALSE(manager.LoadAsset<engine::TextAsset>("A.txt"));
  EXPECT_EQ(Run(first)->text(), "text of A.txt");
  EXPECT_EQ(Run(second)->text(), "text of B.txt");
  EXPECT_EQ(engine::AssetBundle::FilesOpened() - opened, 1u);
  EXPECT_EQ(RefCount("cfg_1.u"), 3);  // two async loads and the early synchronous one
}

// The count follows the load calls that reach the bundle, not the assets they return.
TEST_F(Manager, CountsPerLoadAndUnloadAsset) {
  AddBundle("cfg_1.u", Texts({"A.txt"}));
  AddRecord("Ghost.txt", "cfg_1.u");  // in the table, not in the bundle
  Start();
  EXPECT_TRUE(manager.LoadAsset<engine::TextAsset>("A.txt"));
  EXPECT_TRUE(manager.LoadAsset<engine::TextAsset>("A.txt"));
  EXPECT_EQ(RefCount("cfg_1.u"), 2);
  // The bundle is open and only the asset is missing, so the result is null but the count still
  // goes from 2 to 3. The async load below does the same, from 3 to 4.
  EXPECT_FALSE(manager.LoadAsset<engine::TextAsset>("Ghost.txt"));
  EXPECT_EQ(RefCount("cfg_1.u"), 3);
  EXPECT_FALSE(Run(manager.LoadAssetAsync<engine::TextAsset>("Ghost.txt")));
  EXPECT_EQ(RefCount("cfg_1.u"), 4);
  // Takes the asset's key, not the bundle's name, and gives back one count of the bundle that
  // holds it: 4 becomes 3.
  manager.UnloadAsset("A.txt");
  EXPECT_EQ(RefCount("cfg_1.u"), 3);
  EXPECT_EQ(manager.FindAssetBundleInfo("A.txt"), manager.CacheAssetBundleInfoDict().at("cfg_1.u"));
  EXPECT_EQ(RefCount("cfg_1.u"), 3);  // finding does not count

  // A key with no record never gets as far as a bundle. The second message is the one the record
  // lookup itself logs.
  EXPECT_FALSE(manager.LoadAsset<engine::TextAsset>("Nowhere.txt"));
  EXPECT_TRUE(Logged("Can not Find Nowhere.txt in AssetRecord"));
  EXPECT_TRUE(Logged("Can't find asset record key[Nowhere.txt]"));
}

// gone_1.u exists only as a name in the dependency list; no such bundle is written. The sync load
// has to come first, because the async one leaves ui_2.u in the cache.
TEST_F(Manager, FailedDependencyStopsSyncLoadsButNotAsyncOnes) {
  AddBundle("ui_2.u", Texts({"Ui.txt"}), {"gone_1.u"});
  Start();
  EXPECT_FALSE(manager.LoadAsset<engine::TextAsset>("Ui.txt"));
  EXPECT_TRUE(Logged("LocalAssetBundle: gone_1.u was null, please check and fix it FullPath:"));
  // The sync failure leaves no entry behind, so the async load below starts from nothing.
  EXPECT_FALSE(manager.CacheAssetBundleInfoDict().contains("ui_2.u"));
  auto text = Run(manager.LoadAssetAsync<engine::TextAsset>("Ui.txt"));
  ASSERT_TRUE(text);
  const auto& info = manager.CacheAssetBundleInfoDict().at("ui_2.u");
  EXPECT_TRUE(info->DependencyAssetBundleInfos.empty());
  // With its only dependency skipped, the info holds none and still reports its dependencies as
  // loaded.
  EXPECT_TRUE(info->LoadDependencie());
  // The failed async dependency is cached, ready, without a bundle, and its assets give null.
  const auto& gone = manager.CacheAssetBundleInfoDict().at("gone_1.u");
  EXPECT_TRUE(gone->isReady);
  EXPECT_FALSE(gone->AssetBundle);
  EXPECT_FALSE(gone->LoadAsset<engine::TextAsset>("X.txt"));
}

// Loading A.txt goes from a_1.u to b_2.u and back to a_1.u. The step back is logged and dropped,
// and the load still succeeds.
TEST_F(Manager, DependencyCycleIsCutInsteadOfLoopingForever) {
  AddBundle("a_1.u", Texts({"A.txt"}), {"b_2.u"});
  AddBundle("b_2.u", Texts({"B.txt"}), {"a_1.u"});
  Start();
  EXPECT_TRUE(manager.LoadAsset<engine::TextAsset>("A.txt"));
  EXPECT_TRUE(Logged("leads back to it"));
  // The same cycle entered from its other end, this time asynchronously.
  EXPECT_TRUE(Run(manager.LoadAssetAsync<engine::TextAsset>("B.txt")));
}

TEST_F(Manager, StartUpOnceWithoutManifestAndWithABrokenOne) {
  AddBundle("cfg_1.u", Texts({"A.txt"}));
  // Writes the files without starting, since this test calls StartUp itself.
  WriteContent();
  Run(manager.StartUp());
  ASSERT_TRUE(manager.IsReady());
  // A second start-up reads nothing again: a changed table stays unread.
  skiff::test::WriteFile(data_ / "AssetRecords.json", "{}");
  Run(manager.StartUp());
  // The new table has no A.txt, so a second read would make this lookup null.
  EXPECT_NE(AssetRecordMgr::GetAssetRecordInfoByAsset("A.txt"), nullptr);

  // Needed before each further part: a manager that is ready ignores StartUp.
  manager.ResetForTests();
  WriteContent();
  // This file is the manifest. Without it start-up ends but the manager stays not ready, and the
  // dependencies are unknown (no value) rather than an empty list. The records were read all the
  // same, so the load below finds its bundle.
  std::filesystem::remove(data_ / "Windows");
  Run(manager.StartUp());
  EXPECT_FALSE(manager.IsReady());
  EXPECT_FALSE(manager.GetDirectDependencies("cfg_1.u").has_value());
  EXPECT_TRUE(manager.LoadAsset<engine::TextAsset>("A.txt"));  // opens without dependencies
  manager.UnloadAsset("A.txt");                                // does nothing while not ready
  EXPECT_EQ(RefCount("cfg_1.u"), 1);
  // Null because the manager is not ready, although the bundle is cached with a count of 1.
  EXPECT_EQ(manager.FindAssetBundleInfo("A.txt"), nullptr);

  manager.ResetForTests();
  // A readable bundle that holds no manifest. Unlike the missing file, this only logs an error and
  // the manager becomes ready.
  Texts({"NotAManifest.txt"}).WriteFile(data_ / "Windows");
  Run(manager.StartUp());
  EXPECT_TRUE(manager.IsReady());
  EXPECT_TRUE(Logged("LocalAssetBundleMainfest: the MainManifest was null, please check and fix it!"));
}

TEST_F(Manager, ReleaseUnloadsEveryBundleAndItsObjects) {
  AddBundle("common_1.u", Texts({"Common.txt"}));
  AddBundle("ui_2.u", Texts({"Ui.txt"}), {"common_1.u"});
  Start();
  auto ui = manager.LoadAsset<engine::TextAsset>("Ui.txt");
  auto common = manager.LoadAsset<engine::TextAsset>("Common.txt");
  // The infos are held here so that they can still be examined after Release has emptied the
  // cache.
  auto uiInfo = manager.CacheAssetBundleInfoDict().at("ui_2.u");
  auto commonInfo = manager.CacheAssetBundleInfoDict().at("common_1.u");
  // One count from ui_2.u as its dependent and one from loading Common.txt directly.
  ASSERT_EQ(commonInfo->refCount, 2);
  manager.Release();
  EXPECT_TRUE(manager.CacheAssetBundleInfoDict().empty());
  EXPECT_FALSE(ui->IsAlive());
  EXPECT_FALSE(common->IsAlive());
  EXPECT_FALSE(uiInfo->AssetBundle);
  EXPECT_TRUE(uiInfo->DependencyAssetBundleInfos.empty());
  // From 2 to 1: the count of the direct load is not taken back by Release.
  EXPECT_EQ(commonInfo->refCount, 1);  // the dependent gave its reference back
  // Both infos now wait in the pool for reuse, although this test still holds pointers to them.
  EXPECT_EQ(NativeObjectPool::IdleCount<AssetBundleInfo>(), 2u);
  EXPECT_EQ(AssetRecordMgr::AssetRecordInfoDict(), nullptr);
  EXPECT_TRUE(manager.IsReady());
  // Ready but released: a start-up does nothing more.
  Run(manager.StartUp());
  EXPECT_EQ(AssetRecordMgr::AssetRecordInfoDict(), nullptr);
}

TEST_F(Manager, ShutDownKeepsCachedBundlesOpen) {
  AddBundle("cfg_1.u", Texts({"A.txt"}));
  Start();
  auto text = manager.LoadAsset<engine::TextAsset>("A.txt");
  // One idle info is put in by hand, so the zero below shows that ShutDown emptied the pool.
  NativeObjectPool::push<AssetBundleInfo>(std::make_shared<AssetBundleInfo>());
  manager.ShutDown();
  EXPECT_FALSE(manager.IsReady());
  EXPECT_EQ(AssetRecordMgr::AssetRecordInfoDict(), nullptr);
  EXPECT_EQ(NativeObjectPool::IdleCount<AssetBundleInfo>(), 0u);
  // In contrast to Release, the cache entry, its open bundle and the loaded asset all survive;
  // only the ready flag, the records and the pool are dropped.
  EXPECT_TRUE(manager.CacheAssetBundleInfoDict().at("cfg_1.u")->AssetBundle);
  EXPECT_TRUE(text->IsAlive());
}

// Callers pass "Hero"; the record key "Hero.prefab" is worked out from it.
TEST_F(Manager, SceneObjectTemplatesByBareName) {
  BundleWriter writer;
  writer.AddJson("Hero.prefab", AssetType::SceneObjectTemplate, {{"name", "Hero"}, {"active", true}});
  AddBundle("role_1.u", writer);
  Start();
  auto hero = Run(manager.LoadSceneObjectAsync("Hero"));
  ASSERT_TRUE(hero);
  // The asset is named by its entry in the bundle, not by the "name" member of its JSON.
  EXPECT_EQ(hero->name(), "Hero.prefab");
  EXPECT_FALSE(Run(manager.LoadSceneObjectAsync("Nobody")));
  EXPECT_TRUE(Logged("SceneObject: Nobody has not found"));
  std::shared_ptr<engine::Asset> handed;
  manager.LoadSceneObject("Hero", Callback<std::shared_ptr<engine::Asset>>::FromFunction(
                                      [&](std::shared_ptr<engine::Asset> asset) { handed = asset; }));
  // Checked with no frame run in between, so the callback must have been called before
  // LoadSceneObject returned. It hands over the same object as the async load did.
  EXPECT_EQ(handed, hero);
  // One for each load of Hero; the unknown name reached no bundle and counted nothing.
  EXPECT_EQ(RefCount("role_1.u"), 2);
}

TEST_F(Manager, BundleNamesThatLeaveTheDataFolderAreNeverOpened) {
  // A real bundle outside the data folder: a name that reaches it would open it.
  const auto outside = dir_.path() / "outside";
  std::filesystem::create_directories(outside);
  Texts({"Secret.txt"}).WriteFile(outside / "secret.u");
  std::filesystem::create_directory_symlink(outside, data_ / "linked");
  // The path is taken relative to the parent of the data folder, then one "../" is put in front to
  // climb out of that folder. With root/data and root/outside/secret.u this gives
  // "../outside/secret.u".
  const std::string climb =
      "../" + std::filesystem::relative(outside / "secret.u", data_.parent_path()).generic_string();
  // The second name hides its ".." behind a harmless first segment. The third has no ".." and no
  // root, and leaves the folder only through the link made above.
  struct Case {
    std::string bundle;
    const char* reason;
  } cases[] = {{climb, "\"..\" segment"},
               {"sub/../" + climb, "\"..\" segment"},
               {"linked/secret.u", "symbolic link"},
               {(outside / "secret.u").string(), "rooted"}};
  for (const auto& c : cases) {
    for (bool async : {false, true}) {
      SCOPED_TRACE(c.bundle + (async ? " async" : " sync"));
      manager.ResetForTests();
      NativeObjectPool::clearAll();
      // Records and log lines add up over the rounds. Without clearing both, an earlier round's
      // record or error could satisfy the checks of this one.
      records_.clear();
      log.Clear();
      AddRecord("Secret.txt", c.bundle);
      Start();
      const auto opened = engine::AssetBundle::FilesOpened();
      std::shared_ptr<engine::TextAsset> text;
      if (async) text = Run(manager.LoadAssetAsync<engine::TextAsset>("Secret.txt"));
      else text = manager.LoadAsset<engine::TextAsset>("Secret.txt");
      EXPECT_FALSE(text);
      // A null asset alone would not show the refusal, since an opened bundle can give null too.
      // The unchanged counter shows that no file was opened.
      EXPECT_EQ(engine::AssetBundle::FilesOpened(), opened);
      EXPECT_TRUE(Logged("AssetBundle " + c.bundle + " is not opened: the name")) << ::testing::PrintToString(Errors());
      EXPECT_TRUE(Logged(c.reason)) << ::testing::PrintToString(Errors());
    }
  }
}

TEST_F(Manager, DependencyNamesThatLeaveTheDataFolderAreNeverOpened) {
  const auto outside = dir_.path() / "outside";
  std::filesystem::create_directories(outside);
  Texts({"Secret.txt"}).WriteFile(outside / "secret.u");
  const std::string climb =
      "../" + std::filesystem::relative(outside / "secret.u", data_.parent_path()).generic_string();
  // Here the record is ordinary and the outside name arrives as a dependency, so the check has to
  // cover that route as well.
  AddBundle("ui_2.u", Texts({"Ui.txt"}), {climb});
  Start();
  const auto opened = engine::AssetBundle::FilesOpened();
  EXPECT_FALSE(manager.LoadAsset<engine::TextAsset>("Ui.txt"));           // a failed dependency stops a sync load
  EXPECT_TRUE(Run(manager.LoadAssetAsync<engine::TextAsset>("Ui.txt")));  // and is skipped by an async one
  // One file over both loads, so the sync load gave up before it opened ui_2.u itself.
  EXPECT_EQ(engine::AssetBundle::FilesOpened() - opened, 1u);             // ui_2.u alone
  EXPECT_TRUE(Logged("AssetBundle " + climb + " is not opened"));
}

TEST_F(Manager, DamagedAssetIsLoggedAndGivesNull) {
  BundleWriter writer;
  // Two bytes are too few to be a sound file, so the asset is found in the bundle but cannot be
  // decoded.
  writer.Add("Bad.wav", AssetType::AudioClip, std::vector<std::uint8_t>{'n', 'o'});
  AddBundle("snd_1.u", writer);
  Start();
  EXPECT_FALSE(manager.LoadAsset<engine::AudioClip>("Bad.wav"));
  EXPECT_TRUE(Logged("AssetBundleManager.LoadAsset is falid! assetName:Bad.wav \n "));
  EXPECT_FALSE(Run(manager.LoadAssetAsync<engine::AudioClip>("Bad.wav")));
  EXPECT_TRUE(Logged("AssetBundleManager.LoadAssetAsync is falid! assetName:Bad.wav \n "));
  // A damaged asset gives an empty list here, not a list with a null in it.
  EXPECT_TRUE(Run(manager.LoadAllAssetsAsync("Bad.wav")).empty());
}

// A load by run-time type finds the asset of that type only; without a type it finds nothing.
TEST_F(Manager, AnInfosLoadByTypeNeedsTheType) {
  AddBundle("cfg_1.u", Texts({"A.txt"}));
  Start();
  // Asked for by bundle name, so the asset record table plays no part in what follows.
  const std::shared_ptr<AssetBundleInfo> info = manager.CreateAssetBundleInfo("cfg_1.u");
  ASSERT_NE(info, nullptr);
  const struct {
    const char* name;
    std::optional<AssetType> type;
    bool found;
  } cases[] = {
      {"its own type", AssetType::Text, true},
      {"another type", AssetType::Texture, false},
      {"no type", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(info->LoadAsset("A.txt", c.type) != nullptr, c.found);
  }
}

}  // namespace
}  // namespace skiff::test
