/*
 * Asks the player to confirm a package download and shows the flow's errors in the same dialog.
 * What the confirm button does is held in sureAction, which each state replaces: empty while the
 * size is unknown, then Confirm, then the second confirmation on mobile data, or the retry after
 * an error. question_ numbers the questions, so that an answer from the pool worker counts only if
 * nothing newer was shown meanwhile. The button callbacks and the coroutine test a reference to
 * the component before using it, as it may be gone by then.
 */
#include "hotupdate/flow/DialougeDownloadForm.h"

#include <utility>

#include "core/StringExtensions.h"
#include "engine/SceneObject.h"
#include "engine/WhileAlive.h"
#include "engine/ui/Reachability.h"
#include "hotupdate/flow/GameHotFix.h"
#include "hotupdate/transfer/DownLoadUtil.h"
#include "util/RuntimeDebug.h"

namespace skiff {

// The listeners look up sureAction and cancleAction at the moment of the click, so they are added
// once and the actions can change afterwards.
void DialougeDownloadForm::Start() {
  engine::Ref<DialougeDownloadForm> self(this);
  if (engine::Button* sure = m_btn_sure.get())
    sure->onClick.Add(Callback<>::FromFunction([self] {
      if (self && self->sureAction) self->sureAction();
    }));
  if (engine::Button* cancel = m_btn_cancel.get())
    cancel->onClick.Add(Callback<>::FromFunction([self] {
      if (self && self->cancleAction) self->cancleAction();
    }));
  cancleAction = WhileAlive(this, &DialougeDownloadForm::Hide);
}

void DialougeDownloadForm::Hide() { sceneObject().SetActive(false); }

void DialougeDownloadForm::SetDetails(std::string text) {
  if (engine::Text* details = m_text_Details.get()) details->text = std::move(text);
}

void DialougeDownloadForm::ShowCancel(bool shown) {
  if (engine::Button* cancel = m_btn_cancel.get()) cancel->sceneObject().SetActive(shown);
}

void DialougeDownloadForm::OnHotFixError(std::string message, Action retry) {
  ++question_;  // a size still on its way belongs to a question no longer shown
  waiting_ = false;
  ShowCancel(false);
  SetDetails(StringExtensions::Format(UIHotFix::Text(tipsConfig, UIHotFix::kErrorTextKey), message));
  engine::Ref<DialougeDownloadForm> self(this);
  // Hiding comes before the retry: a retry that shows this dialog again straight away would
  // otherwise have its new question hidden.
  sureAction = Callback<>::FromFunction([self, retry] {
    if (self) self->Hide();
    if (retry) retry();
  });
}

void DialougeDownloadForm::OnDialougeDownloadAssets(std::string value, Action runLoad, Action reInvok) {
  // Until the size is known there is no question to confirm.
  sureAction = Action();
  ++question_;
  const GameHotFix* flow = GameHotFix::Instance();
  // The flow's size counts only if it was found for this same address; otherwise the server is
  // asked.
  if (flow != nullptr && flow->HotFixPackageSize > 0 && flow->PackageUrl() == value) {
    ShowQuestion(flow->HotFixPackageSize, std::move(runLoad));
    return;
  }
  waiting_ = true;
  AskPackageSize(std::move(value), std::move(runLoad), std::move(reInvok), question_).Forget();
}

// The coroutine only waits; what follows the answer lives in ShowQuestion.
engine::Task<> DialougeDownloadForm::AskPackageSize(std::string value, Action runLoad, Action reInvok,
                                                    unsigned question) {
  engine::Ref<DialougeDownloadForm> self(this);
  auto answer = engine::RunOnPool([value] { return DownLoadUtil::ProbeContentLength(value); });
  const DownLoadUtil::ContentLengthAnswer size = co_await std::move(answer);
  // self is tested first, since question_ is a member. If question 1 is still waiting when another
  // call makes question_ 2, the answer to 1 ends here.
  if (!self || question != question_) co_return;
  if (!size.error.empty()) {
    // The error's confirm button runs reInvok, so the caller decides how the question is asked
    // again.
    OnHotFixError("The update package cannot be fetched: " + size.error, std::move(reInvok));
    co_return;
  }
  ShowQuestion(size.length, std::move(runLoad));
}

void DialougeDownloadForm::ShowQuestion(std::int64_t length, Action runLoad) {
  waiting_ = false;
  ShowCancel(true);
  curValue = UIHotFix::AmountText(static_cast<double>(length));
  SetDetails(StringExtensions::Format(UIHotFix::Text(tipsConfig, "hotFixWarnContent"), curValue));
  engine::Ref<DialougeDownloadForm> self(this);
  sureAction = Callback<>::FromFunction([self, runLoad] {
    if (self) self->Confirm(runLoad);
  });
}

void DialougeDownloadForm::Confirm(const Action& runLoad) {
  if (engine::Reachability::internetReachability() == engine::NetworkReachability::ReachableViaCarrierDataNetwork) {
    ShowMobileDataWarning(runLoad);
    return;
  }
  if (runLoad) runLoad();
  GameHotFix::SetHotFixUIShow.Invoke(3);
  Hide();
}

void DialougeDownloadForm::ShowMobileDataWarning(const Action& runLoad) {
  const std::string& warning = UIHotFix::Text(tipsConfig, "wifiWarnContent");
  RuntimeDebug::Log(warning, true);
  SetDetails(warning);
  engine::Ref<DialougeDownloadForm> self(this);
  sureAction = Callback<>::FromFunction([self, runLoad] {
    GameHotFix::SetHotFixUIShow.Invoke(3);
    if (runLoad) runLoad();
    if (self) self->Hide();
  });
}

}  // namespace skiff
