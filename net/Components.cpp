/*
 * Enters the bridge and analytics types in the component registry under fixed names, then has the
 * web view and remote image code register theirs.
 */
#include "net/Components.h"

#include "engine/Reflection.h"
#include "net/AnalyticsMgr.h"
#include "net/PlatformBridge.h"
#include "net/RemoteImages.h"
#include "net/WebViewPresenter.h"

namespace skiff {

void RegisterNetComponents() {
  // The method names are lookup keys: the desktop shell's answer names CallLuaFunc.
  engine::ComponentRegistry::Register<PlatformBridge>("PlatformBridge")
      .Method("CallLuaFunc", &PlatformBridge::CallLuaFunc)
      .Method("CallComponentFunc", &PlatformBridge::CallComponentFunc);
  engine::ComponentRegistry::Register<AnalyticsMgr>("AnalyticsMgr");
  engine::RegisterWebViewComponents();
  RegisterWebViewPresenter();
  RegisterRemoteImageComponents();
}

}  // namespace skiff
