// Pointer input injected on the test clock: the drag threshold and the press, drag, drop and
// end sequence, enter and exit along the hierarchy, the wheel, several touches by finger id,
// toggle groups, event triggers and the event-dispatch helper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Toggle.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

using Log_ = std::vector<std::string>;

// Records every event it gets as "<object>.<event>", and the record of the last drop.
class Probe : public Component,
              public IPointerEnterHandler,
              public IPointerExitHandler,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public IInitializePotentialDragHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler,
              public IDropHandler,
              public IScrollHandler {
 public:
  // Set before the first event arrives, because Record() writes through it without a check.
  // ProbeAt() points it at the fixture's seen, so all probes of a test share one log and the order
  // across objects is kept.
  Log_* log = nullptr;
  // Copied inside OnDrop, so a test can still read the state of the event after the release and
  // the frame are over.
  PointerEventData lastDrop;
  PointerEventData lastScroll;
  void OnPointerEnter(PointerEventData&) override { Record("enter"); }
  void OnPointerExit(PointerEventData&) override { Record("exit"); }
  void OnPointerDown(PointerEventData&) override { Record("down"); }
  void OnPointerUp(PointerEventData&) override { Record("up"); }
  void OnPointerClick(PointerEventData&) override { Record("click"); }
  void OnInitializePotentialDrag(PointerEventData&) override { Record("potentialDrag"); }
  void OnBeginDrag(PointerEventData&) override { Record("beginDrag"); }
  void OnDrag(PointerEventData&) override { Record("drag"); }
  void OnEndDrag(PointerEventData&) override { Record("endDrag"); }
  void OnDrop(PointerEventData& d) override {
    Record("drop");
    lastDrop = d;
  }
  void OnScroll(PointerEventData& d) override {
    Record("scroll");
    lastScroll = d;
  }

 private:
  // Puts the object's name before the event, as in "Src.down", so entries of several probes stay
  // apart in the shared log.
  void Record(const char* what) { log->push_back(name() + "." + what); }
};

// Only enter and exit, for the hierarchy case.
class HoverProbe : public Component, public IPointerEnterHandler, public IPointerExitHandler, public IScrollHandler {
 public:
  Log_* log = nullptr;
  // Holds the delta of the latest OnScroll. A later wheel event that reaches this object would
  // overwrite it, which lets a test show that a second one did not arrive.
  Vector2 scrolled;
  void OnPointerEnter(PointerEventData&) override { log->push_back(name() + ".enter"); }
  void OnPointerExit(PointerEventData&) override { log->push_back(name() + ".exit"); }
  void OnScroll(PointerEventData& d) override {
    log->push_back(name() + ".scroll");
    scrolled = d.scrollDelta;
  }
};

// Logs the pointer id with each click, as in "B.click#1", so a test with several fingers can tell
// which one clicked.
class ClickCounter : public Component, public IPointerClickHandler {
 public:
  Log_* log = nullptr;
  void OnPointerClick(PointerEventData& d) override {
    log->push_back(name() + ".click#" + std::to_string(d.pointerId));
  }
};

class WidgetEventTest : public UiTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the scene objects made below are built on what it
    // prepares.
    UiTest::SetUp();
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    canvas = MakeCanvas("Canvas");
  }
  // Makes a graphic at r and adds P to the same object, so pointer hits on that rectangle reach
  // the probe. P needs a public log that takes a Log_*. The probe belongs to its scene object; the
  // returned pointer is just for looking at it.
  template <class P = Probe>
  P* ProbeAt(SceneObject* parent, const std::string& name, Rect r) {
    auto* p = MakeGraphic(parent, name, r)->sceneObject().AddComponent<P>();
    p->log = &seen;
    return p;
  }

  EventSystem* events = nullptr;
  Canvas* canvas = nullptr;
  // One log for all objects of a test. Tests clear it between phases, so each comparison covers
  // just the input since the last clear.
  Log_ seen;
};

