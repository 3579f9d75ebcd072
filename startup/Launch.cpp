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
#include "startup/definitions/SDKInfo.h"

namespace skiff {

void Launch::Start() {
  // Start runs just before the component's first frame: the first-frame step is a
  // fire-and-forget chain whose first failure goes to the unhandled-exception log.
  FirstFrame().Forget();
}

engine::Task<void> Launch::FirstFrame() {
  AppDefine::SetGameConfig(gameConfig);
  startup::Placeholder("SpriteFont.InitTextMap");
  engine::Time::SetTargetFrameRate(300);
  AppDefine::SetIsNativeLaunch(nativeLaunch);
  firstFrameDone_ = true;
  if (nativeLaunch) {
    // No profiling SDK is linked into this client; a native launch goes straight on.
    co_await StartLaunch("");
  }
}

engine::Task<void> Launch::StartLaunch(std::string sdkinfo) {
  SDKInfo* info = SDKInfo::Instance();
  if (info == nullptr) throw std::runtime_error("StartLaunch: the scene has no SDKInfo component");
  info->SetInfo(sdkinfo);
  ProcedureMgr::CreateProcedure<ProcedureLaunch>("Launch");
  ProcedureMgr::CreateProcedure<ProcedureHotFix>("HotFix");
  ProcedureMgr::CreateProcedure<ProcedureGame>("Game");
  engine::Log::Info("Launch: procedures Launch, HotFix and Game registered");
  co_await ProcedureMgr::JumpTo("HotFix", false, nullptr);
}

}  // namespace skiff
