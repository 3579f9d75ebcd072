// The in-game console: the component a scene names "RuntimeDebug". From its OnGUI it draws a row
// of buttons centred at the top ("显示Log"/"隐藏Log", then "清空Log" and "锁定Log"/"√ 锁定Log ")
// and, while expanded, a scroll view with RuntimeDebug's lines joined. Lock freezes the text shown
// and the scroll position; the list keeps filling underneath.
//
// It is the facade's one drawing part, kept apart so that the facade (which every layer logs
// through, the content tool too) links no GUI.
#pragma once

#include <string>

#include "util/RuntimeDebug.h"

namespace skiff {

class RuntimeDebugConsole : public RuntimeDebug {
 public:
  // The text this component shows: the lines joined (kept while locked).
  std::string logString;

  void OnGUI(engine::Gui& gui) override;
};

}  // namespace skiff
