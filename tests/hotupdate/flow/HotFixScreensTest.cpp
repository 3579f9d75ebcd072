// The hot-update screens on the engine's test clock: texts of the chosen language read from the
// packaged tips table, the form's phases with their status lines, speed and bar, the version
// and error lines, and the download question with its size texts (from a real HTTP server),
// confirmation on wifi and on mobile data, and cancel, pressed through the event system.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Reachability.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiComponents.h"
#include "hotupdate/flow/Components.h"
#include "hotupdate/flow/DialougeDownloadForm.h"
#include "hotupdate/flow/GameHotFix.h"
#include "hotupdate/flow/HotFixForm.h"
#include "hotupdate/flow/UIHotFix.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/SDKInfo.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

using engine::SceneObject;

// Neither language has a "hotFixErrorContent" entry, which is what lets the error tests see the
// built-in texts. In "loadHotFix" {0} takes the speed and {1} the percentage; the other progress
// texts have just {0} for the percentage.
const char* kTips = R"({
  "cn": {"checkAssets": "检查资源", "firstLoad": "首次解压 {0}%", "loadHotFix": "下载 {0}/s {1}%",
         "decompression": "解压 {0}%", "obbShow": "obb", "hotFixWarnContent": "需要下载 {0}",
         "wifiWarnContent": "非WIFI环境"},
  "en": {"checkAssets": "Checking", "firstLoad": "Copy {0}%", "loadHotFix": "Download {0}/s {1}%",
         "decompression": "Unpack {0}%", "obbShow": "obb", "hotFixWarnContent": "Download {0}?",
         "wifiWarnContent": "Not on wifi"}
})";

// Builds the screens by hand and leaves them inactive, so a test decides when they start. A test
// either activates the screen and lets UIHotFix read the tips file, or calls GiveTexts and
// OpenForm and skips the file. The events it works with are static members of GameHotFix, so
// listeners outlive a test unless they are cleared.
class HotFixScreensTest : public EngineTest {
 protected:
  // Each test frame lasts 0.5 s, so an expected speed is twice the bytes that arrived in the
  // frame.
  HotFixScreensTest() : EngineTest(0.5) {}
  void SetUp() override {
    EngineTest::SetUp();
    engine::Screen::Reset();
    // The events are emptied before the recorder below is added; the other way round the recorder
    // would be removed as well.
    ClearEvents();
    AppHostSettings host;
    host.packagedDataFolder = packaged.path();
    host.persistentDataFolder = persistent.path();
    AppDefine::Configure(host);
    // With no stored language a test starts from the default; one that needs another language sets
    // it before the screen is activated.
    engine::PreferenceStore::Default().DeleteKey("LANGUAGE");
    engine::Reachability::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    // Records the state keys in the order the flow or the dialog raises them. The callback holds
    // this fixture's pointer, so it must be gone from the static event before the fixture is
    // destroyed.
    GameHotFix::SetHotFixUIShow.Add(Callback<int>::FromFunction([this](int key) { states.push_back(key); }));
    BuildScreens();
  }
  // Undoes what lives outside the fixture: static events, the stored language, the network state,
  // the debug switch and the configured folders. Without this a mobile-data test, for example,
  // would leave the next one off wifi.
  void TearDown() override {
    EngineTest::TearDown();
    ClearEvents();
    engine::PreferenceStore::Default().DeleteKey("LANGUAGE");
    engine::Reachability::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    RuntimeDebug::IsEnable = false;
    AppDefine::ResetForTests();
  }
  // Drops the listeners of the six flow events, including any that capture a fixture or a test's
  // local variables.
  static void ClearEvents() {
    GameHotFix::OnEnterGame.Clear();
    GameHotFix::SetHotFixUIShow.Clear();
    GameHotFix::SetVersionInfo.Clear();
    GameHotFix::GetAssetsProgress.Clear();
    GameHotFix::GetHotFixAssetAction.Clear();
    GameHotFix::OnHotFixError.Clear();
  }

