/*
 * Turns the scene into ordered draw items. BuildCameraPasses picks the cameras and their order,
 * and BuildDrawList merges one camera's renderers with the lists of the canvases it sees. Each
 * canvas list comes from a CanvasWalk, which recurses through the object tree carrying clip, mask,
 * alpha and sort key downward, and is then sorted by key. The sorts are stable because hierarchy
 * order and the pairing of mask pushes and pops must survive among equal keys. UpdateCanvasMeshes
 * reuses the walk without producing items. A separate registry at the end collects native views
 * from sources that register themselves.
 */
#include "engine/ui/DrawList.h"

#include <algorithm>
#include <typeinfo>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/NativeView.h"
#include "engine/ui/PostProcessing.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Renderer.h"

namespace skiff::engine {

namespace {
// Goes by the effective mode, so a camera-space canvas that has lost its camera counts as an
// overlay and is seen by no camera.
bool Sees(const Camera& camera, const Canvas& canvas) {
  switch (canvas.effectiveRenderMode()) {
    case RenderMode::ScreenSpaceOverlay:
      return false;
    case RenderMode::ScreenSpaceCamera:
      return canvas.worldCamera.get() == &camera;
    case RenderMode::WorldSpace:
      return true;
  }
  return false;
}

// Measured along the view axis, not as a straight line, so objects side by side on one plane
// parallel to the screen get equal depth.
float DepthFrom(const Matrix4x4& view, const Component& what) {
  return view.MultiplyPoint3x4(what.transform().position()).z;
}

// The graphic's object and every canvas from it up to the root are on layers in the mask, so a
// nested canvas on an excluded layer takes its whole subtree with it.
bool InMask(LayerMask mask, const Graphic& graphic, const Canvas& root) {
  const SceneObject* object = &graphic.sceneObject();
  if (!mask.Contains(object->layer())) return false;
  for (; object != nullptr; object = object->parent()) {
    if (object->GetComponent<Canvas>() != nullptr && !mask.Contains(object->layer())) return false;
    if (object == &root.sceneObject()) return true;
  }
  return false;
}

Rect Intersect(const Rect& a, const Rect& b) {
  const float xMin = std::max(a.x, b.x), yMin = std::max(a.y, b.y);
  const float xMax = std::min(a.xMax(), b.xMax()), yMax = std::min(a.yMax(), b.yMax());
  // The inner max keeps disjoint rectangles from turning inside out: spans 0 to 10 and 20 to 30
  // give 20 to 20, an empty width rather than a negative one.
  return Rect::MinMaxRect(xMin, yMin, std::max(xMin, xMax), std::max(yMin, yMax));
}

// The UI components of one object, found in one pass. The walk visits every object of every
// canvas each frame, so the common kinds are told by their exact type (a pointer comparison);
// anything else (derived kinds, other components) goes through the general casts.
struct UiParts {
  RectTransform* rect = nullptr;
  Canvas* canvas = nullptr;
  CanvasGroup* group = nullptr;
  RectMask* rectMask = nullptr;
  Mask* mask = nullptr;
  static constexpr int kMostGraphics = 4;
  Graphic* graphics[kMostGraphics]{};
  int graphicCount = 0;

