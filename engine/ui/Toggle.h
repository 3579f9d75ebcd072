// Toggle and ToggleGroup: an on/off control, and a set of them of which at most one is on.
//
// A click (or code through isOn) flips the toggle; onValueChanged runs only when the state
// really changes, and not for the WithoutNotify setter. The checkmark graphic is enabled while
// the toggle is on. In a group, switching one on switches the others off (each raising its own
// change); switching the one that is on off is refused unless the group allows switching off,
// so a click on it then does nothing. A disabled group holds nothing. A group that does not allow it and has toggles
// but none on switches its first registered toggle on before its first frame (EnsureValidState). m_IsOn is the stored
// state as scene files hold it: code reads isOn() and writes SetIsOn().
#pragma once

#include <vector>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"

namespace skiff::engine {

class Graphic;
class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  bool m_IsOn = false;
  Ref<Graphic> graphic;
  // The group as stored; code changes it through SetGroup.
  Ref<ToggleGroup> m_Group;
  EventList<bool> onValueChanged;

  bool isOn() const { return m_IsOn; }
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }

  ToggleGroup* group() const { return m_Group.get(); }
  // Leaves the old group, joins the new one (nullptr: none). Joining while on switches the
  // group's other toggles off.
  void SetGroup(ToggleGroup* group);

  void OnPointerClick(PointerEventData& eventData) override;
  void OnEnable() override;
  void Start() override { ShowState(); }
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void ShowState();
};

class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  void RegisterToggle(Toggle& toggle);
  void UnregisterToggle(Toggle& toggle);
  // The others of the group go off (raising their change).
  void NotifyToggleOn(Toggle& toggle, bool sendCallback = true);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  // The toggle that is on (the first if several), or nullptr.
  Toggle* GetFirstActiveToggle() const;
  // Every toggle off, even when switching off is not allowed.
  void SetAllTogglesOff(bool sendCallback = true);
  void EnsureValidState();
  const std::vector<Ref<Toggle>>& toggles() const { return toggles_; }

  void Start() override;

 private:
  friend class Toggle;
  std::vector<Ref<Toggle>> toggles_;
  bool settingAllOff_ = false;
};

}  // namespace skiff::engine