  static engine::Text* Label(SceneObject* parent, const std::string& name) {
    return SceneObject::Create(name, parent)->AddComponent<engine::Text>();
  }
  // With anchors and pivot at zero, the rectangle's position and size go into the transform
  // unchanged. The two dialog buttons cover x from 100 to 300 and from 400 to 600, so a click on
  // one cannot land on the other.
  static engine::Button* MakeButton(SceneObject* parent, const std::string& name, engine::Rect r) {
    auto* rt = SceneObject::Create(name, parent)->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = r.position();
    rt->sizeDelta = r.size();
    rt->sceneObject().AddComponent<engine::Image>();
    return rt->sceneObject().AddComponent<engine::Button>();
  }

  // Screen root (canvas) with the form and the dialog, both inactive until opened.
  void BuildScreens() {
    SceneObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    screen = SceneObject::Create("UIHotFix");
    // Inactive while it is put together, so the components do not start before their fields are
    // set.
    screen->SetActive(false);
    screen->AddComponent<engine::Canvas>();
    SceneObject* formObject = SceneObject::Create("HotFixForm", screen);
    formObject->SetActive(false);
    form = formObject->AddComponent<HotFixForm>();
    form->m_Text_LoadingTips = Label(formObject, "Tips");
    form->m_Text_LoadingProgress = Label(formObject, "Progress");
    form->m_Text_VersionNum = Label(formObject, "Version");
    form->m_Sli_ResSlider = SceneObject::Create("Slider", formObject)->AddComponent<engine::Slider>();
    // A leftover text, so the phase tests can tell that the form really empties this label; a
    // label that began empty would prove nothing.
    form->m_Text_LoadingProgress->text = "stale";

    SceneObject* dialogObject = SceneObject::Create("Dialog", screen);
    dialogObject->SetActive(false);
    dialog = dialogObject->AddComponent<DialougeDownloadForm>();
    dialog->m_text_Details = Label(dialogObject, "Details");
    dialog->m_btn_sure = MakeButton(dialogObject, "Sure", {100, 100, 200, 80});
    dialog->m_btn_cancel = MakeButton(dialogObject, "Cancel", {400, 100, 200, 80});

    ui = screen->AddComponent<UIHotFix>();
    ui->hotFixForm = form;
    ui->dialougeDownloadForm = dialog;
  }

  // The texts straight into both forms, for tests that do not go through the tips file.
  void GiveTexts(const char* language = "en") {
    // Both forms share the one parsed table, as they do after a start that reads the tips file.
    auto texts = UIHotFix::ParseTips(kTips, language);
    form->tipsConfig = texts;
    dialog->tipsConfig = texts;
  }
  void OpenForm(int key) {
    // The form is a child of the screen, so the screen has to be active before opening the form
    // can make it active in the hierarchy.
    screen->SetActive(true);
    ui->OpenHotFixForm(key);
  }

  // Clicks at the button's transform through the event system instead of calling a handler, so a
  // button that is not wired yet does nothing. The frame afterwards lets the effects of the click
  // settle before the test looks at them.
  void Press(engine::Button* button) {
    engine::EventSystem::current()->Click(engine::RectTransform::Of(button->sceneObject()));
    Step();
  }
  bool Logged(const std::string& part) const { return log.Contains(part); }

  test::TempDir packaged{"skiff-screens-packaged"};
  test::TempDir persistent{"skiff-screens-persistent"};
  SceneObject* screen = nullptr;
  UIHotFix* ui = nullptr;
  HotFixForm* form = nullptr;
  DialougeDownloadForm* dialog = nullptr;
  // Keys raised through SetHotFixUIShow, oldest first: 0 is checking, 1 the first copy, 3 the
  // download and 4 the unpacking.
  std::vector<int> states;
};

// ---- texts and start ---------------------------------------------------------------------------

struct LanguageCase {
  const char* name;
  const char* preference;  // nullptr: unset
  const char* expected;
};

// Runs the real start, with the tips file in the packaged folder, once for each stored language.
class ScreenLanguage : public HotFixScreensTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(ScreenLanguage, StartReadsTheTextsAndStartsTheUpdate) {
  packaged.Write("ProcedureHotFixData/tips.json", kTips);
  // The preference must be stored before the screen is activated, because the start picks the
  // texts by it.
  if (GetParam().preference) engine::PreferenceStore::Default().SetString("LANGUAGE", GetParam().preference);
  SceneObject::Create("GameHotFix")->AddComponent<GameHotFix>();
  screen->SetActive(true);
  // Nothing installed, nothing shipped, no server: the flow shows state 0 and stops.
  ASSERT_TRUE(StepUntil([&] { return !states.empty(); }));
  ASSERT_NE(nullptr, ui->CurrentLanguageConfig);
  // Compares pointers: the forms hold the very table UIHotFix loaded, not one with equal contents.
  EXPECT_EQ(ui->CurrentLanguageConfig, form->tipsConfig);
  EXPECT_EQ(ui->CurrentLanguageConfig, dialog->tipsConfig);
  EXPECT_EQ(0, states.front());
  EXPECT_TRUE(form->sceneObject().activeSelf());
  EXPECT_EQ(GetParam().expected, form->m_Text_LoadingTips->text);
}