  explicit UiParts(const SceneObject& object) {
    static const std::type_info* const rectType = &typeid(RectTransform);
    static const std::type_info* const imageType = &typeid(Image);
    for (const auto& component : object.components()) {
      Component* c = component.get();
      // Dereferencing makes typeid report the dynamic type. Should the address differ for the same
      // type, the casts below still find the component, so the comparison is a shortcut and not
      // the deciding test.
      const std::type_info* type = &typeid(*c);
      if (type == rectType) {
        rect = static_cast<RectTransform*>(c);
      } else if (type == imageType) {
        AddGraphic(static_cast<Graphic*>(c));
      } else if (auto* g = dynamic_cast<Graphic*>(c)) {
        AddGraphic(g);
      } else if (auto* r = dynamic_cast<RectTransform*>(c)) {
        rect = rect ? rect : r;
      } else if (auto* k = dynamic_cast<Canvas*>(c)) {
        canvas = canvas ? canvas : k;
      } else if (auto* p = dynamic_cast<CanvasGroup*>(c)) {
        group = group ? group : p;
      } else if (auto* m = dynamic_cast<RectMask*>(c)) {
        rectMask = rectMask ? rectMask : m;
      } else if (auto* s = dynamic_cast<Mask*>(c)) {
        mask = mask ? mask : s;
      }
    }
  }
  void AddGraphic(Graphic* g) {
    // The bound keeps the fixed array from overflowing; graphics past the limit are not collected.
    if (graphicCount < kMostGraphics) graphics[graphicCount++] = g;
  }
};

// One depth-first walk of a root canvas's tree: rectangles from the parents' (each object's
// computed once), clips, masks and group alpha carried down.
class CanvasWalk {
 public:
  // Without out, only the meshes are brought up to date.
  CanvasWalk(Canvas& root, LayerMask cullingMask, float distance, std::vector<DrawItem>* out)
      : root_(root), cullingMask_(cullingMask), distance_(distance), out_(out) {
    auto* scaler = root.sceneObject().GetComponent<CanvasScaler>();
    // The fallback equals the scaler's own default, so a canvas without a scaler builds its meshes
    // like one with an untouched scaler.
    referencePixelsPerUnit_ = scaler != nullptr ? scaler->referencePixelsPerUnit : 100.0f;
  }

  void Run() {
    State state;
    state.sortingCanvas = &root_;
    state.key = KeyOf(root_);
    Visit(root_.sceneObject(), RectTransform::Of(root_.sceneObject()).canvasRect(), state, true);
  }

 private:
  // Passed by value through Visit: a change made for one object reaches its descendants but never
  // its siblings, so nothing has to be undone on the way back.
  struct State {
    bool clipped = false;
    Rect clip;
    const Mask* mask = nullptr;
    int depth = 0;
    float alpha = 1.0f;
    Canvas* sortingCanvas = nullptr;
    SortingKey key;
  };

  SortingKey KeyOf(const Canvas& canvas) const {
    // Every key in one walk shares distance_, so nested canvases are told apart by layer, then
    // order, then enable sequence.
    return {SortingLayer::GetLayerValueFromID(canvas.sortingLayerID), canvas.sortingOrder, distance_,
            canvas.enableSequence()};
  }

