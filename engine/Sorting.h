// Sorting layers and the sorting key: the one ordering that canvases, world renderers (sprites,
// meshes, skeletons, particles) and the camera's draw list share.
//
// A sorting layer is a named slot in an ordered list; its value is its position, so a layer
// later in the list draws on top of every earlier one. Each layer keeps an id for life, and
// what a renderer stores is that id, so reordering the list reorders what is drawn without
// touching the renderers. "Default" (id 0) always exists. Within one layer the sorting order
// decides (higher on top), then the distance from the camera (farther first), then the order
// things were enabled in, so equal keys still draw the same way every frame.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace skiff::engine {

struct SortingLayer {
  int id = 0;
  std::string name;

  // The layers in drawing order, bottom first.
  static std::vector<SortingLayer> layers();
  // Replaces the list (bottom first). "Default" keeps id 0 and is put first when missing;
  // other names keep the ids they had and new names get new ids. Throws std::invalid_argument
  // for an empty or repeated name and changes nothing then.
  static void SetLayers(const std::vector<std::string>& namesBottomFirst);
  // The checks of SetLayers without setting.
  static void CheckLayers(const std::vector<std::string>& namesBottomFirst);
  // Id of the named layer, or -1 for no such layer.
  static int NameToID(std::string_view name);
  // Name of the layer with that id; empty for none.
  static std::string IDToName(int id);
  // Position of the layer in the list (0 for "Default" when first); an unknown id sorts as
  // "Default" does, so a renderer whose layer was removed still draws.
  static int GetLayerValueFromID(int id);
  static int GetLayerValueFromName(std::string_view name);
  // Sets id to the named layer's; an unknown name logs an error naming it and what asked
  // (owner) and leaves id alone. Answers whether it was set.
  static bool AssignByName(int& id, std::string_view name, std::string_view owner);
  // Back to the single "Default" layer (tests).
  static void Reset();
};

// One rising count for everything the draw list orders by enable time, so renderers and
// canvases enabled in turn keep that turn between them.
unsigned long long NextDrawSequence();

// Bottom-first ordering of what a camera draws.
struct SortingKey {
  int layerValue = 0;               // SortingLayer::GetLayerValueFromID
  int order = 0;                    // sorting order within the layer
  float distance = 0.0f;            // from the camera; farther draws first
  unsigned long long sequence = 0;  // enable order, the last tie-break

  friend bool operator<(const SortingKey& a, const SortingKey& b) {
    if (a.layerValue != b.layerValue) return a.layerValue < b.layerValue;
    if (a.order != b.order) return a.order < b.order;
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.sequence < b.sequence;
  }
};

}  // namespace skiff::engine
