// HotFixForm: the progress form of the hot update: a status line, a second text line, a
// progress bar and the version line. SetState switches it between the update's phases (0
// checking, 1 copying the shipped content, 3 downloading, 4 unpacking); in the phases with
// progress it listens to GameHotFix::GetAssetsProgress and builds the status line from the
// phase's text of the screen table and the last progress values, once per frame. The progress
// listener only stores, as it may run on the unpacking thread. When the update stops on an
// error the flow raises, the status line shows that error.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"
#include "hotupdate/flow/UIHotFix.h"

namespace skiff {

class HotFixForm : public engine::Component {
 public:
  engine::Ref<engine::Text> m_Text_LoadingTips;
  engine::Ref<engine::Text> m_Text_LoadingProgress;
  engine::Ref<engine::Text> m_Text_VersionNum;
  engine::Ref<engine::Slider> m_Sli_ResSlider;

  std::shared_ptr<const HotFixTexts> tipsConfig;
  std::string formatKey;
  std::atomic<bool> inStateChange{false};
  std::function<std::string()> GetStringValue;
  float lastLoad = 0;
  std::atomic<float> currentLoaded{0};
  std::atomic<float> allSize{0};
  std::atomic<float> prog{0};
  std::string curValue;

  void SetState(int key);
  void OnGetVersion(std::string appv, std::string resv);
  void OnSyncProgress(float cur, float all, float fraction);
  void OnHotFixError(std::string message);

  // Status builders of the phases.
  std::string GetCopyLocalAssetValue();
  std::string GetDownloadAssetValue();
  std::string GetUnpackAssetValue();

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void ResetEvents();
  void ListenToProgress();
  void SetText(const engine::Ref<engine::Text>& label, std::string text);
};

}  // namespace skiff
