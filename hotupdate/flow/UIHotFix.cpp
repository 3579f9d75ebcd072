/*
 * Joins the update flow to its two forms and sets the flow going. The start reads the text table,
 * picks the part for the preferred language, hands it to both forms, registers for the flow's
 * events and only then calls CheckHotFix. From there the events drive the screens: a state key
 * opens the progress form, while a download question or an error opens the dialog, whose answers
 * go back to the flow as actions.
 */
#include "hotupdate/flow/UIHotFix.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/prefs/PreferenceStore.h"
#include "hotupdate/flow/DialougeDownloadForm.h"
#include "hotupdate/flow/GameHotFix.h"
#include "hotupdate/flow/HotFixForm.h"
#include "hotupdate/transfer/WebRequestMgr.h"
#include "startup/definitions/AppDefine.h"

namespace skiff {

namespace {

// Texts newer than the first tips tables, for tables written before them.
const HotFixTexts& BuiltInTexts(std::string_view language) {
  static const HotFixTexts cn{{std::string(UIHotFix::kErrorTextKey), "更新失败：{0}\n点击确定重试"}};
  static const HotFixTexts en{{std::string(UIHotFix::kErrorTextKey), "The update failed: {0}\nPress OK to try again"}};
  // Any language other than "cn" gets the English text.
  return language == "cn" ? cn : en;
}

}  // namespace

std::shared_ptr<const HotFixTexts> UIHotFix::ParseTips(std::string_view json, std::string_view language) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
  // turns into a HotFixTextError.
  nlohmann::json table = nlohmann::json::parse(json, nullptr, false);
  if (table.is_discarded() || !table.is_object())
    throw HotFixTextError(std::string(kTipsFile) + " is not a JSON object");
  auto member = table.find(language);
  if (member == table.end() || !member->is_object())
    throw HotFixTextError(std::string(kTipsFile) + " has no texts for language \"" + std::string(language) + "\"");
  auto texts = std::make_shared<HotFixTexts>();
  for (const auto& [key, value] : member->items()) {
    // One value that is not a string refuses the whole table, so Text can hand out its entries
    // without checking types.
    if (!value.is_string()) throw HotFixTextError(std::string(kTipsFile) + ": text \"" + key + "\" is not a string");
    texts->emplace(key, value.get<std::string>());
  }
  for (const auto& [key, text] : BuiltInTexts(language)) texts->emplace(key, text);  // keeps the table's own
  return texts;
}

// The result refers into the table and is valid only while the table lives. A missing table or key
// throws instead of giving an empty text.
const std::string& UIHotFix::Text(const std::shared_ptr<const HotFixTexts>& table, std::string_view key) {
  if (!table) throw HotFixTextError("no screen texts loaded, looking up \"" + std::string(key) + "\"");
  auto it = table->find(key);
  if (it == table->end()) throw HotFixTextError("no screen text \"" + std::string(key) + "\"");
  return it->second;
}

// The limits are strict: 1536 gives "1.50Kb", but exactly 1024 still gives "1024.00b" and exactly
// 1048576 gives "1024.00Kb".
std::string UIHotFix::AmountText(double amount) {
  if (amount > 1048576.0) return StringExtensions::Format("{0:F2}Mb", amount / 1048576.0);
  if (amount > 1024.0) return StringExtensions::Format("{0:F2}Kb", amount / 1024.0);
  return StringExtensions::Format("{0:F2}b", amount);
}

// Takes a fraction and adds no percent sign: 0.4567 gives "45.67".
std::string UIHotFix::PercentText(double fraction) { return StringExtensions::Format("{0:F2}", fraction * 100.0); }

void UIHotFix::Start() { StartAsync().Forget(); }

