#include "engine/ui/Camera.h"

#include <algorithm>

namespace skiff::engine {

bool Camera::AddToStack(Camera* overlay) {
  if (overlay == nullptr || overlay == this) return false;
  if (std::find(cameraStack.begin(), cameraStack.end(), Ref<Camera>(overlay)) != cameraStack.end()) return false;
  cameraStack.emplace_back(overlay);
  return true;
}

bool Camera::RemoveFromStack(Camera* overlay) {
  auto it = std::find(cameraStack.begin(), cameraStack.end(), Ref<Camera>(overlay));
  if (overlay == nullptr || it == cameraStack.end()) return false;
  cameraStack.erase(it);
  return true;
}

std::vector<Camera*> Camera::stack() const {
  std::vector<Camera*> live;
  for (const auto& camera : cameraStack)
    if (Camera* c = camera.get()) live.push_back(c);
  return live;
}

}  // namespace skiff::engine
