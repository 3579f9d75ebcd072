// Layers: every scene object is on one of 32 layers, and a LayerMask is a set of them (bit n for
// layer n). A camera draws only the objects whose layer is in its culling mask; ray casts and
// hiding tricks select objects the same way.
//
// The names of the layers are a project setting: the engine starts with "Default" (0), "UI" (1)
// and "Hidden" (2) and the game may name the others (or rename these) at start-up. Lookups go
// both ways; a name that is no layer answers -1, and a mask built from names follows the one
// rule the Lua code relies on: the bit is 1 << (index mod 32), so an unknown name (-1) selects
// layer 31.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Reflection.h"

namespace skiff::engine {

struct LayerMask {
  static constexpr int kLayerCount = 32;
  static constexpr int kDefaultLayer = 0;
  static constexpr int kUILayer = 1;
  static constexpr int kHiddenLayer = 2;

  std::uint32_t value = 0;

  static constexpr LayerMask Everything() { return {0xFFFFFFFFu}; }
  static constexpr LayerMask Nothing() { return {0}; }
  static constexpr bool IsValidLayer(int layer) { return layer >= 0 && layer < kLayerCount; }

  // The index of the named layer, or -1.
  static int NameToLayer(std::string_view name);
  // The layer's name; empty for an unnamed or out-of-range layer.
  static std::string LayerToName(int layer);
  // The layers of those names, each bit 1 << (NameToLayer(name) mod 32).
  static LayerMask GetMask(const std::vector<std::string>& names);
  static LayerMask GetMask(std::initializer_list<std::string_view> names);

  // Bit of layer (mod 32, as GetMask counts).
  static constexpr std::uint32_t Bit(int layer) { return 1u << (static_cast<unsigned>(layer) % 32u); }
  constexpr bool Contains(int layer) const { return IsValidLayer(layer) && (value & Bit(layer)) != 0; }
  constexpr LayerMask With(int layer) const { return {value | Bit(layer)}; }
  constexpr LayerMask Without(int layer) const { return {value & ~Bit(layer)}; }

  friend constexpr bool operator==(const LayerMask&, const LayerMask&) = default;
};

// The project's layer names, main thread only.
class LayerNames {
 public:
  // Names layer (0-31; an empty name unnames it). Throws std::invalid_argument for a layer out
  // of range or a name another layer already has, and changes nothing then.
  static void Set(int layer, std::string name);
  // Applies a whole table at once after checking all of it (same errors as Set); the layers it
  // does not name keep their names.
  static void Apply(const std::map<int, std::string>& names);
  // The checks of Apply over the defaults, without applying (a settings file is checked when it
  // is read and applied over the defaults).
  static void Check(const std::map<int, std::string>& names);
  static const std::array<std::string, LayerMask::kLayerCount>& All();
  // Back to the engine's defaults (tests, and the start of a run).
  static void Reset();
};

// In scene and template files a mask is its bits as a number (-1 for every layer) or a list of
// layer names.
template <>
struct FieldCodec<LayerMask> {
  static nlohmann::json ToJson(const LayerMask& mask) { return mask.value; }
  static LayerMask FromJson(const nlohmann::json& j);
};

}  // namespace skiff::engine
