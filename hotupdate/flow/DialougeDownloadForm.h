// DialougeDownloadForm: the question before a package is downloaded from the server, with a
// confirm and a cancel button. It shows the package's size: the length the flow announced for
// that package (the size the download is held to), or, when no flow announced one, the length
// the server announces, asked on a pool worker so the frame loop keeps running while the
// server answers; the text and the confirm action are set on the main thread when the answer
// is in. Confirm starts the download and switches the progress form to the download phase; on
// mobile data the first confirm only shows the warning and the second starts the download.
// Cancel hides the dialog, and the update does not go on.
//
// The same dialog shows the flow's errors: the text "hotFixErrorContent" with the message,
// confirm as the retry, and no cancel button. A server that cannot tell the size of the
// package is such an error too, the retry asking again, never a question about "0.00b".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Task.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "hotupdate/flow/UIHotFix.h"

namespace skiff {

class DialougeDownloadForm : public engine::Component {
 public:
  engine::Ref<engine::Text> m_text_Details;
  engine::Ref<engine::Button> m_btn_cancel;
  engine::Ref<engine::Button> m_btn_sure;
  std::shared_ptr<const HotFixTexts> tipsConfig;
  Action sureAction;
  Action cancleAction;
  std::string curValue;

  // value: the package address; runLoad starts its download; reInvok is not used.
  void OnDialougeDownloadAssets(std::string value, Action runLoad, Action reInvok);
  // Shows an error; confirm hides the dialog and calls retry.
  void OnHotFixError(std::string message, Action retry);
  // True while a question asked last is still waiting for the server's answer.
  bool waitingForSize() const { return waiting_; }

  void Start() override;

 private:
  engine::Task<> AskPackageSize(std::string value, Action runLoad, Action reInvok, unsigned question);
  void ShowQuestion(std::int64_t length, Action runLoad);
  void ShowCancel(bool shown);
  void Confirm(const Action& runLoad);
  void ShowMobileDataWarning(const Action& runLoad);
  void Hide();
  void SetDetails(std::string text);

  unsigned question_ = 0;  // a late answer to an older question is dropped
  bool waiting_ = false;
};

}  // namespace skiff
