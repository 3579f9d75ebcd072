// Removes itself on its second frame (the scene object it sits on stays). The boot step that
// hides the native loading page puts it on a persistent object.
#pragma once

#include "engine/Component.h"

namespace skiff {

class CheckFrame : public engine::Component {
 public:
  int frameCnt = 0;
  void Update() override;
};

}  // namespace skiff