// The unset case expects the Chinese text, so "cn" is the language used when nothing is stored.
INSTANTIATE_TEST_SUITE_P(Preference, ScreenLanguage,
                         ::testing::Values(LanguageCase{"Unset", nullptr, "检查资源"},
                                           LanguageCase{"English", "en", "Checking"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The table itself can be read but has no "fr" part. The start then ends early, before it listens
// for the download question, unlike the case below where the file is missing altogether.
TEST_F(HotFixScreensTest, ATableWithoutTheLanguageStopsBeforeTheUpdate) {
  packaged.Write("ProcedureHotFixData/tips.json", kTips);
  engine::PreferenceStore::Default().SetString("LANGUAGE", "fr");
  SceneObject::Create("GameHotFix")->AddComponent<GameHotFix>();
  screen->SetActive(true);
  ASSERT_TRUE(StepUntil([&] { return Logged("has no texts for language \"fr\""); }));
  // A few more frames, so an update started late by mistake would still show up in the recorded
  // states.
  Step(3);
  EXPECT_EQ(nullptr, ui->CurrentLanguageConfig);
  EXPECT_TRUE(states.empty()) << "the update was not started";
  EXPECT_EQ(0, GameHotFix::GetHotFixAssetAction.Count());
}

// A missing file does not end the start: it goes on to look for GameHotFix, and the log line about
// that marks the point to wait for. The table stays null, and a lookup in it throws instead of
// giving an empty text.
TEST_F(HotFixScreensTest, AnUnreadableTableLeavesTheTextsEmptySoLookupsFail) {
  screen->SetActive(true);  // no tips file, and no GameHotFix either
  ASSERT_TRUE(StepUntil([&] { return Logged("no GameHotFix"); }));
  EXPECT_EQ(nullptr, ui->CurrentLanguageConfig);
  EXPECT_THROW(UIHotFix::Text(ui->CurrentLanguageConfig, "checkAssets"), HotFixTextError);
}

TEST_F(HotFixScreensTest, ParseTipsRefusesWhatIsNotATableOfStrings) {
  // In turn: no JSON at all, an array at the top, a language whose value is a plain string, and a
  // text that is a number.
  for (const char* bad : {"not json", "[1, 2]", R"({"cn": "text"})", R"({"cn": {"checkAssets": 3}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(UIHotFix::ParseTips(bad, "cn"), HotFixTextError);
  }
  EXPECT_EQ("Not on wifi", UIHotFix::Text(UIHotFix::ParseTips(kTips, "en"), "wifiWarnContent"));
}

// An entry in the table wins over the built-in text. Without one, "cn" gets the Chinese form and
// the other languages tried here get the English one, so even an empty "fr" table can report an
// error.
TEST_F(HotFixScreensTest, TheErrorTextHasBuiltInFormsWhereATableLacksIt) {
  struct Row {
    const char* language;
    const char* table;
    const char* text;
  };
  const char* own = R"({"cn": {"hotFixErrorContent": "出错 {0}"}, "en": {"hotFixErrorContent": "Oops {0}"}})";
  for (const Row& row : {Row{"cn", kTips, "更新失败：{0}\n点击确定重试"},
                         Row{"en", kTips, "The update failed: {0}\nPress OK to try again"},
                         Row{"fr", R"({"fr": {}})", "The update failed: {0}\nPress OK to try again"},
                         Row{"cn", own, "出错 {0}"}, Row{"en", own, "Oops {0}"}}) {
    SCOPED_TRACE(std::string(row.language) + " " + row.table);
    EXPECT_EQ(row.text, UIHotFix::Text(UIHotFix::ParseTips(row.table, row.language), UIHotFix::kErrorTextKey));
  }
}

// Checks that the component types and their field names can be used from scene data. The types
// have to be registered before Instantiate meets their names.
TEST_F(HotFixScreensTest, TheScreensBuildFromATemplate) {
  engine::RegisterUiComponents();
  RegisterHotUpdateComponents();
  // The references are object paths below the root, and the field's type picks the component
  // there. The root is inactive, so nothing starts while the test compares the references. The
  // three label fields may point at the same object.
  const char* tree = R"({"name": "Screens", "active": false, "components": [
      {"type": "UIHotFix", "fields": {"hotFixForm": "Form", "dialougeDownloadForm": "Dialog"}}],
    "children": [
      {"name": "Form", "components": [{"type": "HotFixForm", "fields": {
        "m_Text_LoadingTips": "Form/Tips", "m_Text_LoadingProgress": "Form/Tips", "m_Text_VersionNum": "Form/Tips",
        "m_Sli_ResSlider": "Form/Bar"}}],
       "children": [{"name": "Tips", "components": [{"type": "Text"}]}, {"name": "Bar", "components": [{"type": "Slider"}]}]},
      {"name": "Dialog", "components": [{"type": "DialougeDownloadForm", "fields": {
        "m_text_Details": "Dialog/Details", "m_btn_cancel": "Dialog/No", "m_btn_sure": "Dialog/Yes"}}],
       "children": [{"name": "Details", "components": [{"type": "Text"}]}, {"name": "Yes", "components": [{"type": "Button"}]},
                    {"name": "No", "components": [{"type": "Button"}]}]}]})";
  SceneObject* root = engine::SceneFile::Instantiate(nlohmann::json::parse(tree));
  auto* built = root->GetComponent<UIHotFix>();
  ASSERT_NE(nullptr, built);
  EXPECT_EQ(root->Find("Form")->GetComponent<HotFixForm>(), built->hotFixForm.get());
  // The buttons are compared one by one, since swapping sure and cancel would still give two valid
  // references.
  auto* builtDialog = root->Find("Dialog")->GetComponent<DialougeDownloadForm>();
  EXPECT_EQ(builtDialog, built->dialougeDownloadForm.get());
  EXPECT_EQ(root->Find("Dialog/Yes")->GetComponent<engine::Button>(), builtDialog->m_btn_sure.get());
  EXPECT_EQ(root->Find("Dialog/No")->GetComponent<engine::Button>(), builtDialog->m_btn_cancel.get());
  EXPECT_EQ(root->Find("Form/Bar")->GetComponent<engine::Slider>(), built->hotFixForm->m_Sli_ResSlider.get());
}

// ---- amounts -----------------------------------------------------------------------------------

struct AmountCase {
  double amount;
  const char* text;
};

class AmountRule : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountRule, WritesTwoDecimalsAndTheUnit) { EXPECT_EQ(GetParam().text, UIHotFix::AmountText(GetParam().amount)); }

