// Shared UI materials: one default material and one flash-and-mask effect material, made on
// first use and shared by every graphic that asks, so graphics on them batch together. The
// shaders are the content's; a graphic's shader name is checked against both with CheckShader.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace skiff::engine {
class Material;
}

namespace skiff::ui {

// Flags of the material kinds (a dictionary key, so combinations are possible).
enum class UIMaterialToken : int { Default = 1, Gary = 2, Additive = 4 };

class UIMaterialTools {
 public:
  static std::string uiDefaultShader;
  static std::string uiEffectShader;
  // The built-in sprite whose texture the effect material masks with.
  static constexpr std::string_view kMaskResource = "Material/MaskLayer";
  static std::map<int, std::shared_ptr<engine::Material>> MaterialDict;

  // Made on first use with the default shader, and kept under Default in MaterialDict when
  // that key is free.
  static std::shared_ptr<engine::Material> DefaultMaterial();
  // Made on first use with the effect shader; its "_Mask" texture is the mask resource's (none,
  // with the resource's error logged, when it is missing).
  static std::shared_ptr<engine::Material> EffectMaterial();
  static bool CheckShader(std::string_view graphicShaderName);
  // Forgets the materials made (tests, and a content reload that changes the shaders).
  static void Reset();

 private:
  static std::shared_ptr<engine::Material> defaultMaterial;
  static std::shared_ptr<engine::Material> effectMaterial;
};

}  // namespace skiff::ui
