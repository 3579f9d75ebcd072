// Screen to text coordinates as the pointer hit test sees them: on a screen-space canvas through
// the text's screen rectangle, on a world-space one through the UI camera's ray meeting the
// canvas plane; then into the text's own rectangle (pivot at the origin), where its links are.
#include "engine/ui/TextLinkHandler.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

void TextLinkHandler::Awake() {
  text = sceneObject().GetComponent<Text>();
  if (text) return;
  Log::Error("对象" + sceneObject().name() + "不存在RichText，无法使用TextLinkHandler");
  Destroy(this);
}

void TextLinkHandler::AddLinkFunction(const std::string& linkId, const Action& callback) {
  if (!linkCallBack.try_emplace(linkId, callback).second) Log::Error("超链接" + linkId + "响应已经添加");
}

void TextLinkHandler::OnPointerClick(PointerEventData& eventData) {
  clickPosition_ = eventData.position;
  DoLinkFunction();
  clickPosition_.reset();
}

void TextLinkHandler::DoLinkFunction() {
  if (clickPosition_) return DoLinkFunctionAt(*clickPosition_);
  EventSystem* events = EventSystem::current();
  const PointerEventData* mouse =
      events != nullptr ? events->GetPointerEventData(PointerEventData::kMousePointerId) : nullptr;
  if (mouse != nullptr) DoLinkFunctionAt(mouse->position);
}

void TextLinkHandler::DoLinkFunctionAt(Vector2 screenPoint) {
  const std::optional<std::string> id = LinkUnder(screenPoint);
  if (!id) return;
  auto found = linkCallBack.find(*id);
  if (found == linkCallBack.end()) {
    Log::Error("找不到对应超链接" + *id + "的响应");
    return;
  }
  const Action callback = found->second;  // the callback may register or remove links
  callback();
}

std::optional<std::string> TextLinkHandler::LinkUnder(Vector2 screenPoint) {
  Text* target = text.get();
  if (target == nullptr) return std::nullopt;
  RectTransform& rect = target->rectTransform();
  const Rect own = rect.rect();
  const Canvas* root = rect.rootCanvas();
  const Camera* camera = UICameraProvider ? UICameraProvider() : nullptr;
  Vector2 local;
  if (root != nullptr && camera != nullptr && root->effectiveRenderMode() == RenderMode::WorldSpace) {
    // The camera's ray meets the canvas plane at one canvas point.
    Vector3 world;
    if (!RectTransform::Of(root->sceneObject()).ScreenPointToWorldPoint(screenPoint, camera, world))
      return std::nullopt;
    const Vector3 onRoot = root->transform().InverseTransformPoint(world);
    RectTransform& rootRect = RectTransform::Of(root->sceneObject());
    const Rect area = rootRect.canvasRect();
    const Vector2 canvasPoint =
        area.position() + Vector2::Scale(area.size(), rootRect.pivot) + Vector2{onRoot.x, onRoot.y};
    local = own.position() + (canvasPoint - rect.canvasRect().position());
  } else {
    // Screen-space canvases: the rectangle on the screen is the text's own, scaled.
    const Rect screen = rect.screenRect();
    if (screen.width <= 0 || screen.height <= 0) return std::nullopt;
    local = {own.x + (screenPoint.x - screen.x) * own.width / screen.width,
             own.y + (screenPoint.y - screen.y) * own.height / screen.height};
  }
  const std::string* id = target->LinkAt(local);
  if (id == nullptr) return std::nullopt;
  return *id;
}

}  // namespace skiff::engine
