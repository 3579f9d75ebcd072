/*
 * Turns the flow's static events into changes of the labels and the bar. Entering a phase drops
 * the old progress listeners and status builder before the new phase sets its own. Progress passes
 * through atomics behind one flag: the listener stores the values and raises the flag, and the
 * next Update lowers it and redraws.
 */
#include "hotupdate/flow/HotFixForm.h"

#include <utility>

#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "hotupdate/flow/GameHotFix.h"
#include "util/RuntimeDebug.h"

namespace skiff {

void HotFixForm::Start() {
  SetText(m_Text_LoadingProgress, "");
  GameHotFix::SetVersionInfo.Add(Callback<std::string, std::string>::FromMember(this, &HotFixForm::OnGetVersion));
  GameHotFix::OnHotFixError.Add(Callback<std::string>::FromMember(this, &HotFixForm::OnHotFixError));
}

void HotFixForm::OnDestroy() {
  GameHotFix::SetVersionInfo.Remove(Callback<std::string, std::string>::FromMember(this, &HotFixForm::OnGetVersion));
  GameHotFix::OnHotFixError.Remove(Callback<std::string>::FromMember(this, &HotFixForm::OnHotFixError));
  // This registration comes from a phase, not from Start. The event lists are static and outlive
  // the form, so its callbacks are taken out here.
  GameHotFix::GetAssetsProgress.Remove(Callback<float, float, float>::FromMember(this, &HotFixForm::OnSyncProgress));
}

void HotFixForm::SetText(const engine::Ref<engine::Text>& label, std::string text) {
  if (engine::Text* t = label.get()) t->text = std::move(text);
}

void HotFixForm::OnGetVersion(std::string appv, std::string resv) {
  SetText(m_Text_VersionNum, StringExtensions::Format("App v{0}  Res v{1}", appv, resv));
}

void HotFixForm::OnHotFixError(std::string message) {
  // With no builder and the flag down, Update leaves the message standing; progress that still
  // arrives raises the flag but finds no builder.
  GetStringValue = nullptr;
  inStateChange = false;
  SetText(m_Text_LoadingTips, std::move(message));
}

void HotFixForm::ResetEvents() {
  // Empties the whole list, so entering a phase again does not register the form twice.
  GameHotFix::GetAssetsProgress.Clear();
  GetStringValue = nullptr;
}

void HotFixForm::ListenToProgress() {
  GameHotFix::GetAssetsProgress.Add(Callback<float, float, float>::FromMember(this, &HotFixForm::OnSyncProgress));
}

void HotFixForm::SetState(int key) {
  engine::Log::Info(StringExtensions::Format("The Open State {0}", key));
  switch (key) {
    case 0:
      ResetEvents();
      SetText(m_Text_LoadingTips, UIHotFix::Text(tipsConfig, "checkAssets"));
      SetText(m_Text_LoadingProgress, "");
      if (engine::Slider* bar = m_Sli_ResSlider.get()) bar->SetValue(bar->minValue);
      break;
    case 1:
      ResetEvents();
      formatKey = UIHotFix::Text(tipsConfig, "firstLoad");
      SetText(m_Text_LoadingProgress, "");
      GetStringValue = [this] { return GetCopyLocalAssetValue(); };
      ListenToProgress();
      break;
    case 3:
      ResetEvents();
      formatKey = UIHotFix::Text(tipsConfig, "loadHotFix");
      lastLoad = 0;
      GetStringValue = [this] { return GetDownloadAssetValue(); };
      ListenToProgress();
      break;
    case 4:
      ResetEvents();
      formatKey = UIHotFix::Text(tipsConfig, "decompression");
      lastLoad = 0;
      GetStringValue = [this] { return GetUnpackAssetValue(); };
      ListenToProgress();
      break;
    // An unlisted key leaves the previous phase's listener, builder and texts as they were.
    default:
      RuntimeDebug::LogError(StringExtensions::Format("State key no fond:{0},from 'HotFixForm'.", key));
      break;
  }
}

void HotFixForm::OnSyncProgress(float cur, float all, float fraction) {
  currentLoaded = cur;
  allSize = all;
  prog = fraction;
  // Stored last: an Update that sees the flag also sees values at least this new.
  inStateChange = true;
}

void HotFixForm::Update() {
  // The flag goes down before the values are read, so progress arriving during the redraw raises
  // it again for the next frame.
  if (!inStateChange.exchange(false)) return;
  // Progress left over from a phase without a status builder has nothing to show.
  if (!GetStringValue) return;
  SetText(m_Text_LoadingTips, GetStringValue());
  if (engine::Slider* bar = m_Sli_ResSlider.get()) bar->SetValue(prog);
}

std::string HotFixForm::GetCopyLocalAssetValue() {
  return StringExtensions::Format(formatKey, UIHotFix::PercentText(prog));
}

std::string HotFixForm::GetUnpackAssetValue() {
  return StringExtensions::Format(formatKey, UIHotFix::PercentText(prog));
}

std::string HotFixForm::GetDownloadAssetValue() {
  // One read serves both the speed and lastLoad, so an amount arriving meanwhile counts in the
  // next difference. From 1048576 to 1572864 in a 0.25 s frame gives 524288 / 0.25 = 2097152,
  // shown as 2.00Mb.
  const float loaded = currentLoaded;
  const double frame = engine::Time::deltaTime();
  // A frame without duration (the first, or the game paused) has no speed to show, nor has a
  // download that started again below the amount of the last frame.
  const double speed = frame > 0.0 && loaded >= lastLoad ? (static_cast<double>(loaded) - lastLoad) / frame : 0.0;
  lastLoad = loaded;
  curValue = UIHotFix::AmountText(speed);
  return StringExtensions::Format(formatKey, curValue, UIHotFix::PercentText(prog));
}

}  // namespace skiff
