// Draw lists: what one camera, or one canvas, draws in a frame, bottom first. Headless there is
// no drawing, but the list is what a drawing back end walks (it reads the lists and nothing
// else), and it is where culling, sorting, clipping and masking are decided once for everyone.
//
// A camera's list holds the enabled world renderers on active objects whose layer is in the
// camera's culling mask, and the graphics of the root canvases the camera draws (world-space
// canvases, and camera-space canvases whose camera it is). Overlay canvases are drawn over all
// cameras and are in no camera's list: the back end draws each one's BuildCanvasDrawList after
// the cameras, bottom first (Canvas::RootCanvasesTopFirst reversed). Renderers and canvases sort
// by their SortingKey (sorting layer, sorting order, farther first, enable order).
//
// A canvas's list is its graphics in hierarchy order (depth first), except that a nested canvas
// with overrideSorting is sorted with its own sorting layer and order (and enable order) among
// the rest, as a block; masks and clips from above it stop there. Each item carries its mesh
// (Graphic.h: in the graphic's own coordinates, so canvas position = origin + vertex), its
// texture (nullptr: plain white), the clip rectangle in canvas units (the intersection of every
// RectMask above it), the mask depth it is drawn at and the canvas-group alpha its vertex
// colours are to be multiplied by. A graphic whose mesh has parts on other textures (a text
// with glyphs of several atlases) gives one item per part, right after its own, the same in all
// but mesh and texture. Left out: graphics disabled or on inactive objects, on a
// layer outside the mask (a nested canvas on such a layer takes its subtree with it), wholly
// outside their clip, or of alpha 0 after the groups; everything under a mask that is itself
// left out (nothing of it could show).
//
// Masks as a stencil: a MaskPush item draws its mask graphic where the stencil equals
// maskDepth - 1 and increments it there (colour only when colorWrite); Draw items draw where
// the stencil equals their maskDepth (0: no mask); the MaskPop item after the last item under
// the mask draws the same mesh where the stencil equals maskDepth and decrements it, colour off.
#pragma once

#include <vector>

#include "engine/Layer.h"
#include "engine/Math.h"
#include "engine/Sorting.h"

namespace skiff::engine {

class Camera;
class Canvas;
class Component;
class Graphic;
class Mask;
class Material;
class Renderer;
class Texture;
struct Mesh;

enum class DrawKind { Draw, MaskPush, MaskPop };

struct DrawItem {
  Component* component = nullptr;  // the renderer or the graphic
  Renderer* renderer = nullptr;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;  // the root canvas a graphic is drawn with
  SortingKey key;

  DrawKind kind = DrawKind::Draw;
  // A graphic's in its own coordinates, a renderer's in its object's local space; nullptr for a
  // renderer that builds none.
  const Mesh* mesh = nullptr;
  const Texture* texture = nullptr;
  const Material* material = nullptr;
  Vector2 origin;  // a graphic's pivot in canvas units
  float alpha = 1.0f;
  bool clipped = false;
  Rect clipRect;               // canvas units, when clipped
  const Mask* mask = nullptr;  // the innermost mask it is drawn under (push and pop: their own)
  int maskDepth = 0;
  bool colorWrite = true;
  Canvas* sortingCanvas = nullptr;  // the canvas whose sorting it takes (the root, or a nested override)
};

std::vector<DrawItem> BuildDrawList(const Camera& camera);

// Darkening toward the camera's viewport edges, drawn over its output; inactive: nothing.
struct CameraVignette {
  bool active = false;
  Color color{0, 0, 0, 1};
  float intensity = 0.0f;   // 0 to 1: how far the corners go toward the colour
  float smoothness = 0.2f;  // 0.01 to 1: the width of the fall-off, in corner distances
};

struct CameraPass {
  Camera* camera = nullptr;
  bool inStack = false;  // drawn as an overlay of the base before it
  std::vector<DrawItem> items;
  CameraVignette vignette;
};

// The enabled cameras as drawn this frame, bottom first (see above).
std::vector<CameraPass> BuildCameraPasses();
// The root canvas's graphics as drawn, for a camera's culling mask (or all layers).
// distanceFromCamera goes into the items' keys.
std::vector<DrawItem> BuildCanvasDrawList(Canvas& root, LayerMask cullingMask = LayerMask::Everything(),
                                          float distanceFromCamera = 0.0f);
// Rebuilds the stale meshes of every enabled graphic under the root canvas (on active objects),
// as building its list would, without the list.
void UpdateCanvasMeshes(Canvas& root);
// Whether the camera's list holds this graphic (what the camera's pointer hits may hit too).
bool DrawsGraphic(const Camera& camera, const Graphic& graphic);

}  // namespace skiff::engine