// All four inputs come before a single Step(), yet the expected log shows each of them in order,
// so the positions may not be merged into the last one. No "Src.click" appears, because the press
// became a drag.
TEST_F(WidgetEventTest, ADragRunsFromPressThroughDropOnTheTargetToItsEnd) {
  ProbeAt(&canvas->sceneObject(), "Src", {0, 0, 100, 100});
  Probe* target = ProbeAt(&canvas->sceneObject(), "Dst", {200, 0, 100, 100});
  events->PointerDown({50, 50});
  events->PointerMove({55, 50});  // inside the threshold: no drag yet
  // One move of 200 pixels both leaves Src and starts the drag. The hover change is reported first
  // (Src.exit, Dst.enter), then beginDrag and the first drag, which go to Src although the pointer
  // is now over Dst.
  events->PointerMove({250, 50});
  events->PointerUp({250, 50});
  Step();
  // The end has a fixed order: up on the pressed object, drop on the object beneath the pointer,
  // then endDrag on the source. A drop handler can therefore act before the source ends its drag.
  EXPECT_EQ((Log_{"Src.enter", "Src.down", "Src.potentialDrag", "Src.exit", "Dst.enter", "Src.beginDrag", "Src.drag",
                  "Src.drag", "Src.up", "Dst.drop", "Src.endDrag"}),
            seen);
  // During the drop the event names both sides: pointerDrag is the source, the current raycast is
  // the target. The press position stays at {50, 50} while the position has moved on to {250, 50}.
  EXPECT_EQ("Src", target->lastDrop.pointerDrag->name());
  EXPECT_TRUE(target->lastDrop.dragging);
  EXPECT_EQ((Vector2{50, 50}), target->lastDrop.pressPosition);
  EXPECT_EQ((Vector2{250, 50}), target->lastDrop.position);
  EXPECT_EQ("Dst", target->lastDrop.pointerCurrentRaycast.sceneObject->name());
}

struct ThresholdCase {
  int threshold;
  // An offset from the press at {50, 50}, not a position.
  Vector2 move;
  // Decides three checks at once: a drag must begin and end and must not click, while no drag must
  // click and neither begin nor end.
  bool drags;
};
class DragThreshold : public WidgetEventTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(DragThreshold, ADragBeginsOnlyOnceThePointerHasMovedThatFar) {
  const ThresholdCase c = GetParam();
  // Set before the press, so the whole gesture is judged by the case's threshold.
  events->pixelDragThreshold = c.threshold;
  // The knob is large enough for every case: the farthest move ends at {70, 50}, well inside 200
  // by 200. A missing click is thus due to the drag and not to a release outside the object.
  ProbeAt(&canvas->sceneObject(), "Knob", {0, 0, 200, 200});
  events->PointerDown({50, 50});
  events->PointerMove(Vector2{50, 50} + c.move);
  Step();
  // Looks for one entry instead of comparing the whole log, since the enter, down and drag entries
  // don't matter to this rule.
  const bool began = std::find(seen.begin(), seen.end(), "Knob.beginDrag") != seen.end();
  EXPECT_EQ(c.drags, began);
  // Released where the move ended, so the release adds no distance that could begin a drag late.
  events->PointerUp(Vector2{50, 50} + c.move);
  Step();
  EXPECT_EQ(c.drags, std::find(seen.begin(), seen.end(), "Knob.endDrag") != seen.end());
  EXPECT_EQ(!c.drags, std::find(seen.begin(), seen.end(), "Knob.click") != seen.end());
}

// The distance is the straight line and reaching the threshold is enough: {6, 8} gives sqrt(36 +
// 64) = 10 and drags, {5, 8} gives sqrt(89), about 9.4, and does not, although its parts add up to
// 13. With a threshold of 0 a move of one pixel drags.
INSTANTIATE_TEST_SUITE_P(Distances, DragThreshold,
                         ::testing::Values(ThresholdCase{10, {9.9f, 0}, false}, ThresholdCase{10, {10, 0}, true},
                                           ThresholdCase{10, {6, 8}, true},  // 10 along the diagonal
                                           ThresholdCase{10, {5, 8}, false}, ThresholdCase{30, {20, 0}, false},
                                           ThresholdCase{0, {1, 0}, true}));