  // Emits an object's own graphics before those of its children, which yields hierarchy order. An
  // early return drops the whole subtree, while a continue in the graphics loop drops one graphic.
  void Visit(SceneObject& object, const Rect& parentRect, State state, bool isRoot) {
    if (!object.activeInHierarchy()) return;
    const UiParts parts(object);
    Rect rect = parentRect;
    RectTransform* rectTransform = parts.rect;
    if (rectTransform != nullptr) rect = isRoot ? parentRect : rectTransform->CanvasRectIn(parentRect);
    if (!isRoot)
      if (Canvas* nested = parts.canvas) {
        if (!cullingMask_.Contains(object.layer())) return;
        if (nested->overrideSorting && nested->isActiveAndEnabled()) {
          state.sortingCanvas = nested;
          state.key = KeyOf(*nested);
          // The block may be sorted away from the push and pop around its parent, so it cannot
          // depend on their stencil or clip. Group alpha is left alone and still applies.
          state.clipped = false;
          state.mask = nullptr;
          state.depth = 0;
        }
      }
    // A group of 0.5 below another of 0.5 gives 0.25; with ignoreParentGroups it gives 0.5.
    if (CanvasGroup* group = parts.group; group != nullptr && group->isActiveAndEnabled())
      state.alpha = group->ignoreParentGroups ? group->alpha : state.alpha * group->alpha;
    if (RectMask* rectMask = parts.rectMask; rectMask != nullptr && rectMask->isActiveAndEnabled()) {
      state.clip = state.clipped ? Intersect(state.clip, rect) : rect;
      state.clipped = true;
    }
    const Mask* mask = parts.mask;
    if (mask != nullptr && !mask->MaskEnabled()) mask = nullptr;
    const Vector2 pivot = rectTransform != nullptr ? rectTransform->pivot : Vector2{0.5f, 0.5f};
    // The mesh is built around the pivot and origin puts it back on the canvas. A 100 by 40
    // rectangle at (10, 20) with pivot (0.5, 0.5) gives local (-50, -20, 100, 40) and origin (60,
    // 40).
    const Rect local{-pivot.x * rect.width, -pivot.y * rect.height, rect.width, rect.height};
    const Vector2 origin = rect.position() + Vector2::Scale(rect.size(), pivot);

    // Leaves before the culling, clip and alpha tests, so graphics that a list would omit for
    // those reasons get their meshes updated too.
    if (out_ == nullptr) {
      for (int i = 0; i < parts.graphicCount; ++i)
        if (parts.graphics[i]->isActiveAndEnabled()) parts.graphics[i]->UpdateMesh(local, referencePixelsPerUnit_);
      for (Transform* child : object.transform().children()) Visit(child->sceneObject(), rect, state, false);
      return;
    }
    std::vector<DrawItem>& out = *out_;
    // An index rather than a pointer, since the vector may reallocate while children add items.
    std::size_t pushAt = out.size();
    bool pushed = false;
    for (int i = 0; i < parts.graphicCount; ++i) {
      Graphic* graphic = parts.graphics[i];
      if (!graphic->isActiveAndEnabled()) continue;
      const bool masksHere = mask != nullptr && mask->graphic() == graphic;
      if (!cullingMask_.Contains(object.layer()) || graphic->cull) {
        if (masksHere) return;  // nothing under a mask that is not drawn could show
        continue;
      }
      DrawItem item;
      item.component = item.graphic = graphic;
      item.canvas = &root_;
      item.key = state.key;
      item.sortingCanvas = state.sortingCanvas;
      item.mesh = &graphic->UpdateMesh(local, referencePixelsPerUnit_);
      item.texture = graphic->mainTexture();
      item.material = graphic->material.get();
      item.origin = origin;
      item.alpha = state.alpha;
      if (graphic->maskable) {
        item.clipped = state.clipped;
        item.clipRect = state.clip;
        item.mask = state.mask;
        item.maskDepth = state.depth;
      }
      if (item.clipped && !item.clipRect.Overlaps(rect)) {
        if (masksHere) return;
        continue;
      }
      if (masksHere) {
        // Set after the maskable block because a push carries its own mask and depth, not the
        // inherited ones. An outermost mask has state.depth 0, so it pushes at 1 and draws where
        // the stencil is still 0.
        item.kind = DrawKind::MaskPush;
        item.mask = mask;
        item.maskDepth = state.depth + 1;
        item.colorWrite = mask->showMaskGraphic;
        pushAt = out.size();
        // Masks never reach this alpha test: a fully transparent mask graphic must still write its
        // stencil for the children.
        pushed = true;
      } else if (graphic->color.a * state.alpha <= 0.0f) {
        continue;
      }
      out.push_back(item);
      // Its parts on other textures draw right after it, placed and clipped the same; a mask's
      // stencil is its main mesh alone.
      if (masksHere) continue;
      for (std::size_t part = 0; part < graphic->subMeshCount(); ++part) {
        item.mesh = &graphic->subMesh(part);
        item.texture = graphic->subMeshTexture(part);
        out.push_back(item);
      }
    }
    if (mask != nullptr && !pushed) return;  // its graphic is not drawn: no stencil to draw into
    if (pushed) {
      // Changed only after the loop, so the new mask applies to the children and not to graphics
      // on the mask's own object.
      state.mask = mask;
      state.depth += 1;
    }
    for (Transform* child : object.transform().children()) Visit(child->sceneObject(), rect, state, false);
    if (pushed) {
      // Copying the push gives the pop the same mesh, origin, clip, depth and sort key, so it
      // undoes the same stencil area. It comes after the children, when masks nested among them
      // have added their own pops.
      DrawItem pop = out[pushAt];
      pop.kind = DrawKind::MaskPop;
      pop.colorWrite = false;
      out.push_back(pop);
    }
  }

