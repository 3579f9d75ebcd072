// Masks: what limits where the graphics below an object show.
//
// RectMask clips the maskable graphics on its object and below to its rectangle; nested ones
// intersect. Being a rectangle, it costs a drawing back end only a scissor, and the draw list
// leaves out what falls wholly outside it.
//
// Mask clips them to the shape its object's graphic draws (a stencil): the graphic is drawn
// first as the mask (shown in colour only with showMaskGraphic), what is below it is drawn
// where the mask drew, and the mask is taken away after the last of them. Masks nest by depth
// (DrawList.h says what the back end does with it). A mask without an enabled graphic on its
// object masks nothing. Pointers outside a mask's (or rectangular mask's) rectangle do not hit
// the maskable graphics under it.
#pragma once

#include "engine/Component.h"

namespace skiff::engine {

class Graphic;

class RectMask : public Component {
 public:
  void Awake() override;
};

class Mask : public Component {
 public:
  bool showMaskGraphic = true;

  // The graphic on the same object, nullptr without one.
  Graphic* graphic() const;
  // Whether it masks now: enabled on an active object with an enabled graphic.
  bool MaskEnabled() const;
  void Awake() override;
};

}  // namespace skiff::engine