TEST_F(WidgetEventTest, EnterAndExitStopAtTheParentBothObjectsShare) {
  auto* panel = MakeRect(&canvas->sceneObject(), "P", {0, 0, 400, 200});
  // Hooked up by hand, as the panel is not made through ProbeAt().
  panel->sceneObject().AddComponent<HoverProbe>()->log = &seen;
  ProbeAt<HoverProbe>(&panel->sceneObject(), "A", {0, 0, 100, 100});
  ProbeAt<HoverProbe>(&panel->sceneObject(), "B", {200, 0, 100, 100});
  events->PointerMove({50, 50});
  Step();
  // Enter goes from the object under the pointer outwards: A first, then its parent P.
  EXPECT_EQ((Log_{"A.enter", "P.enter"}), seen);
  seen.clear();
  events->PointerMove({250, 50});
  Step();
  // P holds both A and B, so moving from one to the other neither leaves nor enters it. An extra
  // "P.exit" and "P.enter" pair here would make hover effects on a panel flicker.
  EXPECT_EQ((Log_{"A.exit", "B.enter"}), seen);
  seen.clear();
  events->PointerMove({250, 60});  // still over B: nothing
  // This point lies outside the 400 by 200 panel, so no parent is shared with a new target and the
  // exit runs all the way up, B before P.
  events->PointerMove({900, 900});
  Step();
  EXPECT_EQ((Log_{"B.exit", "P.exit"}), seen);
}

TEST_F(WidgetEventTest, TheWheelReachesTheFirstScrollHandlerUpwardsWithItsDelta) {
  auto* panel = MakeRect(&canvas->sceneObject(), "P", {0, 0, 400, 200});
  auto* hover = panel->sceneObject().AddComponent<HoverProbe>();
  hover->log = &seen;
  // Row takes the pointer hit but has no scroll handler, so the wheel event has to climb to P.
  MakeGraphic(&panel->sceneObject(), "Row", {0, 0, 100, 100});
  events->Scroll({50, 50}, {0, 3});
  events->Scroll({900, 900}, {0, 5});  // over nothing
  Step();
  // Scrolling also moves the pointer. The first call enters P before it scrolls, and the second,
  // at a point over nothing, yields the exit but no scroll entry.
  EXPECT_EQ((Log_{"P.enter", "P.scroll", "P.exit"}), seen);
  // Still the first delta: the 5 of the second call must not have reached the handler.
  EXPECT_EQ((Vector2{0, 3}), hover->scrolled);
}

TEST_F(WidgetEventTest, TouchesPressDragAndClickEachOnTheirOwn) {
  ProbeAt<ClickCounter>(&canvas->sceneObject(), "A", {0, 0, 100, 100});
  ProbeAt<ClickCounter>(&canvas->sceneObject(), "B", {200, 0, 100, 100});
  events->TouchDown(0, {50, 50});
  events->TouchDown(1, {250, 50});
  // Both fingers go down within one frame and must both be held afterwards, each with its own
  // hover state.
  Step();
  EXPECT_EQ((std::vector<int>{0, 1}), events->activeTouches());
  EXPECT_TRUE(events->IsPointerOverGameObjectWithId(0));
  EXPECT_TRUE(events->IsPointerOverGameObjectWithId(1));
  EXPECT_FALSE(events->IsPointerOverGameObjectWithId(PointerEventData::kMousePointerId)) << "the mouse never moved";

  events->TouchUp(1, {250, 50});  // finger 0 still holds A
  Step();
  EXPECT_EQ((Log_{"B.click#1"}), seen);
  EXPECT_EQ((std::vector<int>{0}), events->activeTouches());
  EXPECT_FALSE(events->IsPointerOverGameObjectWithId(1)) << "a lifted finger is over nothing";

  // {500, 500} lies outside both objects, so the release finds another target than the press and
  // gives no click.
  events->TouchMove(0, {500, 500});
  events->TouchUp(0, {500, 500});  // released away from A: no click
  events->TouchMove(3, {50, 50});  // a finger that never went down is ignored
  Step();
  EXPECT_EQ((Log_{"B.click#1"}), seen);
  EXPECT_TRUE(events->activeTouches().empty());
  // The stray move must not leave a record behind for finger 3; a lookup gives null instead of an
  // empty entry.
  EXPECT_EQ(nullptr, events->GetPointerEventData(3));
}