  Canvas& root_;
  LayerMask cullingMask_;
  float distance_;
  std::vector<DrawItem>* out_;
  float referencePixelsPerUnit_ = 100.0f;
};
}  // namespace

// Answers from the canvas and the layers without building a list. Sees is shared with
// BuildDrawList, so both agree on which canvases belong to the camera.
bool DrawsGraphic(const Camera& camera, const Graphic& graphic) {
  if (!graphic.isActiveAndEnabled()) return false;
  const Canvas* own = graphic.canvas();
  if (own == nullptr) return false;
  const Canvas* root = const_cast<Canvas*>(own)->rootCanvas();
  return Sees(camera, *root) && InMask(camera.cullingMask, graphic, *root);
}

std::vector<DrawItem> BuildCanvasDrawList(Canvas& root, LayerMask cullingMask, float distanceFromCamera) {
  std::vector<DrawItem> items;
  // The root's layer is tested here because Visit checks the layer of nested canvases only.
  if (!root.isActiveAndEnabled() || !cullingMask.Contains(root.sceneObject().layer())) return items;
  CanvasWalk(root, cullingMask, distanceFromCamera, &items).Run();
  // Nested canvases that sort themselves move as blocks; the rest keeps hierarchy order.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
  return items;
}

void UpdateCanvasMeshes(Canvas& root) {
  if (root.isActiveAndEnabled()) CanvasWalk(root, LayerMask::Everything(), 0.0f, nullptr).Run();
}

std::vector<DrawItem> BuildDrawList(const Camera& camera) {
  struct Entry {
    DrawItem item;
    // Position in the canvas's finished list; it breaks ties between equal keys. Renderers carry
    // 0.
    size_t withinCanvas;
  };
  std::vector<Entry> entries;
  const Matrix4x4 view = camera.worldToCameraMatrix();
  for (Renderer* r : Renderer::enabledRenderers()) {
    if (!r->isActiveAndEnabled() || !camera.cullingMask.Contains(r->sceneObject().layer())) continue;
    const Mesh* mesh = r->UpdateMesh();
    // An empty mesh is skipped, but a null one is kept: it marks a renderer that builds no mesh.
    if (mesh != nullptr && mesh->empty()) continue;
    const SortingKey key{SortingLayer::GetLayerValueFromID(r->sortingLayerID), r->sortingOrder, DepthFrom(view, *r),
                         r->enableSequence()};
    DrawItem item;
    item.component = item.renderer = r;
    item.key = key;
    item.mesh = mesh;
    item.texture = r->mainTexture();
    entries.push_back({item, 0});
  }
  for (Canvas* canvas : Canvas::RootCanvasesTopFirst()) {
    if (!Sees(camera, *canvas)) continue;
    // A camera-space canvas sits at its plane distance whatever its transform says; a world-space
    // one is measured from its position.
    const float distance = canvas->effectiveRenderMode() == RenderMode::ScreenSpaceCamera ? canvas->planeDistance
                                                                                          : DepthFrom(view, *canvas);
    size_t index = 0;
    for (DrawItem& item : BuildCanvasDrawList(*canvas, camera.cullingMask, distance))
      entries.push_back({item, index++});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.item.key < b.item.key) return true;
    if (b.item.key < a.item.key) return false;
    return a.withinCanvas < b.withinCanvas;
  });
  std::vector<DrawItem> list;
  list.reserve(entries.size());
  for (const Entry& e : entries) list.push_back(e.item);
  return list;
}