// The unit changes only above a limit, not at it: 1024 stays "1024.00b", while 1025 / 1024 =
// 1.00098 becomes "1.00Kb". In the same way 1048576 is "1024.00Kb" and one byte more is "1.00Mb".
INSTANTIATE_TEST_SUITE_P(Sizes, AmountRule,
                         ::testing::Values(AmountCase{3145728, "3.00Mb"}, AmountCase{2048, "2.00Kb"},
                                           AmountCase{1024, "1024.00b"}, AmountCase{1048576, "1024.00Kb"},
                                           AmountCase{1048577, "1.00Mb"}, AmountCase{1025, "1.00Kb"},
                                           AmountCase{0, "0.00b"}, AmountCase{512.5, "512.50b"}));

// ---- the form ----------------------------------------------------------------------------------

struct PhaseCase {
  const char* name;
  int key;
  // The three arguments of GetAssetsProgress. The percentage and the bar come from fraction; in
  // the copy case the two amounts are zero, so nothing may be divided by all.
  float cur, all, fraction;
  const char* status;
};

class FormPhase : public HotFixScreensTest, public ::testing::WithParamInterface<PhaseCase> {};

// The event handler stores the numbers and the next frame writes them out. The check before the
// second Step pins this down, as the speed is worked out per frame and not per event.
TEST_P(FormPhase, ShowsTheProgressOfItsPhaseOnceAFrame) {
  const PhaseCase& c = GetParam();
  GiveTexts();
  OpenForm(c.key);
  Step();  // the form starts
  GameHotFix::GetAssetsProgress.Invoke(c.cur, c.all, c.fraction);
  EXPECT_NE(c.status, form->m_Text_LoadingTips->text) << "only stored until the frame";
  Step();
  EXPECT_EQ(c.status, form->m_Text_LoadingTips->text);
  EXPECT_FLOAT_EQ(c.fraction, form->m_Sli_ResSlider->value());
  // The separate progress label held "stale" since BuildScreens; the percentage is now part of the
  // status line.
  EXPECT_EQ("", form->m_Text_LoadingProgress->text);
  EXPECT_TRUE(Logged("The Open State " + std::to_string(c.key)));
}

