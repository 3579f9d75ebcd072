/*
 * Lays an integer out as a row of sprite renderers, then moves the whole object until its time
 * runs out. SetText builds and splits the string and has FillGlyph place each character, with
 * lastPosition carrying the pen from one glyph to the next; Update does the drift and countdown.
 * The shared text map must hold the characters before SetText is called.
 */
#include "ui/SpriteFont.h"

#include <stdexcept>

#include "assets/AtlasMgr.h"
#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/SpriteRenderer.h"

namespace skiff::ui {

namespace {

// The UTF-8 characters of a text, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xE6, the first byte of the default critical token, means 3.
    // A stray continuation byte counts as 1, so the loop still advances.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

void SpriteFont::InitTextMap() {
  for (const char* c : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "+", "-"}) {
    // emplace does not overwrite, so a second call throws at "0", as does a call after AddTextMap
    // has added one of these.
    if (!textMap.emplace(c, c).second) {
      throw std::invalid_argument(std::string("SpriteFont.InitTextMap: the character '") + c +
                                  "' is already in the text map");
    }
  }
}

void SpriteFont::Awake() {
  if (baseRender && spriteRenderList.empty()) spriteRenderList.push_back(baseRender);
}

void SpriteFont::FillGlyph(engine::SpriteRenderer& renderer, const std::string& character) {
  const auto it = textMap.find(character);
  if (it == textMap.end()) {
    throw std::out_of_range("SpriteFont.SetText: the character '" + character + "' of \"" + showText +
                            "\" is not in the text map");
  }
  renderer.color = color;
  renderer.sprite = AtlasMgr::LoadSprite(it->second);
  // The glyph sits at the pen before its own width is added: widths 0.3 and 0.2 place glyphs at 0
  // and 0.3 and leave the pen at 0.5.
  renderer.transform().SetLocalPosition({lastPosition, 0, 0});
  renderer.sortingOrder = orderOutLayer;
  lastPosition += AtlasMgr::GetSpriteWidth(it->second);
}

void SpriteFont::SetText(int v, float floatTime, bool isCritical) {
  text = std::to_string(v);
  curTime = floatTime;
  isActive = true;
  showText = isCritical ? CriticalToken + text : text;
  const auto characters = Characters(showText);
  count = static_cast<int>(characters.size());
  lastPosition = 0;
  // Repeats Awake's step in case baseRender was set later; baseRender then draws the first
  // character itself and clones serve the rest.
  if (spriteRenderList.empty() && baseRender) spriteRenderList.push_back(baseRender);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i >= spriteRenderList.size()) {
      if (!baseRender) return;  // nothing to make glyphs from
      engine::SceneObject* copy = engine::SceneFile::Clone(baseRender->sceneObject(), &sceneObject());
      spriteRenderList.emplace_back(copy->GetComponent<engine::SpriteRenderer>());
    }
    // A destroyed renderer is skipped without moving the pen, so the following glyphs close up.
    if (auto* renderer = spriteRenderList[i].get()) FillGlyph(*renderer, characters[i]);
  }
  for (std::size_t i = characters.size(); i < spriteRenderList.size(); ++i) {
    if (auto* renderer = spriteRenderList[i].get()) renderer->color = hideColor;
  }
}

void SpriteFont::Update() {
  // With isFloat off the countdown stands still too, so the number stays and popOver is not
  // called.
  if (!isFloat || !isActive) return;
  const auto dt = static_cast<float>(engine::Time::deltaTime());
  transform().SetLocalPosition(transform().localPosition() + targetPos * dt);
  curTime -= dt;
  if (curTime <= 0) {
    // Cleared before the callback, so a popOver that calls SetText again starts a new run that is
    // not switched off afterwards.
    isActive = false;
    if (popOver) popOver(&sceneObject());
  }
}

}  // namespace skiff::ui
