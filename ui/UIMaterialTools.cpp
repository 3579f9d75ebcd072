/*
 * Makes two shared materials on demand and holds them in statics until Reset, after which the next
 * request builds new ones.
 */
#include "ui/UIMaterialTools.h"

#include "engine/bundle/Assets.h"
#include "engine/bundle/BuiltinResources.h"

namespace skiff::ui {

// The shader names are read when a material is made, so a change reaches an existing material only
// after Reset, while CheckShader follows it at once.
std::string UIMaterialTools::uiDefaultShader = "UI/Default";
std::string UIMaterialTools::uiEffectShader = "UI/FlashMask";
std::map<int, std::shared_ptr<engine::Material>> UIMaterialTools::MaterialDict;
std::shared_ptr<engine::Material> UIMaterialTools::defaultMaterial;
std::shared_ptr<engine::Material> UIMaterialTools::effectMaterial;

std::shared_ptr<engine::Material> UIMaterialTools::DefaultMaterial() {
  if (!defaultMaterial) {
    defaultMaterial = std::make_shared<engine::Material>("UIDefault.mat", uiDefaultShader, nlohmann::json::object());
    // An entry already under this key is kept, so the dictionary may hold a different material
    // from the one returned.
    MaterialDict.try_emplace(static_cast<int>(UIMaterialToken::Default), defaultMaterial);
  }
  return defaultMaterial;
}

std::shared_ptr<engine::Material> UIMaterialTools::EffectMaterial() {
  if (!effectMaterial) {
    effectMaterial = std::make_shared<engine::Material>("UIEffect.mat", uiEffectShader, nlohmann::json::object());
    if (auto mask = engine::BuiltinResources::Load<engine::Sprite>(kMaskResource))
      effectMaterial->SetTexture("_Mask", mask->texture());
  }
  return effectMaterial;
}

bool UIMaterialTools::CheckShader(std::string_view graphicShaderName) {
  return graphicShaderName == uiDefaultShader || graphicShaderName == uiEffectShader;
}

void UIMaterialTools::Reset() {
  // Only these references are dropped: a graphic still holding a material keeps it alive. The
  // shader names are not reset.
  MaterialDict.clear();
  defaultMaterial = nullptr;
  effectMaterial = nullptr;
}

}  // namespace skiff::ui
