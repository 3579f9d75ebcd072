// SpriteFont: short numbers (damage numbers, with a critical variant) drawn in the world from one
// sprite renderer a character, the sprites named by a shared character table and taken from the
// atlases. Glyphs sit side by side from x = 0, each advanced by its sprite's width; spare
// renderers are kept and hidden (hideColor), more are cloned from baseRender when a number needs
// them. While isFloat, a shown number drifts by targetPos a second and expires after the time it
// was given, calling popOver with the font's object.
//
// Characters are UTF-8 characters (the critical token is not ASCII), so the table is keyed by
// the character's bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace skiff::engine {
class SceneObject;
class SpriteRenderer;
}  // namespace skiff::engine

namespace skiff::ui {

class SpriteFont : public engine::Component {
 public:
  static inline engine::Color hideColor{1, 1, 1, 0};
  static inline engine::Vector3 targetPos{-0.5f, 1, 0};
  static inline std::string CriticalToken = "暴";
  static inline std::map<std::string, std::string> textMap;

  // "0".."9", "+" and "-" to the sprites of the same names; throws std::invalid_argument naming
  // the first character already in the table.
  static void InitTextMap();
  static void AddTextMap(const std::string& c, std::string s) { textMap[c] = std::move(s); }
  static void SetCriticalToken(std::string ct) { CriticalToken = std::move(ct); }
  static void SetTargetPos(float x, float y, float z) { targetPos = {x, y, z}; }

  Callback<engine::SceneObject*> popOver;
  int orderOutLayer = 0;
  bool isFloat = true;
  engine::Color color{1, 1, 1, 1};
  engine::Ref<engine::SpriteRenderer> baseRender;
  std::vector<engine::Ref<engine::SpriteRenderer>> spriteRenderList;
  float lastPosition = 0;
  float curTime = 1;
  bool isActive = false;
  int count = 0;
  std::string showText;
  std::string curString;
  std::string text;

  void SetOrderInLayer(int order) { orderOutLayer = order; }
  // Shows v (critical: after CriticalToken) for floatTime seconds. A character missing from the
  // table throws std::out_of_range naming it; glyphs before it keep their sprites.
  void SetText(int v, float floatTime, bool isCritical);

  void Awake() override;
  void Update() override;

 private:
  void FillGlyph(engine::SpriteRenderer& renderer, const std::string& character);
};

}  // namespace skiff::ui
