/*
 * Keeps the single table of layer names and converts between names, indexes and mask bits. Every
 * change goes through a merge on a copy of the table, which throws on a bad index or a doubled
 * name; the shared table is assigned only after the merge returns, so a failed change leaves it as
 * it was. Masks hold bare bits, so renaming a layer later does not alter a mask already built.
 */
#include "engine/Layer.h"

#include <limits>
#include <stdexcept>

namespace skiff::engine {
namespace {

// Slots not set here stay empty, which is how an unnamed layer is stored.
std::array<std::string, LayerMask::kLayerCount> Defaults() {
  std::array<std::string, LayerMask::kLayerCount> names;
  names[LayerMask::kDefaultLayer] = "Default";
  names[LayerMask::kUILayer] = "UI";
  names[LayerMask::kHiddenLayer] = "Hidden";
  return names;
}

std::array<std::string, LayerMask::kLayerCount>& Names() {
  static std::array<std::string, LayerMask::kLayerCount> names = Defaults();
  return names;
}

void CheckLayer(int layer) {
  if (!LayerMask::IsValidLayer(layer))
    throw std::invalid_argument("layer " + std::to_string(layer) + " is out of range (0 to 31)");
}

// base with changes applied, or std::invalid_argument.
std::array<std::string, LayerMask::kLayerCount> Merged(std::array<std::string, LayerMask::kLayerCount> next,
                                                       const std::map<int, std::string>& changes) {
  for (const auto& [layer, name] : changes) {
    CheckLayer(layer);
    next[layer] = name;
  }
  // Runs after all changes are in, so one table may swap names: {0: "UI", 1: "Default"} passes,
  // while two Set calls would throw at the first.
  for (int i = 0; i < LayerMask::kLayerCount; ++i)
    for (int j = i + 1; j < LayerMask::kLayerCount; ++j)
      if (!next[i].empty() && next[i] == next[j])
        throw std::invalid_argument("layer name \"" + next[i] + "\" is given to both layer " + std::to_string(i) +
                                    " and layer " + std::to_string(j));
  return next;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Without this, an empty name would match the first unnamed layer (3 with the defaults).
  if (name.empty()) return -1;
  const auto& names = Names();
  for (int i = 0; i < kLayerCount; ++i)
    if (names[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) { return IsValidLayer(layer) ? Names()[layer] : std::string(); }

LayerMask LayerMask::GetMask(const std::vector<std::string>& names) {
  LayerMask mask;
  for (const auto& name : names) mask = mask.With(NameToLayer(name));
  return mask;
}

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  LayerMask mask;
  for (std::string_view name : names) mask = mask.With(NameToLayer(name));
  return mask;
}

LayerMask FieldCodec<LayerMask>::FromJson(const nlohmann::json& j) {
  if (j.is_array()) {
    LayerMask mask;
    for (const auto& name : j) {
      const int layer = name.is_string() ? LayerMask::NameToLayer(name.get<std::string>()) : -1;
      // Stricter than GetMask: an unknown name throws here and does not select layer 31.
      if (layer < 0) throw FieldError("layer mask: " + name.dump() + " is not a layer name");
      mask = mask.With(layer);
    }
    return mask;
  }
  // A negative number is read as the signed form of the same 32 bits: -1 is every layer, -2 every
  // layer but 0.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    const long long v = j.get<long long>();
    if (v >= std::numeric_limits<std::int32_t>::min() && v < 0) return {static_cast<std::uint32_t>(v)};
  }
  return {FieldCodec<std::uint32_t>::FromJson(j)};
}

void LayerNames::Set(int layer, std::string name) { Apply({{layer, std::move(name)}}); }

void LayerNames::Check(const std::map<int, std::string>& changes) { Merged(Defaults(), changes); }

void LayerNames::Apply(const std::map<int, std::string>& changes) { Names() = Merged(Names(), changes); }

const std::array<std::string, LayerMask::kLayerCount>& LayerNames::All() { return Names(); }

void LayerNames::Reset() { Names() = Defaults(); }

}  // namespace skiff::engine
