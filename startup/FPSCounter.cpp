/*
 * Averages the frame rate over a measuring period and shows it. Update adds one rate sample per
 * frame, Measure turns the sum into text and a tint and clears it for the next period, and OnGUI
 * draws the last result.
 */
#include "startup/FPSCounter.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/ProfilerSample.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/GameConfig.h"
#include "util/TimeTask.h"

namespace skiff {
namespace {
constexpr const char* kTaskName = "FPS";
}

void FPSCounter::Start() {
  auto config = AppDefine::GameConfig();
  if (config && config->gameToken >= static_cast<int>(GameToken::Release)) {
    // Leaves before repeating_ is set, so OnDestroy won't stop a task that was never started.
    engine::Destroy(this);
    ProfilerSample::EnableProfilerSample = false;
    return;
  }
  repeating_ = true;
  TimeTask::InvokeRepeating(kTaskName, Action::FromMember(this, &FPSCounter::Measure), frequency, true, 0.0f);
}

void FPSCounter::Update() {
  // A frame without game time (time scale 0) tells nothing about the rate and would divide by 0.
  const double delta = engine::Time::deltaTime();
  if (delta <= 0) return;
  // Game time is scaled, so the scale is divided by it to get the real rate: at scale 0.5 a 0.02 s
  // frame has a delta of 0.01, and 0.5 / 0.01 is 50.
  accum += static_cast<float>(engine::Time::timeScale() / delta);
  frames += 1;
}

void FPSCounter::Measure() {
  const float fps = frames > 0 ? accum / static_cast<float>(frames) : 0.0f;
  // A negative precision would make the formatting throw, hence the clamp. With nbDecimal 1, 59.94
  // reads "59.9".
  sFPS = fmt::format("{:.{}f}", fps, std::clamp(nbDecimal, 0, 10));
  // Exactly 30 is green, and exactly 10 is already red.
  if (fps >= 30) color = engine::Color::green();
  else if (fps > 10) color = engine::Color{1, 1, 0, 1};
  else color = engine::Color::red();
  accum = 0;
  frames = 0;
}

void FPSCounter::OnGUI(engine::Gui& gui) {
  if (!style) {
    style = gui.labelStyle();
    style->textColor = engine::Color::white();
    style->alignment = engine::GuiAnchor::MiddleCenter;
    style->fontSize = 30;
  }
  gui.color = updateColor ? color : engine::Color::white();
  startRect = gui.Window(
      0, startRect,
      [this, &gui](int) {
        gui.Label(engine::Rect{0, 0, startRect.width, startRect.height}, sFPS + " FPS", *style);
        if (allowDrag)
          gui.DragWindow(
              engine::Rect{0, 0, static_cast<float>(gui.screenWidth()), static_cast<float>(gui.screenHeight())});
      },
      "");
}

void FPSCounter::OnDestroy() {
  if (repeating_) TimeTask::StopTask(kTaskName);
}

}  // namespace skiff
