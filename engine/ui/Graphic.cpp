/*
 * Decides whether a pointer hits a graphic and keeps its mesh until something it was built from
 * changes. Raycast tests the graphic's own rectangle first, then walks up to the root canvas with
 * the same inside test. UpdateMesh compares a fresh snapshot of the inputs with the one kept from
 * the last build; when it must build, it fills the mesh, runs the modifiers over it and stores a
 * new snapshot. The reference pixels per unit must be set before a snapshot is taken, because an
 * image's inputs depend on it.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

void Graphic::Awake() { RectTransform::Of(sceneObject()); }

RectTransform& Graphic::rectTransform() { return RectTransform::Of(sceneObject()); }

Canvas* Graphic::canvas() const { return sceneObject().GetComponentInParent<Canvas>(); }

namespace {
// What stands over the graphic and may refuse a hit its rectangle took: canvas groups that do
// not block, masks the point is outside of, raycast filters that say no.
template <class Inside>
bool AllowedAbove(Graphic& graphic, Vector2 screenPoint, const Camera* eye, const Inside& inside) {
  if (!CanvasGroup::BlocksRaycastsAt(graphic.sceneObject())) return false;
  // Starts at the graphic's own object, so a mask or filter beside the graphic counts as well.
  for (SceneObject* o = &graphic.sceneObject(); o != nullptr; o = o->parent()) {
    // A graphic that is not maskable skips both kinds of mask but still obeys the raycast filters
    // below.
    if (graphic.maskable) {
      auto* rectMask = o->GetComponent<RectMask>();
      if (rectMask != nullptr && rectMask->isActiveAndEnabled() && !inside(RectTransform::Of(*o))) return false;
      auto* mask = o->GetComponent<Mask>();
      if (mask != nullptr && mask->MaskEnabled() && !inside(RectTransform::Of(*o))) return false;
    }
    for (const auto& c : o->components())
      if (auto* filter = dynamic_cast<RaycastFilter*>(c.get()); filter != nullptr && c->isActiveAndEnabled())
        if (!filter->IsRaycastLocationValid(screenPoint, eye)) return false;
    // Checked last, so the root canvas's own masks and filters have had their say before the walk
    // stops.
    if (o->GetComponent<Canvas>() != nullptr && o->GetComponent<Canvas>()->isRootCanvas()) break;
  }
  return true;
}
}  // namespace

bool Graphic::Raycast(Vector2 screenPoint) {
  if (!raycastTarget || cull || !isActiveAndEnabled()) return false;
  Canvas* own = canvas();
  if (own == nullptr) return false;
  // The root decides the camera and render mode, also for a graphic in a nested canvas.
  Canvas* root = own->rootCanvas();
  const Camera* eye = root->eventCamera();
  auto onScreen = [&](RectTransform& r) { return r.screenRect().Contains(screenPoint); };
  if (eye == nullptr) return onScreen(rectTransform()) && AllowedAbove(*this, screenPoint, eye, onScreen);
  if (!DrawsGraphic(*eye, *this) || !eye->pixelRect().Contains(screenPoint)) return false;
  // A camera-space canvas covers the camera's view, laid out over the screen.
  if (root->effectiveRenderMode() == RenderMode::ScreenSpaceCamera)
    return onScreen(rectTransform()) && AllowedAbove(*this, screenPoint, eye, onScreen);
  // World space: the root's transform puts its pivot in the world, turns the canvas plane and
  // scales canvas units to world units; the camera's ray meets that plane at one canvas point.
  RectTransform& rootRect = RectTransform::Of(root->sceneObject());
  Vector3 world;
  // Without a point on the plane there is nothing to test, so it is a miss.
  if (!rootRect.ScreenPointToWorldPoint(screenPoint, eye, world)) return false;
  const Vector3 local = root->transform().InverseTransformPoint(world);
  const Rect area = rootRect.canvasRect();
  // The local point is measured from the pivot, while canvas rectangles are measured from the
  // area's origin, so the pivot's offset is added. With an area at (0, 0) of 800 by 600, pivot
  // (0.5, 0.5) and local (100, -50), the canvas point is (500, 250).
  const Vector2 canvasPoint = area.position() + Vector2::Scale(area.size(), rootRect.pivot) + Vector2{local.x, local.y};
  auto onCanvas = [&](RectTransform& r) { return r.canvasRect().Contains(canvasPoint); };
  return onCanvas(rectTransform()) && AllowedAbove(*this, screenPoint, eye, onCanvas);
}

// The material is compared by address, so a change inside the same material goes unnoticed here
// and needs one of the SetDirty calls.
Graphic::MeshInputs Graphic::Inputs(const Rect& localRect) const {
  MeshInputs inputs;
  inputs.rect = localRect;
  inputs.color = color;
  inputs.material = material.get();
  DescribeMesh(inputs);
  return inputs;
}

void Graphic::DescribeMesh(MeshInputs&) const {}

float ReferencePixelsPerUnitOf(const Graphic& graphic) {
  const Canvas* own = graphic.canvas();
  if (own == nullptr) return 100.0f;
  auto* scaler = const_cast<Canvas*>(own)->rootCanvas()->sceneObject().GetComponent<CanvasScaler>();
  return scaler != nullptr ? scaler->referencePixelsPerUnit : 100.0f;
}

bool Graphic::meshDirty() {
  // Refreshed before Inputs, since Image::DescribeMesh reads it; a stale value would hide a
  // changed scaler.
  referencePixelsPerUnit_ = ReferencePixelsPerUnitOf(*this);
  return verticesDirty_ || !(Inputs(rectTransform().rect()) == built_);
}

const Mesh& Graphic::UpdateMesh() { return UpdateMesh(rectTransform().rect(), ReferencePixelsPerUnitOf(*this)); }

const Mesh& Graphic::UpdateMesh(const Rect& localRect, float referencePixelsPerUnit) {
  referencePixelsPerUnit_ = referencePixelsPerUnit;
  MeshInputs inputs = Inputs(localRect);
  // The returned reference is to the graphic's own mesh, which a later rebuild rewrites in place.
  if (!verticesDirty_ && inputs == built_ && !ModifiersChanged()) return mesh_;
  MeshBuilder builder(mesh_);
  subMeshes_.clear();
  OnPopulateMesh(builder, localRect);
  for (MeshModifier* modifier : modifiers_) {
    modifier->ModifyMesh(mesh_);
    // Sub-meshes get each effect too, so a text's glyphs from a second atlas are changed like the
    // rest.
    for (Mesh& part : subMeshes_) modifier->ModifyMesh(part);
  }
  built_ = Inputs(localRect);  // after the build: a text's layout may have grown its atlas
  verticesDirty_ = false;
  ++meshBuilds_;
  return mesh_;
}

// The pointer is kept but not owned: a modifier must be removed before it is destroyed, as later
// updates call it. Null and repeated adds leave the mesh clean.
void Graphic::AddMeshModifier(MeshModifier* modifier) {
  if (modifier == nullptr || std::find(modifiers_.begin(), modifiers_.end(), modifier) != modifiers_.end()) return;
  modifiers_.push_back(modifier);
  verticesDirty_ = true;
}

void Graphic::RemoveMeshModifier(MeshModifier* modifier) {
  const auto it = std::find(modifiers_.begin(), modifiers_.end(), modifier);
  if (it == modifiers_.end()) return;
  modifiers_.erase(it);
  // The built mesh still carries the removed effect, so it has to be built again.
  verticesDirty_ = true;
}

bool Graphic::ModifiersChanged() const {
  for (const MeshModifier* modifier : modifiers_)
    if (modifier->MeshModifierChanged()) return true;
  return false;
}

void Graphic::OnPopulateMesh(MeshBuilder& builder, const Rect& rect) {
  builder.AddQuad(rect.position(), {rect.xMax(), rect.yMax()}, {0, 0}, {1, 1}, Color32::From(color));
}

}  // namespace skiff::engine
