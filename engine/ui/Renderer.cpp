/*
 * Keeps the list of enabled renderers in enabling order; it holds plain pointers, so the
 * destructor must take the object out too.
 */
#include "engine/ui/Renderer.h"

#include <algorithm>

#include "engine/SceneObject.h"

namespace skiff::engine {

namespace {
std::vector<Renderer*>& EnabledRenderers() {
  static std::vector<Renderer*> renderers;
  return renderers;
}
}  // namespace

Renderer::~Renderer() { std::erase(EnabledRenderers(), this); }

void Renderer::SetSortingLayerName(std::string_view name) {
  SortingLayer::AssignByName(sortingLayerID, name, "renderer on \"" + sceneObject().name() + "\"");
}

void Renderer::OnEnable() {
  // Erasing first prevents a double entry and moves the renderer to the end, in step with its new
  // sequence number.
  std::erase(EnabledRenderers(), this);
  enableSequence_ = NextDrawSequence();
  EnabledRenderers().push_back(this);
}

void Renderer::OnDisable() { std::erase(EnabledRenderers(), this); }

// Returns a copy, so the list may change while a caller walks it.
std::vector<Renderer*> Renderer::enabledRenderers() { return EnabledRenderers(); }

}  // namespace skiff::engine
