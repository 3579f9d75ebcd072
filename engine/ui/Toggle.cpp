/*
 * Holds the on/off state of toggles and the rule that binds the members of a group. Toggle::Set
 * reports a toggle going on to its group, and the group calls Set(false) on the others. While it
 * does so settingAllOff_ is raised, since Set would otherwise refuse to switch them off.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/ui/Graphic.h"

namespace skiff::engine {

void Toggle::SetGroup(ToggleGroup* group) {
  if (m_Group.get() == group) return;
  if (ToggleGroup* old = m_Group.get()) old->UnregisterToggle(*this);
  m_Group = group;
  if (group == nullptr) return;
  group->RegisterToggle(*this);
  // An inactive toggle joins without disturbing the others; OnEnable settles the matter later.
  if (m_IsOn && isActiveAndEnabled()) group->NotifyToggleOn(*this);
}

void Toggle::Set(bool on, bool notify) {
  if (m_IsOn == on) return;
  // Only a working group holds its toggles (a disabled one is as none).
  ToggleGroup* g = m_Group.get();
  if (g != nullptr && !g->isActiveAndEnabled()) g = nullptr;
  if (!on && g != nullptr && !g->allowSwitchOff && !g->settingAllOff_ && isActiveAndEnabled()) return;
  // Stored before the group is told, so handlers of the toggles going off already find this one
  // on. With A on and B clicked, A's handler hears false first, then B's hears true.
  m_IsOn = on;
  if (on && g != nullptr && isActiveAndEnabled()) g->NotifyToggleOn(*this, notify);
  ShowState();
  if (notify) onValueChanged.Invoke(on);
}

void Toggle::ShowState() {
  if (Graphic* check = graphic.get()) check->SetEnabled(m_IsOn);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
  if (!IsInteractable()) return;
  SetIsOn(!m_IsOn);
  eventData.used = true;
}

void Toggle::OnEnable() {
  if (ToggleGroup* g = m_Group.get()) {
    // A group loaded into m_Group never passed through SetGroup, so the toggle joins here;
    // RegisterToggle ignores one that is already a member.
    g->RegisterToggle(*this);
    if (m_IsOn) g->NotifyToggleOn(*this);
  }
  ShowState();
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = m_Group.get()) g->UnregisterToggle(*this);
}

void ToggleGroup::RegisterToggle(Toggle& toggle) {
  // References to destroyed toggles are dropped on the way, so the list does not fill up with
  // them.
  std::erase_if(toggles_, [](const Ref<Toggle>& t) { return !t; });
  if (std::none_of(toggles_.begin(), toggles_.end(), [&](const Ref<Toggle>& t) { return t.get() == &toggle; }))
    toggles_.emplace_back(&toggle);
}

void ToggleGroup::UnregisterToggle(Toggle& toggle) {
  std::erase_if(toggles_, [&](const Ref<Toggle>& t) { return !t || t.get() == &toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool sendCallback) {
  const auto members = toggles_;  // a change handler may regroup toggles
  settingAllOff_ = true;
  for (const Ref<Toggle>& t : members)
    if (t && t.get() != &toggle) t->Set(false, sendCallback);
  settingAllOff_ = false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> on;
  for (const Ref<Toggle>& t : toggles_)
    if (t && t->isOn() && t->isActiveAndEnabled()) on.push_back(t.get());
  return on;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

Toggle* ToggleGroup::GetFirstActiveToggle() const {
  auto on = ActiveToggles();
  return on.empty() ? nullptr : on.front();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  // Iterates over a copy because a change handler may register or unregister toggles.
  const auto members = toggles_;
  settingAllOff_ = true;
  for (const Ref<Toggle>& t : members)
    if (t) t->Set(false, sendCallback);
  settingAllOff_ = false;
}

void ToggleGroup::EnsureValidState() {
  if (allowSwitchOff || AnyTogglesOn()) {
    // Several on (set up so in a file): the first stays.
    auto on = ActiveToggles();
    // The first in registration order stays on, even in a group that allows switching off.
    if (on.size() > 1) NotifyToggleOn(*on.front());
    return;
  }
  for (const Ref<Toggle>& t : toggles_)
    if (t && t->isActiveAndEnabled()) {
      // Raises onValueChanged, whose handler may alter toggles_; returning at once keeps the loop
      // from going on over a changed list.
      t->SetIsOn(true);
      return;
    }
}

void ToggleGroup::Start() { EnsureValidState(); }

}  // namespace skiff::engine
