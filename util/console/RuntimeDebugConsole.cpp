/*
 * Draws the log console anew on each GUI pass: button clicks change the shared log state at once,
 * and the joined text is then drawn from it.
 */
#include "util/console/RuntimeDebugConsole.h"

#include "engine/gui/Gui.h"

namespace skiff {

void RuntimeDebugConsole::OnGUI(engine::Gui& gui) {
  if (!IsEnable) return;
  gui.BeginHorizontal();
  gui.Space(static_cast<float>(gui.screenWidth() / 2 - 60));
  if (gui.LayoutButton(m_ShowLog ? "隐藏Log" : "显示Log", 120, 60)) m_ShowLog = !m_ShowLog;
  if (!m_ShowLog) {
    gui.EndHorizontal();
    return;
  }
  if (gui.LayoutButton("清空Log", 120, 60)) {
    logList.clear();
    // Cleared here too, since a locked view skips the rebuild below.
    logString.clear();
  }
  // Rebuilt before the lock button is tested, so locking freezes the text of this very pass.
  if (!m_IsLock) {
    logString.clear();
    for (const auto& line : logList) logString += line;
  }
  if (gui.LayoutButton(m_IsLock ? "√ 锁定Log " : "锁定Log", 120, 60)) m_IsLock = !m_IsLock;
  gui.EndHorizontal();

  if (logString.empty()) return;
  const engine::Rect view =
      gui.GetRect(static_cast<float>(gui.screenWidth() - 100), static_cast<float>(gui.screenHeight() - 80));
  const engine::Vector2 content = gui.CalcSize(logString);
  scrollPosition = gui.BeginScrollView(view, scrollPosition, engine::Rect{0, 0, content.x, content.y});
  gui.Label(engine::Rect{0, 0, content.x, content.y}, logString);
  gui.EndScrollView();
}

}  // namespace skiff
