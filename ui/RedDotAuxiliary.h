// A red-dot marker that cycles through one picture and colour per active reason. The full list
// of reasons is set once; a set of on/off states narrows it to the active ones, and the marker's
// animation steps through those (AnimationEndOfRound at the end of each cycle, then
// SetRedDotPic to show the next). Pictures go on the first UI image in the marker, or as
// textures on its first raw image when it has no image; they load asynchronously through the
// resources facade, while the colour changes at once.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/BetterList.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace skiff::engine {
class Image;
class RawImage;
class Text;
}  // namespace skiff::engine

namespace skiff::ui {

struct RedDotAnimationParameter {
  std::string TargetName;
  engine::Color TargetColor{1, 1, 1, 1};
  std::string RedDotSpriteName;
};

class RedDotAuxiliary : public engine::Component {
 public:
  BetterList<RedDotAnimationParameter> TargetRedDotSpriteNameList;
  engine::Ref<engine::Image> TargetSprite;
  engine::Ref<engine::RawImage> TargetTxeture;
  // Found for the content's own use; the marker does not write it.
  engine::Ref<engine::Text> TargetLabel;
  int Index = 0;

  void Awake() override;
  // Both lists become the given entries, all active; the picture stays as it is.
  void SetAnimationParameter(std::span<const RedDotAnimationParameter> redDotAnimationParameters);
  // The active list becomes the entries i of the full list with states[i] true; Index 0; shows
  // the first. Fewer states than entries throws std::out_of_range naming both counts.
  void SetRedDotSpriteNameState(const std::vector<bool>& states);
  void SetRedDotPic();
  void AnimationEndOfRound();

  const BetterList<RedDotAnimationParameter>& fullList() const { return _fullTargetRedDotSpriteNameList; }

 private:
  BetterList<RedDotAnimationParameter> _fullTargetRedDotSpriteNameList;
};

}  // namespace skiff::ui