TEST_F(WidgetEventTest, ANegativeFingerIdIsRefusedWithAnError) {
  // With a valid id, this down and up at one point on A would be a click. The empty log below
  // therefore shows that the id was refused, not that the pointer missed.
  ProbeAt<ClickCounter>(&canvas->sceneObject(), "A", {0, 0, 100, 100});
  events->TouchDown(-1, {50, 50});
  events->TouchUp(-1, {50, 50});
  Step();
  EXPECT_TRUE(seen.empty());
  // This log is the captured engine log of the base fixture, not a probe's. The refusal has to be
  // reported there, so ignoring the id silently would fail.
  EXPECT_FALSE(log.LinesOf(LogLevel::Error).empty());
}

struct GroupCase {
  bool allowSwitchOff;
  std::vector<int> clicks;        // toggle indices clicked in turn
  std::vector<bool> finalStates;  // isOn of the three toggles at the end
  Log_ changes;                   // onValueChanged calls after the start
};
class ToggleGroups : public WidgetEventTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(ToggleGroups, KeepAtMostOneOnAndOneUnlessSwitchingOffIsAllowed) {
  const GroupCase c = GetParam();
  auto* groupObject = MakeRect(&canvas->sceneObject(), "Group", {0, 0, 600, 100});
  auto* group = groupObject->sceneObject().AddComponent<ToggleGroup>();
  // Set before the first Step(), because the group's start depends on it: it decides whether a
  // toggle is switched on without a click.
  group->allowSwitchOff = c.allowSwitchOff;
  std::vector<Toggle*> toggles;
  for (int i = 0; i < 3; ++i) {
    // The boxes lie at x = 0, 200 and 400, each 100 wide, so their centres 50, 250 and 450 are far
    // apart and a click reaches exactly one.
    Image* box = MakeGraphic(&groupObject->sceneObject(), "T" + std::to_string(i), {200.0f * i, 0, 100, 100});
    Image* check = MakeGraphic(&box->sceneObject(), "Check", {0, 0, 10, 10});
    // Keeps the mark out of pointer hits, so the box that carries the Toggle is the one hit.
    check->raycastTarget = false;
    auto* t = box->sceneObject().AddComponent<Toggle>();
    // The toggle enables this graphic while it is on and disables it while off, which the loop at
    // the end compares with isOn().
    t->graphic = check;
    t->SetGroup(group);
    // Added before the first Step(), so a change made by the group's start is logged too. The
    // index is captured by value because the callback runs long after this loop turn.
    t->onValueChanged.Add(Callback<bool>::FromFunction(
        [this, i](bool on) { seen.push_back("T" + std::to_string(i) + (on ? ":on" : ":off")); }));
    toggles.push_back(t);
  }
  Step();  // the group's start: without switching off one must be on
  if (!c.allowSwitchOff) EXPECT_EQ((Log_{"T0:on"}), seen);
  else EXPECT_TRUE(seen.empty());
  // Drops what the start logged, so the case's changes list just the effects of the clicks.
  seen.clear();
  // A frame after each click lets it take full effect before the next one, so {1, 1} is two
  // separate clicks on T1.
  for (int i : c.clicks) {
    events->Click(
        toggles[static_cast<std::size_t>(i)]->sceneObject().GetComponent<RectTransform>()->screenRect().center());
    Step();
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.finalStates[i], toggles[i]->isOn()) << "toggle " << i;
    EXPECT_EQ(c.finalStates[i], toggles[i]->graphic->enabled()) << "checkmark " << i;
  }
  EXPECT_EQ(c.changes, seen);
  // Zero is possible where switching off is allowed, as in the case {1, 1}; more than one is wrong
  // in either mode.
  EXPECT_LE(group->ActiveToggles().size(), 1u);
}

