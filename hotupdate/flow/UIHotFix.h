// UIHotFix: the root of the hot-update screens. On its first frame it reads the screen texts of
// the player's language from "ProcedureHotFixData/tips.json" in the packaged data folder (the
// language is the stored preference "LANGUAGE", "cn" when unset), hands them to the progress
// form and the download dialog, follows GameHotFix's screen and download-question events, and
// starts the update. The text table and the amount and percent texts the two forms show are
// here too, so both forms word things the same way.
//
// A text table that cannot be read leaves CurrentLanguageConfig empty (null), and every later
// lookup fails with HotFixTextError naming the key; a table without the language, or that is
// not JSON of strings, fails the start with that error and the update is not started.
//
// When the flow stops on an error (GameHotFix::OnHotFixError), the dialog shows it with a retry
// that starts the flow again. Texts added after the first tables ("hotFixErrorContent") have
// built-in Chinese and English forms that a table without them gets ("cn" the Chinese one,
// any other language the English one).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Singleton.h"
#include "engine/Callback.h"
#include "engine/Ref.h"
#include "engine/Task.h"

namespace skiff {

class HotFixForm;
class DialougeDownloadForm;

using HotFixTexts = std::map<std::string, std::string, std::less<>>;

struct HotFixTextError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class UIHotFix : public Singleton<UIHotFix> {
 public:
  static constexpr std::string_view kTipsFile = "ProcedureHotFixData/tips.json";
  static constexpr std::string_view kLanguagePreference = "LANGUAGE";
  static constexpr std::string_view kDefaultLanguage = "cn";
  // {0} = the flow's error message.
  static constexpr std::string_view kErrorTextKey = "hotFixErrorContent";

  engine::Ref<HotFixForm> hotFixForm;
  engine::Ref<DialougeDownloadForm> dialougeDownloadForm;
  std::shared_ptr<const HotFixTexts> CurrentLanguageConfig;

  void OpenHotFixForm(int key);
  void OnDialougeDownloadAssets(std::string value, Action runLoad, Action reInvok);
  // Opens the dialog with the flow's error and a retry of the flow.
  void OnHotFixError(std::string message);

  // The texts of language in a tips table, completed with the built-in ones it lacks. Throws
  // HotFixTextError.
  static std::shared_ptr<const HotFixTexts> ParseTips(std::string_view json, std::string_view language);
  // The text under key. Throws HotFixTextError when the table is null or has no such key.
  static const std::string& Text(const std::shared_ptr<const HotFixTexts>& table, std::string_view key);
  // Amount rule of sizes and speeds: above 1048576 in "Mb", above 1024 in "Kb", else in "b",
  // two decimals directly followed by the unit.
  static std::string AmountText(double amount);
  // fraction x 100 with two decimals.
  static std::string PercentText(double fraction);

  void Start() override;

 protected:
  void OnDestroy() override;

 private:
  engine::Task<> StartAsync();
  static engine::Task<> ReadTips(std::shared_ptr<std::optional<std::string>> into);
  void Begin(const std::string* tips, const std::string& language);
};

}  // namespace skiff
