// The draw list: what one camera draws in a frame, bottom first. Headless there is no drawing,
// but the list is what a drawing back end would walk, and it is where culling and sorting are
// decided once for everyone.
//
// It holds the enabled world renderers on active objects whose layer is in the camera's culling
// mask, and the graphics of the root canvases the camera draws (world-space canvases, and
// camera-space canvases whose camera it is) whose own layer and whose canvases' layers, from
// theirs up to the root, are in the mask: a nested canvas on an excluded layer drops out with
// everything under it, nested canvases included. Overlay canvases are drawn
// over all cameras and are in no camera's list. Renderers and canvases sort by their
// SortingKey (sorting layer, sorting order, farther first, enable order); a canvas's graphics
// follow their canvas in hierarchy order.
#pragma once

#include <vector>

#include "engine/Sorting.h"

namespace skiff::engine {

class Camera;
class Canvas;
class Component;
class Graphic;
class Renderer;

struct DrawItem {
  Component* component = nullptr;  // the renderer or the graphic
  Renderer* renderer = nullptr;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;  // the root canvas a graphic is drawn with
  SortingKey key;
};

std::vector<DrawItem> BuildDrawList(const Camera& camera);
// Whether the camera's list holds this graphic (what the camera's pointer hits may hit too).
bool DrawsGraphic(const Camera& camera, const Graphic& graphic);

}  // namespace skiff::engine
