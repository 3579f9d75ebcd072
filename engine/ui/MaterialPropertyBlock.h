// Values laid over a renderer's material without changing the (possibly shared) material: what
// animation clips write, by property name. Colours, floats and vectors are kept apart, as the
// readers ask for one kind.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace skiff::engine {

class MaterialPropertyBlock {
 public:
  void SetColor(std::string_view name, Color value) { colors_[std::string(name)] = value; }
  void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
  void SetVector(std::string_view name, Vector4 value) { vectors_[std::string(name)] = value; }
  // An unset colour reads as clear black, an unset float as 0, an unset vector as zero.
  Color GetColor(std::string_view name) const { return Find(colors_, name).value_or(Color{0, 0, 0, 0}); }
  float GetFloat(std::string_view name) const { return Find(floats_, name).value_or(0.0f); }
  Vector4 GetVector(std::string_view name) const { return Find(vectors_, name).value_or(Vector4{}); }
  bool isEmpty() const { return colors_.empty() && floats_.empty() && vectors_.empty(); }
  void Clear() {
    colors_.clear();
    floats_.clear();
    vectors_.clear();
  }

 private:
  template <class V>
  static std::optional<V> Find(const std::map<std::string, V, std::less<>>& values, std::string_view name) {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Vector4, std::less<>> vectors_;
};

}  // namespace skiff::engine
