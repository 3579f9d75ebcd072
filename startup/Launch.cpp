#include "startup/Launch.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/Time.h"
#include "startup/Placeholder.h"
#include "startup/ProcedureGame.h"
#include "startup/ProcedureHotFix.h"
#include "startup/ProcedureLaunch.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/ProcedureMgr.h"
#include "startup/definitions/SDKContentList.h"
#include "startup/definitions/SDKInfo.h"
#include "startup/definitions/StartFailure.h"
#include "ui/SpriteFont.h"

namespace skiff {

void Launch::Start() {
  // Start runs just before the component's first frame: the first-frame step is a
  // fire-and-forget chain whose first failure goes to the unhandled-exception log.
  FirstFrame().Forget();
}

engine::Task<void> Launch::FirstFrame() {
  try {
    AppDefine::SetGameConfig(gameConfig);
    // A second boot in the same process (a restart) finds the table filled already.
    if (ui::SpriteFont::textMap.empty()) ui::SpriteFont::InitTextMap();
    engine::Time::SetTargetFrameRate(300);
    AppDefine::SetIsNativeLaunch(nativeLaunch);
    firstFrameDone_ = true;
    if (nativeLaunch) {
      // No profiling SDK is linked into this client; a native launch goes straight on.
      co_await StartLaunchFrom("", "the boot scene (nativeLaunch)");
    }
  } catch (...) {
    StartFailure::ReportCurrentException("Launch");
    throw;
  }
}

engine::Task<void> Launch::StartLaunch(std::string sdkinfo) {
  return StartLaunchFrom(std::move(sdkinfo), "a StartLaunch call");
}

void Launch::StartLaunchMessage(std::string sdkinfo) {
  StartLaunchFrom(std::move(sdkinfo), "the shell's StartLaunch message").Forget();
}

engine::Task<void> Launch::StartLaunchFrom(std::string sdkinfo, std::string origin) {
  try {
    SDKInfo* info = SDKInfo::Instance();
    if (info == nullptr) throw std::runtime_error("StartLaunch: the scene has no SDKInfo component");
    try {
      info->SetInfo(sdkinfo);
    } catch (const SDKContentFormatError&) {
      StartFailure::ReportCurrentException("the information block from " + origin);
      throw;
    }
    ProcedureMgr::CreateProcedure<ProcedureLaunch>("Launch");
    ProcedureMgr::CreateProcedure<ProcedureHotFix>("HotFix");
    ProcedureMgr::CreateProcedure<ProcedureGame>("Game");
    engine::Log::Info("Launch: procedures Launch, HotFix and Game registered");
    co_await ProcedureMgr::JumpTo("HotFix", false, nullptr);
  } catch (...) {
    StartFailure::ReportCurrentException("StartLaunch");
    throw;
  }
}

}  // namespace skiff