// The toggle that goes off reports before the one that goes on. Without switching off, T0 is on
// from the start, so clicking T1 gives "T0:off", "T1:on", and a second click on T1 logs nothing.
// With switching off allowed all start off, so the first click logs just "T1:on" and the second
// "T1:off".
INSTANTIATE_TEST_SUITE_P(
    Clicks, ToggleGroups,
    ::testing::Values(GroupCase{false, {1}, {false, true, false}, {"T0:off", "T1:on"}},
                      GroupCase{false, {1, 1}, {false, true, false}, {"T0:off", "T1:on"}},  // no switching off
                      GroupCase{false, {2, 0}, {true, false, false}, {"T0:off", "T2:on", "T2:off", "T0:on"}},
                      GroupCase{true, {1, 1}, {false, false, false}, {"T1:on", "T1:off"}},
                      GroupCase{true, {0, 2}, {false, false, true}, {"T0:on", "T0:off", "T2:on"}}));

TEST_F(WidgetEventTest, SetAllTogglesOffAndWithoutNotifyLeaveTheListenersOut) {
  auto* group = canvas->sceneObject().AddComponent<ToggleGroup>();
  // Bare objects without a graphic are enough, because this test changes the state by calls and
  // not by pointer.
  auto* a = SceneObject::Create("A", &canvas->sceneObject())->AddComponent<Toggle>();
  auto* b = SceneObject::Create("B", &canvas->sceneObject())->AddComponent<Toggle>();
  a->SetGroup(group);
  b->SetGroup(group);
  int changes = 0;
  b->onValueChanged.Add(Callback<bool>::FromFunction([&](bool) { ++changes; }));
  // The silent setter skips the listeners but not the state: the group must still find b as its
  // active toggle.
  b->SetIsOnWithoutNotify(true);
  EXPECT_TRUE(b->isOn());
  EXPECT_EQ(0, changes);
  EXPECT_EQ(b, group->GetFirstActiveToggle());
  // The argument false keeps the callbacks quiet. The call switches off the last active toggle
  // too, even though allowSwitchOff was not set here.
  group->SetAllTogglesOff(false);
  EXPECT_FALSE(group->AnyTogglesOn());
  EXPECT_EQ(0, changes);
}

TEST_F(WidgetEventTest, ADisabledGroupNeitherHoldsNorSwitchesItsToggles) {
  auto* group = canvas->sceneObject().AddComponent<ToggleGroup>();
  auto* a = SceneObject::Create("A", &canvas->sceneObject())->AddComponent<Toggle>();
  auto* b = SceneObject::Create("B", &canvas->sceneObject())->AddComponent<Toggle>();
  a->SetGroup(group);
  b->SetGroup(group);
  a->SetIsOn(true);
  b->SetIsOn(false);
  EXPECT_TRUE(a->isOn()) << "the working group keeps one on";
  // Works at once, without a frame between this call and the next change.
  group->SetEnabled(false);
  // From here a and b are both on, which an enabled group does not permit.
  b->SetIsOn(true);
  EXPECT_TRUE(a->isOn()) << "nor does it switch the others off";
  a->SetIsOn(false);
  EXPECT_FALSE(a->isOn());
}