namespace {

CameraRenderType RenderTypeOf(const Camera& camera) {
  const CameraData* data = camera.sceneObject().GetComponent<CameraData>();
  return data == nullptr ? CameraRenderType::Base : data->renderType;
}

CameraPass PassOf(Camera& camera, bool inStack) {
  CameraPass pass;
  pass.camera = &camera;
  pass.inStack = inStack;
  pass.items = BuildDrawList(camera);
  if (const CameraData* data = camera.sceneObject().GetComponent<CameraData>(); data && data->isActiveAndEnabled()) {
    // Intensity 0 counts as inactive, so a back end need not draw a vignette without effect.
    const Vignette& v = data->vignette();
    pass.vignette = {v.active && v.intensity > 0.0f, v.color, v.intensity, v.smoothness};
  }
  return pass;
}

}  // namespace

std::vector<CameraPass> BuildCameraPasses() {
  const std::vector<Camera*> cameras = Camera::allCameras();
  // Gathered from every base camera before any pass is made, since a camera may be stacked on a
  // base that comes later in depth order and must not have been drawn on its own by then.
  std::vector<const Camera*> stacked;
  for (Camera* base : cameras) {
    if (RenderTypeOf(*base) != CameraRenderType::Base) continue;
    for (Camera* overlay : base->stack()) stacked.push_back(overlay);
  }
  const auto isStacked = [&](const Camera* c) { return std::find(stacked.begin(), stacked.end(), c) != stacked.end(); };
  std::vector<CameraPass> passes;
  std::vector<const Camera*> drawn;
  const auto enabled = [&](const Camera* c) { return std::find(cameras.begin(), cameras.end(), c) != cameras.end(); };
  // With bases A and B at depths 0 and 1, both stacking C, the passes are A, C, B: the first base
  // to reach an overlay draws it, and drawn stops the second. A camera of another type that is in
  // no stack gets no pass.
  for (Camera* base : cameras) {
    if (RenderTypeOf(*base) != CameraRenderType::Base || isStacked(base)) continue;
    passes.push_back(PassOf(*base, false));
    drawn.push_back(base);
    for (Camera* overlay : base->stack()) {
      // The stack may list live but disabled cameras; cameras holds the enabled ones, so this
      // lookup filters the others out.
      if (!enabled(overlay) || std::find(drawn.begin(), drawn.end(), overlay) != drawn.end()) continue;
      passes.push_back(PassOf(*overlay, true));
      drawn.push_back(overlay);
    }
  }
  return passes;
}

}  // namespace skiff::engine

namespace skiff::engine {

namespace {
std::vector<NativeViewSource*>& NativeViewSources() {
  static std::vector<NativeViewSource*> sources;
  return sources;
}
}  // namespace

// The registry holds plain pointers, so a source has to be gone from it before its memory is.
NativeViewSource::~NativeViewSource() { UnregisterNativeView(); }

void NativeViewSource::RegisterNativeView() {
  auto& sources = NativeViewSources();
  // Registering twice keeps one entry and its original place, so a source is described once per
  // list.
  if (std::find(sources.begin(), sources.end(), this) == sources.end()) sources.push_back(this);
}

void NativeViewSource::UnregisterNativeView() { std::erase(NativeViewSources(), this); }

std::vector<NativeViewItem> BuildNativeViewList() {
  std::vector<NativeViewItem> items;
  for (const NativeViewSource* source : NativeViewSources()) {
    NativeViewItem item;
    // A source that returns false contributes nothing. Each gets a fresh item, so values left by
    // one cannot leak into the next, and the result follows registration order.
    if (source->DescribeNativeView(item)) items.push_back(std::move(item));
  }
  return items;
}

}  // namespace skiff::engine
