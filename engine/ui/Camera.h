// A camera component: orthographic size, depth (draw order among cameras: higher draws later,
// on top) and a camera stack, the overlay cameras rendered on top of this base camera in list
// order. The stack holds weak handles, so a destroyed overlay simply drops out of it.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace skiff::engine {

class Camera : public Component {
 public:
  bool orthographic = true;
  float orthographicSize = 5.0f;
  float depth = 0.0f;
  std::vector<Ref<Camera>> cameraStack;

  // Appends overlay unless it is already there or is this camera; false when nothing changed.
  bool AddToStack(Camera* overlay);
  // False when overlay was not in the stack.
  bool RemoveFromStack(Camera* overlay);
  // The live overlays, in order.
  std::vector<Camera*> stack() const;
};

}  // namespace skiff::engine
