/*
 * Counts its own updates and destroys the component at the second.
 */
#include "util/CheckFrame.h"

namespace skiff {

void CheckFrame::Update() {
  ++frameCnt;
  if (frameCnt == 2) engine::Destroy(this);
}

}  // namespace skiff
