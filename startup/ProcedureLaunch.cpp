/*
 * Shows the launch object, reads the length of its animation clip and schedules the jump to the
 * next procedure. A missing Launch, object or Animation throws before anything is scheduled.
 */
#include "startup/ProcedureLaunch.h"

#include <stdexcept>

#include "engine/Animation.h"
#include "engine/Log.h"
#include "startup/Launch.h"
#include "startup/definitions/ProcedureMgr.h"
#include "util/TimeTask.h"

namespace skiff {

void ProcedureLaunch::OnInit() {
  engine::Log::Info("Procedure Launch entered");
  Launch* launch = Launch::Instance();
  if (launch == nullptr || !launch->uiLaunch) throw std::runtime_error("ProcedureLaunch: Launch.uiLaunch is not set");
  engine::SceneObject* animationObject = launch->uiLaunch.get();
  animationObject->SetActive(true);
  auto* animation = animationObject->GetComponent<engine::Animation>();
  if (animation == nullptr) throw std::runtime_error("ProcedureLaunch: Launch.uiLaunch has no Animation component");
  const float length = animation->clip().length;
  // The delay counts from this call: a 3.5 s clip gives a jump after 2.5 s.
  TimeTask::DelayInvoke(length - 1.0f,
                        Action::FromFunction([] { ProcedureMgr::JumpTo("HotFix", false, nullptr).Forget(); }), false);
  Inited = true;
}

}  // namespace skiff
