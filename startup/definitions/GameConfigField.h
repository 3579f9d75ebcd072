// GameConfig as a component field of a scene or template file: the same JSON object as
// GameConfig.json. A field of type std::shared_ptr<GameConfig> (how the boot component holds
// it) reads null as no configuration.
#pragma once

#include <memory>

#include "engine/Reflection.h"
#include "startup/definitions/GameConfig.h"

namespace skiff::engine {

template <>
struct FieldCodec<skiff::GameConfig> {
  static nlohmann::json ToJson(const skiff::GameConfig& config) { return config.ToJsonValue(); }
  static skiff::GameConfig FromJson(const nlohmann::json& j) {
    try {
      return skiff::GameConfig::FromJsonValue(j);
    } catch (const skiff::GameConfigError& error) {
      throw FieldError(error.what());
    }
  }
};

template <>
struct FieldCodec<std::shared_ptr<skiff::GameConfig>> {
  static nlohmann::json ToJson(const std::shared_ptr<skiff::GameConfig>& config) {
    return config ? FieldCodec<skiff::GameConfig>::ToJson(*config) : nlohmann::json(nullptr);
  }
  static std::shared_ptr<skiff::GameConfig> FromJson(const nlohmann::json& j) {
    if (j.is_null()) return nullptr;
    return std::make_shared<skiff::GameConfig>(FieldCodec<skiff::GameConfig>::FromJson(j));
  }
};

}  // namespace skiff::engine