engine::Task<> UIHotFix::StartAsync() {
  // The same store PrefsUtility reads; that utility sits in a layer above this one.
  const std::string language = engine::PreferenceStore::Default().GetString(kLanguagePreference, kDefaultLanguage);
  // This object may be destroyed while the read is awaited, so the reference is tested before
  // Begin is called.
  engine::Ref<UIHotFix> self(this);
  // Shared with the read's callback, so the text has a valid place to land however long that
  // callback is kept. It stays empty when no text arrives, and Begin then gets a null pointer.
  auto tips = std::make_shared<std::optional<std::string>>();
  engine::Task<> read = ReadTips(tips);
  co_await read;
  if (self) Begin(tips->has_value() ? &**tips : nullptr, language);
}

// Outside the coroutine: what the start does once the text table is read (or not).
engine::Task<> UIHotFix::ReadTips(std::shared_ptr<std::optional<std::string>> into) {
  return WebRequestMgr::GetText(
      AppDefine::LOCAL_INIT_DATA_PATH() + "/" + std::string(kTipsFile),
      Callback<std::string>::FromFunction([into](std::string text) { *into = std::move(text); }), Callback<>());
}

void UIHotFix::Begin(const std::string* tips, const std::string& language) {
  // Without a text CurrentLanguageConfig keeps the value it had. A table that ParseTips refuses
  // throws here, before any listener is added.
  if (tips) CurrentLanguageConfig = ParseTips(*tips, language);
  // The forms need the table before the first event reaches them, since UIHotFix::Text throws on a
  // null one.
  if (HotFixForm* form = hotFixForm.get()) form->tipsConfig = CurrentLanguageConfig;
  if (DialougeDownloadForm* dialog = dialougeDownloadForm.get()) dialog->tipsConfig = CurrentLanguageConfig;
  GameHotFix::SetHotFixUIShow.Add(Callback<int>::FromMember(this, &UIHotFix::OpenHotFixForm));
  GameHotFix::GetHotFixAssetAction.Add(
      Callback<std::string, Action, Action>::FromMember(this, &UIHotFix::OnDialougeDownloadAssets));
  GameHotFix::OnHotFixError.Add(Callback<std::string>::FromMember(this, &UIHotFix::OnHotFixError));
  // Comes after the registrations, so that events raised from within CheckHotFix already find
  // their listeners.
  if (GameHotFix* flow = GameHotFix::Instance()) flow->CheckHotFix();
  else engine::Log::Error("UIHotFix: no GameHotFix in the scene, the update cannot start");
}

void UIHotFix::OpenHotFixForm(int key) {
  HotFixForm* form = hotFixForm.get();
  if (form == nullptr) return;
  form->sceneObject().SetActive(true);
  form->SetState(key);
}

void UIHotFix::OnDialougeDownloadAssets(std::string value, Action runLoad, Action reInvok) {
  DialougeDownloadForm* dialog = dialougeDownloadForm.get();
  if (dialog == nullptr) return;
  dialog->sceneObject().SetActive(true);
  dialog->OnDialougeDownloadAssets(std::move(value), std::move(runLoad), std::move(reInvok));
}

void UIHotFix::OnHotFixError(std::string message) {
  DialougeDownloadForm* dialog = dialougeDownloadForm.get();
  if (dialog == nullptr) return;
  dialog->sceneObject().SetActive(true);
  // The flow is looked up when the action runs, not when the error arrives, so no pointer to it is
  // held while the dialog waits.
  dialog->OnHotFixError(std::move(message), Action::FromFunction([] {
                          if (GameHotFix* flow = GameHotFix::Instance()) flow->Retry();
                        }));
}

// Takes back the three registrations made in Begin, as the static lists outlive this object, then
// hands over to the base class, whose OnDestroy this one overrides.
void UIHotFix::OnDestroy() {
  GameHotFix::OnHotFixError.Remove(Callback<std::string>::FromMember(this, &UIHotFix::OnHotFixError));
  GameHotFix::SetHotFixUIShow.Remove(Callback<int>::FromMember(this, &UIHotFix::OpenHotFixForm));
  GameHotFix::GetHotFixAssetAction.Remove(
      Callback<std::string, Action, Action>::FromMember(this, &UIHotFix::OnDialougeDownloadAssets));
  Singleton<UIHotFix>::OnDestroy();
}

}  // namespace skiff