// For the download, 1048576 bytes / 0.5 s = 2097152 bytes per second, which AmountText writes as
// "2.00Mb".
INSTANTIATE_TEST_SUITE_P(Phases, FormPhase,
                         ::testing::Values(PhaseCase{"Copy", 1, 0, 0, 0.5f, "Copy 50.00%"},
                                           PhaseCase{"Unpack", 4, 300, 1200, 0.25f, "Unpack 25.00%"},
                                           // 1 MiB more than the previous frame, in a frame of 0.5 s.
                                           PhaseCase{"Download", 3, 1048576, 4194304, 0.25f,
                                                     "Download 2.00Mb/s 25.00%"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second frame brings 1024 bytes, and 1024 / 0.5 s = 2048 gives "2.00Kb". A speed taken from
// the total amount would still show megabytes.
TEST_F(HotFixScreensTest, DownloadSpeedCountsOnlyWhatArrivedSinceTheLastFrame) {
  GiveTexts();
  OpenForm(3);
  Step();
  GameHotFix::GetAssetsProgress.Invoke(1048576, 4194304, 0.25f);
  Step();
  GameHotFix::GetAssetsProgress.Invoke(1048576 + 1024, 4194304, 0.26f);
  Step();
  EXPECT_EQ("Download 2.00Kb/s 26.00%", form->m_Text_LoadingTips->text);
}

// The amount falls from 2097152 to 0, a difference below zero that is shown as 0. The remembered
// amount must fall too: the next 1024 bytes then count from 0 and give 2048 bytes per second. Had
// it stayed at 2097152, the speed would read 0 until the download passed that point again.
TEST_F(HotFixScreensTest, DownloadSpeedIsNeverNegativeWhenTheDownloadStartsAgain) {
  GiveTexts();
  OpenForm(3);
  Step();
  GameHotFix::GetAssetsProgress.Invoke(2097152, 4194304, 0.5f);
  Step();
  GameHotFix::GetAssetsProgress.Invoke(0, 4194304, 0.0f);  // the part was dropped: from 0 again
  Step();
  EXPECT_EQ("Download 0.00b/s 0.00%", form->m_Text_LoadingTips->text);
  GameHotFix::GetAssetsProgress.Invoke(1024, 4194304, 0.0f);
  Step();
  EXPECT_EQ("Download 2.00Kb/s 0.00%", form->m_Text_LoadingTips->text) << "counted from the amount it started again at";
}

TEST_F(HotFixScreensTest, CheckingStateResetsTheBarAndTheProgressListeners) {
  GiveTexts();
  OpenForm(1);
  Step();
  // Moves the bar to 0.8 first, so that the return to 0 can be seen.
  GameHotFix::GetAssetsProgress.Invoke(0, 0, 0.8f);
  Step();
  int foreign = 0;
  GameHotFix::GetAssetsProgress.Add(
      Callback<float, float, float>::FromFunction([&](float, float, float) { ++foreign; }));
  // State 0 empties the whole progress event, so a listener that must outlast the checking state
  // has to be added again afterwards.
  ui->OpenHotFixForm(0);
  EXPECT_EQ(0, GameHotFix::GetAssetsProgress.Count()) << "every listener goes, not only the form's";
  EXPECT_EQ("Checking", form->m_Text_LoadingTips->text);
  EXPECT_FLOAT_EQ(0, form->m_Sli_ResSlider->value());

  // Each phase replaces the form's earlier listener, so the count stays at one when 4 is followed
  // by 3.
  ui->OpenHotFixForm(4);
  EXPECT_EQ(1, GameHotFix::GetAssetsProgress.Count());
  ui->OpenHotFixForm(3);
  EXPECT_EQ(1, GameHotFix::GetAssetsProgress.Count()) << "switching phases does not pile up listeners";
  EXPECT_EQ(0, foreign);
}

TEST_F(HotFixScreensTest, AnUnknownStateIsReportedAndChangesNothing) {
  RuntimeDebug::IsEnable = true;
  GiveTexts();
  OpenForm(1);
  Step();
  GameHotFix::GetAssetsProgress.Invoke(0, 0, 0.5f);
  Step();
  // Key 2 belongs to no phase. The form logs it and keeps its texts, its listener and its current
  // phase, which the 0.75 sent afterwards proves.
  ui->OpenHotFixForm(2);
  EXPECT_TRUE(Logged("State key no fond:2,from 'HotFixForm'."));
  EXPECT_EQ("Copy 50.00%", form->m_Text_LoadingTips->text);
  EXPECT_EQ(1, GameHotFix::GetAssetsProgress.Count());
  GameHotFix::GetAssetsProgress.Invoke(0, 0, 0.75f);
  Step();
  EXPECT_EQ("Copy 75.00%", form->m_Text_LoadingTips->text) << "still in the copy phase";
}

TEST_F(HotFixScreensTest, VersionAndErrorLinesFollowTheFlowsEvents) {
  GiveTexts();
  OpenForm(3);
  Step();
  GameHotFix::SetVersionInfo.Invoke("1.0.0.7", "1.0.3.7");
  EXPECT_EQ("App v1.0.0.7  Res v1.0.3.7", form->m_Text_VersionNum->text);
  // The progress is stored but not yet written when the error arrives. The next frame must leave
  // the error in place, or the pending download status would cover it at once.
  GameHotFix::GetAssetsProgress.Invoke(10, 100, 0.1f);
  GameHotFix::OnHotFixError.Invoke("Package digest mismatch: http://x/assets.upk");
  Step();
  EXPECT_EQ("Package digest mismatch: http://x/assets.upk", form->m_Text_LoadingTips->text);

  // The events outlive the form, so the form has to take its listeners out when it is destroyed; a
  // later event would otherwise call into a dead object.
  engine::DestroyImmediate(&form->sceneObject());
  EXPECT_EQ(0, GameHotFix::SetVersionInfo.Count());
  EXPECT_EQ(0, GameHotFix::OnHotFixError.Count());
  EXPECT_EQ(0, GameHotFix::GetAssetsProgress.Count());
}

// ---- the download question ---------------------------------------------------------------------

class DownloadDialogTest : public HotFixScreensTest {
 protected:
  // Adds a real server with three packages, one for each unit of the size text, and starts the
  // screens so that UIHotFix listens for the question.
  void SetUp() override {
    HotFixScreensTest::SetUp();
    served.Write("big/assets.upk", std::string(3145728, 'x'));
    served.Write("small/assets.upk", std::string(2048, 'x'));
    served.Write("tiny/assets.upk", std::string(1024, 'x'));
    server = std::make_unique<test::FaultServer>(served.path());
    // The screens start without a GameHotFix: they listen, and the test raises the flow's events.
    screen->SetActive(true);
    // One listener on this event means the start has got through. The texts are given after it,
    // because the start hands the forms the table it reads, and here there is no tips file.
    EXPECT_TRUE(StepUntil([&] { return GameHotFix::GetHotFixAssetAction.Count() == 1; }));
    GiveTexts();
    // Writes state changes into the same list as the two callbacks, so a test can check the order
    // between them.
    GameHotFix::SetHotFixUIShow.Add(
        Callback<int>::FromFunction([this](int key) { events.push_back("state " + std::to_string(key)); }));
  }
  // The server goes first, while the folder it serves still exists; that folder is declared before
  // it and so is destroyed after it.
  void TearDown() override {
    server.reset();
    HotFixScreensTest::TearDown();
  }
  // Raises the question as the flow does and waits for its text.
  void Ask(const std::string& path) {
    // The callbacks are what a confirmed question runs and what the retry after an error runs.
    // They only leave a mark in events, so nothing is really downloaded.
    GameHotFix::GetHotFixAssetAction.Invoke(server->url(path),
                                            Callback<>::FromFunction([this] { events.push_back("runLoad"); }),
                                            Callback<>::FromFunction([this] { events.push_back("reInvok"); }));
    // A time-out leaves this helper but not the calling test, which goes on, already marked as
    // failed.
    ASSERT_TRUE(StepUntil([&] { return !dialog->waitingForSize(); }));
  }

  test::TempDir served{"skiff-screens-served"};
  std::unique_ptr<test::FaultServer> server;
  std::vector<std::string> events;
};

struct SizeCase {
  const char* path;
  const char* details;
};

class DialogSize : public DownloadDialogTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DialogSize, ShowsThePackageSizeTheServerAnnounces) {
  // The dialog was inactive: UIHotFix opens it.
  ui->OnDialougeDownloadAssets(server->url(GetParam().path), Callback<>(), Callback<>());
  EXPECT_TRUE(dialog->sceneObject().activeInHierarchy());
  ASSERT_TRUE(StepUntil([&] { return !dialog->waitingForSize(); }));
  EXPECT_EQ(GetParam().details, dialog->m_text_Details->text);
}

INSTANTIATE_TEST_SUITE_P(Packages, DialogSize,
                         ::testing::Values(SizeCase{"/big/assets.upk", "Download 3.00Mb?"},
                                           SizeCase{"/small/assets.upk", "Download 2.00Kb?"},
                                           SizeCase{"/tiny/assets.upk", "Download 1024.00b?"}));

struct SizeFailureCase {
  const char* name;
  // An answer forced on the next request; without one the server answers normally, and a path it
  // has no file for gives 404.
  std::optional<test::Fault> fault;
  const char* path;
  const char* why;
};

class DialogSizeFailure : public DownloadDialogTest, public ::testing::WithParamInterface<SizeFailureCase> {};

// With no size there is nothing to ask about, so the dialog turns into an error message. The sure
// button then runs the retry callback instead of the download, and cancel is hidden.
TEST_P(DialogSizeFailure, ShowsTheErrorWithARetryThatAsksAgainNotAQuestionAboutNothing) {
  const SizeFailureCase& c = GetParam();
  // Queued before the question is raised, so the size request is the one that meets it.
  if (c.fault) server->PushFault(*c.fault);
  Ask(c.path);
  EXPECT_EQ("The update failed: The update package cannot be fetched: " + server->url(c.path) + ": " + c.why +
                "\nPress OK to try again",
            dialog->m_text_Details->text);
  // The dialog needs its first frame to wire its buttons before one can be pressed.
  Step();
  EXPECT_FALSE(dialog->m_btn_cancel->sceneObject().activeSelf()) << "an error has only the retry";
  Press(dialog->m_btn_sure.get());
  EXPECT_EQ((std::vector<std::string>{"reInvok"}), events) << "the retry asks again; nothing is downloaded";
  EXPECT_FALSE(dialog->sceneObject().activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Packages, DialogSizeFailure,
                         ::testing::Values(SizeFailureCase{"Missing", std::nullopt, "/missing/assets.upk",
                                                           "HTTP status 404"},
                                           SizeFailureCase{"ServerError", test::Fault::AnswerStatus(500),
                                                           "/big/assets.upk", "HTTP status 500"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadDialogTest, TheSizeTheFlowAnnouncedIsShownWithoutAskingTheServer) {
  auto* flow = SceneObject::Create("GameHotFix")->AddComponent<GameHotFix>();
  // The announced size must belong to the package asked about, so the folder here is the one in
  // the question's address. 5120 / 1024 gives "5.00Kb", while the served file has 3145728 bytes,
  // so the text shows which source was used.
  flow->HotFixDir = server->url("/big/");
  flow->HotFixPackageSize = 5120;
  Ask("/big/assets.upk");
  EXPECT_EQ("Download 5.00Kb?", dialog->m_text_Details->text);
  EXPECT_EQ(0, server->requestCount());
  Step();
  EXPECT_TRUE(dialog->m_btn_cancel->sceneObject().activeSelf());
}

TEST_F(DownloadDialogTest, TheFlowsErrorOpensTheDialogAndItsRetryStartsTheFlowAgain) {
  // The version is kept outside the component, so it is reset before this test sets its own and
  // again at the end for the tests that follow.
  SDKInfo::ResetVersionForTests();
  auto* sdk = SceneObject::Create("SDK")->AddComponent<SDKInfo>();
  sdk->SetInfo("HotFixUrl", server->url(""));
  sdk->SetInfo("HF_Debug", "Debug");
  sdk->SetInfo("Version", "1.0.0.7");
  auto* flow = SceneObject::Create("GameHotFix")->AddComponent<GameHotFix>();
  int entered = 0;
  GameHotFix::OnEnterGame.Add(Callback<>::FromFunction([&] { ++entered; }));
  // Nothing installed nor shipped, and the server has no release: the first install stops.
  flow->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return flow->stoppedOnError(); }));
  const std::string release = flow->ReleaseVersionUrl();
  const std::string message = "The content server cannot be reached: " + release + ": HTTP/1.1 404";
  EXPECT_TRUE(dialog->sceneObject().activeSelf());
  EXPECT_EQ("The update failed: " + message + "\nPress OK to try again", dialog->m_text_Details->text);
  EXPECT_EQ(message, form->m_Text_LoadingTips->text);
  Step();
  EXPECT_FALSE(dialog->m_btn_cancel->sceneObject().activeSelf());

  // Puts the missing release document where the flow looked for it. The address minus the server's
  // base and one slash is the path inside the served folder. It names the version the app already
  // has, so the retry has nothing to download and enters the game.
  served.Write(release.substr(server->url("").size() + 1), R"({"Version": "1.0.0.7"})");
  Press(dialog->m_btn_sure.get());
  EXPECT_FALSE(dialog->sceneObject().activeSelf());
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_FALSE(flow->stoppedOnError());
  SDKInfo::ResetVersionForTests();
}

TEST_F(DownloadDialogTest, ConfirmOnWifiStartsTheDownloadAndSwitchesTheForm) {
  Ask("/big/assets.upk");
  Step();  // the dialog's buttons are wired on its first frame
  Press(dialog->m_btn_sure.get());
  // On wifi a single press is enough; the download callback runs before the form is told to show
  // state 3.
  EXPECT_EQ((std::vector<std::string>{"runLoad", "state 3"}), events);
  EXPECT_FALSE(dialog->sceneObject().activeSelf());
}

// The first press swaps the question for the warning and leaves the dialog open; the second one
// goes ahead. Here state 3 is raised before the download callback, the reverse of the order on
// wifi.
TEST_F(DownloadDialogTest, OnMobileDataTheFirstConfirmOnlyWarns) {
  RuntimeDebug::IsEnable = true;
  engine::Reachability::SetInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  Ask("/small/assets.upk");
  Step();
  Press(dialog->m_btn_sure.get());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ("Not on wifi", dialog->m_text_Details->text);
  EXPECT_TRUE(Logged("Not on wifi"));
  EXPECT_TRUE(dialog->sceneObject().activeSelf());

  Press(dialog->m_btn_sure.get());
  EXPECT_EQ((std::vector<std::string>{"state 3", "runLoad"}), events);
  EXPECT_FALSE(dialog->sceneObject().activeSelf());
}

TEST_F(DownloadDialogTest, CancelOnlyHides) {
  Ask("/tiny/assets.upk");
  Step();
  Press(dialog->m_btn_cancel.get());
  EXPECT_FALSE(dialog->sceneObject().activeSelf());
  EXPECT_TRUE(events.empty()) << "no download, no state change";
}

TEST_F(DownloadDialogTest, ConfirmBeforeTheSizeIsKnownDoesNothing) {
  // Raised directly, because Ask would wait for the size and so miss the moment under test.
  GameHotFix::GetHotFixAssetAction.Invoke(
      server->url("/big/assets.upk"), Callback<>::FromFunction([this] { events.push_back("runLoad"); }), Callback<>());
  // The answer comes back at a frame start at the earliest.
  ASSERT_TRUE(dialog->waitingForSize());
  // An empty sureAction is what makes a confirmation harmless while the size is unknown; it is
  // filled once the answer is in, and filling it must not run it.
  EXPECT_FALSE(dialog->sureAction) << "no question yet, nothing to confirm";
  ASSERT_TRUE(StepUntil([&] { return !dialog->waitingForSize(); }));
  EXPECT_TRUE(dialog->sureAction);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace skiff::test
