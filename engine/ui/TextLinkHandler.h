// TextLinkHandler: makes the links of its object's Text clickable. Lua registers one callback
// per link id; a click on the text (this component is its click handler) or a call to
// DoLinkFunction finds the link under the pointer through the UI camera and calls the link's
// callback. The pointer position for DoLinkFunction is the event system's latest one (the
// click being handled, else the mouse's last position). Without a Text on its object the
// handler logs and removes itself when created; duplicate and unknown ids are logged and
// otherwise ignored.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/EventData.h"

namespace skiff::engine {

class Camera;
class Text;

class TextLinkHandler : public Component, public IPointerClickHandler {
 public:
  Ref<Text> text;
  std::map<std::string, Action> linkCallBack;

  // The camera the UI is seen through, set by the layer that owns it; none: the screen itself.
  static inline std::function<Camera*()> UICameraProvider;

  void AddLinkFunction(const std::string& linkId, const Action& callback);
  void DoLinkFunction();
  // The same for a pointer at screenPoint (pixels, origin bottom-left).
  void DoLinkFunctionAt(Vector2 screenPoint);
  // The id of the text's link under screenPoint, if any.
  std::optional<std::string> LinkUnder(Vector2 screenPoint);

  void Awake() override;
  void OnPointerClick(PointerEventData& eventData) override;

 private:
  std::optional<Vector2> clickPosition_;
};

}  // namespace skiff::engine