TEST_F(WidgetEventTest, EventTriggerEntriesRunTheirCallbacksForTheirEventOnly) {
  Image* image = MakeGraphic(&canvas->sceneObject(), "Trigger", {0, 0, 100, 100});
  auto* trigger = image->sceneObject().AddComponent<EventTrigger>();
  // Builds a callback that logs its label and the pointer's x, as in "click1@40". The label is
  // captured by value, since the callback outlives this call. The cast drops the fraction, which
  // keeps the text free of decimals.
  auto note = [this](std::string what) {
    return Callback<PointerEventData&>::FromFunction([this, what](PointerEventData& d) {
      seen.push_back(what + "@" + std::to_string(static_cast<int>(d.position.x)));
    });
  };
  // The reference is used for both callbacks before the next AddEntry(), so the test doesn't rely
  // on an entry staying in place while others are added.
  EventTrigger::Entry& click = trigger->AddEntry(EventTriggerType::PointerClick);
  click.callback.Add(note("click1"));
  click.callback.Add(note("click2"));
  trigger->AddEntry(EventTriggerType::BeginDrag).callback.Add(note("begin"));
  // A second entry for the same event type adds to the first and doesn't replace it: entries run
  // in the order they were added, and so do the callbacks inside one entry.
  trigger->AddEntry(EventTriggerType::PointerClick).callback.Add(note("click3"));

  events->Click({40, 40});
  Step();
  EXPECT_EQ((Log_{"click1@40", "click2@40", "click3@40"}), seen);
  seen.clear();
  events->PointerDown({10, 10});
  // 50 pixels, far enough to drag, and still inside the 100 wide image, so the missing click comes
  // from the drag and not from leaving the object. The expected "begin@60" shows that the event
  // carries the current position, not that of the press.
  events->PointerMove({60, 10});
  events->PointerUp({60, 10});
  Step();
  EXPECT_EQ((Log_{"begin@60"}), seen) << "a drag is no click";
}

TEST_F(WidgetEventTest, ExecuteEventsCallsTheHandlersOfOneObjectOrTheFirstUpwards) {
  auto* parent = MakeRect(&canvas->sceneObject(), "Parent", {0, 0, 100, 100});
  auto* trigger = parent->sceneObject().AddComponent<EventTrigger>();
  trigger->AddEntry(EventTriggerType::Drop)
      .callback.Add(
          Callback<PointerEventData&>::FromFunction([this](PointerEventData&) { seen.push_back("Parent.drop"); }));
  // The child has no handler of its own, so each call below shows whether it stays at the child or
  // climbs to the parent.
  SceneObject* child = SceneObject::Create("Child", &parent->sceneObject());
  PointerEventData data;
  // Execute() looks at the given object alone and returns false, while ExecuteHierarchy() climbs
  // and returns the object that handled the event.
  EXPECT_FALSE(ExecuteEvents::Execute(child, data, EventTriggerType::Drop));
  EXPECT_EQ(&parent->sceneObject(), ExecuteEvents::ExecuteHierarchy(child, data, EventTriggerType::Drop));
  EXPECT_TRUE(ExecuteEvents::Execute(&parent->sceneObject(), data, EventTriggerType::Drop));
  // The trigger has an entry for Drop alone, yet it is found as the handler for Scroll: an
  // EventTrigger counts as a handler of an event even without an entry for it.
  EXPECT_EQ(&parent->sceneObject(), ExecuteEvents::GetEventHandler(child, EventTriggerType::Scroll));
  EXPECT_FALSE(ExecuteEvents::CanHandleEvent(child, EventTriggerType::PointerClick));
  // A value outside the known event types is answered with false and runs no callback.
  EXPECT_FALSE(ExecuteEvents::Execute(&parent->sceneObject(), data, static_cast<EventTriggerType>(99)));
  // A disabled trigger is passed over, so the climb ends without a handler and returns null.
  trigger->SetEnabled(false);
  EXPECT_EQ(nullptr, ExecuteEvents::ExecuteHierarchy(child, data, EventTriggerType::Drop));
  // Two calls ran the callback: the climb from the child and the direct call on the parent. The
  // other calls must have left no trace.
  EXPECT_EQ((Log_{"Parent.drop", "Parent.drop"}), seen);
}

}  // namespace
}  // namespace skiff::test
