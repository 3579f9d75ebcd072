// The engine's UI in Lua: screen, cameras, rect transforms, canvases and scalers, world
// renderers and sorting layers, sprite renderers, images (with the Sprite they show, in every mode),
// raw images and texts, masks and canvas groups, buttons and sliders with their events, the event
// system and its pointer-event records. Layer masks cross as integers (their bits); a camera's draw
// list as a list of the components it draws.
//
// A control's event is reached as a field (button.onClick) and takes Lua functions:
// AddListener(f) / RemoveListener(f) by identity, RemoveAllListeners(), Invoke(...). Enumerations
// are integers, with tables of their names (RenderMode, ScreenOrientation, ...).
#include "engine/bundle/Assets.h"
#include "engine/lua/Lua.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/PostProcessing.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Renderer.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Slider.h"
#include "engine/ui/SpriteRenderer.h"
#include "engine/ui/TextLinkHandler.h"
#include "lua/bindings/BindEvent.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

using namespace engine::lua;
using engine::Vector2;

namespace {
// Input fields: positions in code points, the value through `text` (setting it notifies).
void BindInputFields(LuaState& s) {
  using namespace engine;
  // Lists the keys a script can name when it calls EventSystem's KeyDown. A key added to the C++
  // enumeration has no name in Lua until it is added here.
  BindEnum<KeyCode>(s, "KeyCode",
                    {{"Backspace", KeyCode::Backspace},
                     {"Delete", KeyCode::Delete},
                     {"LeftArrow", KeyCode::LeftArrow},
                     {"RightArrow", KeyCode::RightArrow},
                     {"Home", KeyCode::Home},
                     {"End", KeyCode::End},
                     {"Return", KeyCode::Return},
                     {"Escape", KeyCode::Escape},
                     {"A", KeyCode::A}});
  // The one enumeration in this file with a dotted name, which ties it to InputField; the
  // contentType field takes its values.
  BindEnum<InputContentType>(s, "InputField.ContentType",
                             {{"Standard", InputContentType::Standard},
                              {"IntegerNumber", InputContentType::IntegerNumber},
                              {"DecimalNumber", InputContentType::DecimalNumber},
                              {"Alphanumeric", InputContentType::Alphanumeric},
                              {"Password", InputContentType::Password}});
  // The event type whose listeners receive one string, beside the argument-free and float events
  // that BindUi registers.
  BindEvent<std::string>(s, "UIEventString");
  // A listener that corrects the text should use SetTextWithoutNotify, since assigning text
  // notifies again and could call the listener in a loop. Positions differ from Lua's byte
  // lengths: in "a简b" the caret behind the second character is at 2, while # gives 5 for the whole
  // string. Focus is read from isFocused but changed with ActivateInputField and
  // DeactivateInputField. The selected text is read-only too; a script changes the selection by
  // moving caretPosition and selectionAnchorPosition.
  BindClass<InputField>(s, "InputField")
      .Base<Selectable>()
      .Field("textComponent", &InputField::textComponent)
      .Field("placeholder", &InputField::placeholder)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("contentType", &InputField::contentType)
      .Field("onValueChanged", &InputField::onValueChanged)
      .Field("onSubmit", &InputField::onSubmit)
      .Field("onEndEdit", &InputField::onEndEdit)
      .Property("text", &InputField::text, &InputField::SetText)
      .Property("isFocused", &InputField::isFocused)
      .Property("caretPosition", &InputField::caretPosition, &InputField::SetCaretPosition)
      .Property("selectionAnchorPosition", &InputField::selectionAnchorPosition,
                &InputField::SetSelectionAnchorPosition)
      .Property("selectedText", &InputField::selectedText)
      .Property("displayedText", &InputField::displayedText)
      .Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify, Params{"value"})
      .Method("ActivateInputField", &InputField::ActivateInputField)
      .Method("DeactivateInputField", &InputField::DeactivateInputField)
      .Method("SelectAll", &InputField::SelectAll);
  // Adds no members to Lua; a script uses it through what InputField offers.
  BindClass<InputFieldEx>(s, "InputFieldEx").Base<InputField>();
}
}  // namespace

// Registers base types ahead of the types that name them as a base: Renderer before
// SpriteRenderer, Graphic before the images and texts, Selectable before the controls. New types
// should join in the same order.
void BindUi(LuaState& s) {
  using namespace engine;

  // Values for Screen.orientation, which a script can both read and assign.
  BindEnum<ScreenOrientation>(s, "ScreenOrientation",
                              {{"Portrait", ScreenOrientation::Portrait},
                               {"PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown},
                               {"LandscapeLeft", ScreenOrientation::LandscapeLeft},
                               {"LandscapeRight", ScreenOrientation::LandscapeRight},
                               {"AutoRotation", ScreenOrientation::AutoRotation}});
  // Shares four names with ScreenOrientation but is a separate type, with Unknown, FaceUp and
  // FaceDown of its own and no AutoRotation. Don't pass a value of one where the other is
  // expected.
  BindEnum<DeviceOrientation>(s, "DeviceOrientation",
                              {{"Unknown", DeviceOrientation::Unknown},
                               {"Portrait", DeviceOrientation::Portrait},
                               {"PortraitUpsideDown", DeviceOrientation::PortraitUpsideDown},
                               {"LandscapeLeft", DeviceOrientation::LandscapeLeft},
                               {"LandscapeRight", DeviceOrientation::LandscapeRight},
                               {"FaceUp", DeviceOrientation::FaceUp},
                               {"FaceDown", DeviceOrientation::FaceDown}});
  // Width, height and dpi have no setters; a script asks for another size through SetResolution,
  // which takes both dimensions at once.
  BindClass<Screen>(s, "Screen")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("dpi", &Screen::dpi)
      .StaticProperty("orientation", &Screen::orientation, &Screen::SetOrientation)
      .Static("SetResolution", &Screen::SetResolution, Params{"width", "height"});

  // Settings are plain fields, while the pixel rectangle and the matrices are read-only results.
  // The culling mask follows the same conversion as the physics masks: writing keeps the low 32
  // bits, and reading widens an unsigned value, so with a 64-bit lua_Integer layer 31 alone reads
  // as 2147483648 and not as a negative number. Aspect can be assigned, and ResetAspect stands
  // beside it.
  BindClass<Camera>(s, "Camera")
      .Base<Component>()
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("rect", &Camera::rect)
      .Property(
          "cullingMask", [](const Camera& c) { return static_cast<lua_Integer>(c.cullingMask.value); },
          [](Camera& c, lua_Integer mask) { c.cullingMask.value = static_cast<std::uint32_t>(mask); })
      .Property("aspect", &Camera::aspect, &Camera::SetAspect)
      .Property("pixelRect", &Camera::pixelRect)
      .Property("worldToCameraMatrix", &Camera::worldToCameraMatrix)
      .Property("cameraToWorldMatrix", &Camera::cameraToWorldMatrix)
      .Property("projectionMatrix", &Camera::projectionMatrix)
      .Property("previousViewProjectionMatrix", &Camera::previousViewProjectionMatrix)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint, Params{"position"})
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint, Params{"position"})
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint, Params{"position"})
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint, Params{"position"})
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint, Params{"position"})
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint, Params{"position"})
      .Method(
          "ScreenPointToRay",
          [](const Camera& c, Vector3 p) {
            // Takes a three-part vector, so a script can pass a position as the other conversions
            // take it, but z is dropped: (120, 80, 5) and (120, 80, 0) give the same ray.
            return c.ScreenPointToRay({p.x, p.y});
          },
          Params{"pos"})
      .Method(
          "ViewportPointToRay",
          [](const Camera& c, Vector3 p) {
            // Drops z in the same way; x and y are viewport coordinates here, not screen
            // positions.
            return c.ViewportPointToRay({p.x, p.y});
          },
          Params{"pos"})
      // What the camera draws now, bottom first: the renderers and graphics its mask and canvases let through.
      .Method("DrawList",
              [](const Camera& c) {
                // The list is built anew for each call, so a script holds a snapshot: later
                // changes in the scene don't show in it, and editing the Lua list doesn't change
                // what is drawn.
                std::vector<Component*> drawn;
                // Keeps the order of the draw items, which carries the bottom-first meaning, and
                // passes on just the component of each.
                for (const DrawItem& item : c.DrawList()) drawn.push_back(item.component);
                return drawn;
              })
      .Method("AddToStack", &Camera::AddToStack, Params{"overlay"})
      .Method("RemoveFromStack", &Camera::RemoveFromStack, Params{"overlay"});

  // A layer has an ID and a value, and the two are different numbers: renderers and canvases store
  // the ID, while the GetLayerValue functions answer the value for an ID or a name.
  BindClass<SortingLayer>(s, "SortingLayer")
      .Static(
          "NameToID", [](std::string_view name) { return SortingLayer::NameToID(name); }, Params{"name"})
      .Static("IDToName", &SortingLayer::IDToName, Params{"id"})
      .Static("GetLayerValueFromID", &SortingLayer::GetLayerValueFromID, Params{"id"})
      .Static(
          "GetLayerValueFromName", [](std::string_view name) { return SortingLayer::GetLayerValueFromName(name); },
          Params{"name"});
  // The sorting layer can be set by ID or by name. The ID is a plain field, while a name goes
  // through SetSortingLayerName, so code added to that setter won't run for scripts that assign
  // the ID.
  BindClass<Renderer>(s, "Renderer")
      .Base<Component>()
      .Field("sortingLayerID", &Renderer::sortingLayerID)
      .Property("sortingLayerName", &Renderer::sortingLayerName,
                [](Renderer& r, std::string_view name) { r.SetSortingLayerName(name); })
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Field("material", &Renderer::material);
  // Sorting and material come from Renderer; just the sprite, its colour and the two flips are
  // added.
  BindClass<SpriteRenderer>(s, "SpriteRenderer")
      .Base<Renderer>()
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY);

  // The anchors, pivot, size delta and anchored position are plain fields; the offsets go through
  // setters, and rect can only be read. To change the size, a script writes sizeDelta or the
  // offsets, or calls SetSizeWithCurrentAnchors. GetScreenRect is the Lua name of screenRect, and
  // Of is static: it takes a scene object and answers with a reference to its rect transform, not
  // a copy.
  BindClass<RectTransform>(s, "RectTransform")
      .Base<Component>()
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
      .Property("rect", &RectTransform::rect)
      .Method("StretchOverParent", &RectTransform::StretchOverParent)
      .Method(
          "SetSizeWithCurrentAnchors",
          [](RectTransform& r, int axis, float size) {
            // The axis crosses as a plain integer holding the numeric value of
            // RectTransform::Axis; this file gives Lua no table of names for it.
            r.SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
          },
          Params{"axis", "size"})
      .Method("GetScreenRect", &RectTransform::screenRect)
      .Static(
          "Of", [](SceneObject& o) -> RectTransform& { return RectTransform::Of(o); }, Params{"o"});

  // Values for Canvas.renderMode.
  BindEnum<RenderMode>(s, "RenderMode",
                       {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                        {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                        {"WorldSpace", RenderMode::WorldSpace}});
  // Scale factor and size are read-only here. A script that wants another scale works through the
  // CanvasScaler below, whose field of the same name can be written. As with renderers, the
  // sorting layer is set by ID directly or by name through a setter.
  BindClass<Canvas>(s, "Canvas")
      .Base<Component>()
      .Field("renderMode", &Canvas::renderMode)
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("sortingLayerID", &Canvas::sortingLayerID)
      .Property("sortingLayerName", &Canvas::sortingLayerName,
                [](Canvas& c, std::string_view name) { c.SetSortingLayerName(name); })
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("overrideSorting", &Canvas::overrideSorting)
      .Property("isRootCanvas", &Canvas::isRootCanvas)
      .Property("rootCanvas", &Canvas::rootCanvas)
      .Property("scaleFactor", &Canvas::scaleFactor)
      .Property("size", &Canvas::size);
  // The inputs are plain fields, and ComputedScaleFactor gives the result as a method, so it isn't
  // to be confused with the writable scaleFactor. This file binds no names for the uiScaleMode
  // values, so a script passes their integers.
  BindClass<CanvasScaler>(s, "CanvasScaler")
      .Base<Component>()
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .Method("ComputedScaleFactor", &CanvasScaler::ComputedScaleFactor);

  // The explicit reference return of rectTransform matters: without it the lambda would deduce a
  // value and try to copy the component, and a script's changes would miss the real one. Images,
  // raw images and texts inherit these members.
  BindClass<Graphic>(s, "Graphic")
      .Base<Component>()
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .Field("maskable", &Graphic::maskable)
      .Property("rectTransform", [](Graphic& g) -> RectTransform& { return g.rectTransform(); })
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetAllDirty", &Graphic::SetAllDirty);
  // Values for Image.type.
  BindEnum<ImageType>(s, "ImageType",
                      {{"Simple", ImageType::Simple},
                       {"Sliced", ImageType::Sliced},
                       {"Tiled", ImageType::Tiled},
                       {"Filled", ImageType::Filled}});
  // Values for Image.fillMethod. The fillOrigin field has no such table in this file.
  BindEnum<FillMethod>(s, "FillMethod",
                       {{"Horizontal", FillMethod::Horizontal},
                        {"Vertical", FillMethod::Vertical},
                        {"Radial90", FillMethod::Radial90},
                        {"Radial180", FillMethod::Radial180},
                        {"Radial360", FillMethod::Radial360}});
  // The type and fillMethod fields take the two enumerations above. A script can adjust
  // pixelsPerUnitMultiplier, while pixelsPerUnit and hasBorder are read-only answers.
  BindClass<Image>(s, "Image")
      .Base<Graphic>()
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("fillAmount", &Image::fillAmount)
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("fillCenter", &Image::fillCenter)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier)
      .Property("pixelsPerUnit", &Image::pixelsPerUnit)
      .Property("hasBorder", &Image::hasBorder);
  // Unlike Image's sprite, the texture isn't a plain field: an assignment has to go through
  // SetTexture. The shared pointer arrives by value and is moved on, which spares a second change
  // of the reference count.
  BindClass<RawImage>(s, "RawImage")
      .Base<Graphic>()
      .Field("uvRect", &RawImage::uvRect)
      .Property("texture", &RawImage::texture,
                [](RawImage& r, std::shared_ptr<Texture> texture) { r.SetTexture(std::move(texture)); });
  // Four plain fields, so an assignment runs no setter; whatever depends on them has to read them
  // afresh.
  BindClass<CanvasGroup>(s, "CanvasGroup")
      .Base<Component>()
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // Has no members of its own in Lua; the binding makes the type known there with what Component
  // offers.
  BindClass<RectMask>(s, "RectMask").Base<Component>();
  // The graphic can only be read; showMaskGraphic is the one setting a script can change.
  BindClass<Mask>(s, "Mask")
      .Base<Component>()
      .Field("showMaskGraphic", &Mask::showMaskGraphic)
      .Property("graphic", &Mask::graphic)
      .Method("MaskEnabled", &Mask::MaskEnabled);
  // Read-only in Lua: a script can look at a font and assign it to a text's font field, but not
  // alter it.
  BindClass<FontAsset>(s, "FontAsset")
      .Property("name", [](const FontAsset& f) { return f.name(); })
      .Property("faceCount", &FontAsset::faceCount);
  // The preferred sizes are read through lambdas taking a mutable text, so the getters are free to
  // update the text while they answer. The style, alignment and overflow fields have no name
  // tables in this file.
  BindClass<Text>(s, "Text")
      .Base<Graphic>()
      .Field("text", &Text::text)
      .Field("font", &Text::font)
      .Field("fontFace", &Text::fontFace)
      .Field("fontSize", &Text::fontSize)
      .Field("fontStyle", &Text::fontStyle)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("alignment", &Text::alignment)
      .Field("supportRichText", &Text::supportRichText)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("verticalOverflow", &Text::verticalOverflow)
      .Field("bestFit", &Text::bestFit)
      .Field("bestFitMinSize", &Text::bestFitMinSize)
      .Field("bestFitMaxSize", &Text::bestFitMaxSize)
      .Property("preferredWidth", [](Text& t) { return t.preferredWidth(); })
      .Property("preferredHeight", [](Text& t) { return t.preferredHeight(); })
      // The first rectangle of a link in the text's own rectangle, after bringing the mesh up to date.
      .Method(
          "GetLinkRect",
          [](Text& t, const std::string& linkId) -> std::optional<Rect> {
            // Must come before the links are read: after a change to the text or its layout, their
            // rectangles could still describe the old mesh.
            t.UpdateMesh();
            // Skips a matching link without rectangles and goes on, so a later link with the same
            // id can still answer. The emptiness test also guards front(), which is undefined on
            // an empty vector. A link with several rectangles answers with its first alone.
            for (const TextLink& link : t.links())
              if (link.id == linkId && !link.rects.empty()) return link.rects.front();
            // Reaches Lua as nil, both for an unknown id and for a link that has no rectangle, so
            // a script can't tell the two apart.
            return std::nullopt;
          },
          Params{"linkId"});
  // The text is handed out as the plain pointer inside the handler's handle and can't be
  // reassigned from Lua. Functions are registered under a link id, the same kind of id that
  // GetLinkRect looks up.
  BindClass<TextLinkHandler>(s, "TextLinkHandler")
      .Base<Component>()
      .Property("text", [](TextLinkHandler& h) { return h.text.get(); })
      .Method("AddLinkFunction", &TextLinkHandler::AddLinkFunction, Params{"linkId", "callback"})
      .Method("DoLinkFunction", &TextLinkHandler::DoLinkFunction);

  // The event type whose listeners receive no argument.
  BindEvent<>(s, "UIEvent");
  // The event type whose listeners receive one number.
  BindEvent<float>(s, "UIEventFloat");
  // The base of the input fields, buttons and sliders. The interactable field is the flag a script
  // writes; IsInteractable is a question and can't be assigned.
  BindClass<Selectable>(s, "Selectable")
      .Base<Component>()
      .Field("interactable", &Selectable::interactable)
      .Field("targetGraphic", &Selectable::targetGraphic)
      .Method("IsInteractable", &Selectable::IsInteractable);
  // Has to stay below Selectable, to keep the base registered before InputField names it.
  BindInputFields(s);
  // Press can be called without any pointer input, so a script needs no screen position for it.
  BindClass<Button>(s, "Button").Base<Selectable>().Field("onClick", &Button::onClick).Method("Press", &Button::Press);
  // Assigning value or normalizedValue goes through a setter, while SetValueWithoutNotify is the
  // way to show a value without telling the listeners, for example when a script fills in a stored
  // setting. The limits and wholeNumbers are plain fields, so assigning them runs no setter.
  BindClass<Slider>(s, "Slider")
      .Base<Selectable>()
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Field("onValueChanged", &Slider::onValueChanged)
      .Property("value", &Slider::value, &Slider::SetValue)
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify, Params{"value"});

  // New is a static function, called as PointerEventData.New(), and returns a fresh record by
  // value, so two calls never share state. All members are writable, which lets a script fill in a
  // record by hand before passing it on.
  BindClass<PointerEventData>(s, "PointerEventData")
      .Static("New", [] { return PointerEventData{}; })
      .Field("position", &PointerEventData::position)
      .Field("pressPosition", &PointerEventData::pressPosition)
      .Field("delta", &PointerEventData::delta)
      .Field("pointerEnter", &PointerEventData::pointerEnter)
      .Field("pointerPress", &PointerEventData::pointerPress)
      .Field("rawPointerPress", &PointerEventData::rawPointerPress)
      .Field("pointerDrag", &PointerEventData::pointerDrag)
      .Field("pressEventCamera", &PointerEventData::pressEventCamera)
      .Field("enterEventCamera", &PointerEventData::enterEventCamera)
      .Field("dragging", &PointerEventData::dragging)
      .Field("clickCount", &PointerEventData::clickCount)
      .Field("used", &PointerEventData::used);
  // Values for AxisEventData.moveDir, with None for no direction.
  BindEnum<MoveDirection>(s, "MoveDirection",
                          {{"Left", MoveDirection::Left},
                           {"Up", MoveDirection::Up},
                           {"Right", MoveDirection::Right},
                           {"Down", MoveDirection::Down},
                           {"None", MoveDirection::None}});
  // Values for CameraData.renderType.
  BindEnum<CameraRenderType>(s, "CameraRenderType",
                             {{"Base", CameraRenderType::Base}, {"Overlay", CameraRenderType::Overlay}});
  // Values for CameraData.volumeFrameworkUpdateMode.
  BindEnum<VolumeFrameworkUpdateMode>(s, "VolumeFrameworkUpdateMode",
                                      {{"EveryFrame", VolumeFrameworkUpdateMode::EveryFrame},
                                       {"ViaScripting", VolumeFrameworkUpdateMode::ViaScripting},
                                       {"UsePipelineSettings", VolumeFrameworkUpdateMode::UsePipelineSettings}});
  // Values for CameraData.transparencySortMode; the axis itself is set in the separate
  // transparencySortAxis field.
  BindEnum<TransparencySortMode>(s, "TransparencySortMode",
                                 {{"Default", TransparencySortMode::Default},
                                  {"Perspective", TransparencySortMode::Perspective},
                                  {"Orthographic", TransparencySortMode::Orthographic},
                                  {"CustomAxis", TransparencySortMode::CustomAxis}});
  // Has no Component base: a vignette isn't attached to an object but reached through the vignette
  // property of Volume or CameraData.
  BindClass<Vignette>(s, "Vignette")
      .Property(
          "active", [](const Vignette& v) { return v.active; }, [](Vignette& v, bool active) { v.active = active; })
      .Field("color", &Vignette::color)
      .Field("intensity", &Vignette::intensity)
      .Field("smoothness", &Vignette::smoothness);
  // The vignette is looked up in the profile on each read, and there is no setter: a script
  // changes the effect through the members of the object it gets, not by assigning another one.
  BindClass<Volume>(s, "Volume")
      .Base<Component>()
      .Field("isGlobal", &Volume::isGlobal)
      .Field("priority", &Volume::priority)
      .Field("weight", &Volume::weight)
      .Property("vignette", [](const Volume& v) { return v.profile.Get<Vignette>(); });
  // Its vignette comes from the camera data's own function, not from a volume's profile, so it is
  // a different path from the property above. UpdateVolumeStack takes no arguments.
  BindClass<CameraData>(s, "CameraData")
      .Base<Component>()
      .Field("renderType", &CameraData::renderType)
      .Field("renderPostProcessing", &CameraData::renderPostProcessing)
      .Field("volumeFrameworkUpdateMode", &CameraData::volumeFrameworkUpdateMode)
      .Field("transparencySortMode", &CameraData::transparencySortMode)
      .Field("transparencySortAxis", &CameraData::transparencySortAxis)
      .Property("vignette", [](const CameraData& d) { return d.vignette(); })
      .Method("UpdateVolumeStack", &CameraData::UpdateVolumeStack, Params{});
  // Made like PointerEventData: each New gives a separate record for the script to fill in.
  BindClass<AxisEventData>(s, "AxisEventData")
      .Static("New", [] { return AxisEventData{}; })
      .Field("moveVector", &AxisEventData::moveVector)
      .Field("moveDir", &AxisEventData::moveDir)
      .Field("selectedObject", &AxisEventData::selectedObject)
      .Field("used", &AxisEventData::used);
  // The pointer functions take two numbers and build the vector here, so a script needs no vector
  // object to simulate input. Click is registered twice and is told apart by its arguments: a
  // position, or a rect transform to click on. The selected object is read from a property without
  // a setter, so a script changes it with SetSelectedGameObject. The static property current gives
  // the event system itself and is read-only.
  BindClass<EventSystem>(s, "EventSystem")
      .Base<Component>()
      .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
      .StaticProperty("current", &EventSystem::current)
      .Method(
          "PointerDown",
          [](EventSystem& e, float x, float y) {
            // A script that plays a drag calls this first, then PointerMove for each step and
            // PointerUp at the end, passing a position each time.
            e.PointerDown(Vector2{x, y});
          },
          Params{"x", "y"})
      .Method(
          "PointerMove",
          [](EventSystem& e, float x, float y) {
            // The position is absolute, not an offset from the last one.
            e.PointerMove(Vector2{x, y});
          },
          Params{"x", "y"})
      .Method(
          "PointerUp",
          [](EventSystem& e, float x, float y) {
            // Takes its own position, so the release needn't be where the last move ended.
            e.PointerUp(Vector2{x, y});
          },
          Params{"x", "y"})
      .Method(
          "Click",
          [](EventSystem& e, float x, float y) {
            // The form for a position; the one below takes a control's rect transform, which
            // spares the script from working out where the control lies.
            e.Click(Vector2{x, y});
          },
          Params{"x", "y"})
      .Method(
          "Click", [](EventSystem& e, const RectTransform& target) { e.Click(target); }, Params{"target"})
      .Method("IsPointerOverGameObject", &EventSystem::IsPointerOverGameObject)
      // What a keyboard (or an on-screen one) types, for the selected field.
      .Method("TextInput", &EventSystem::TextInput, Params{"text"})
      .Method(
          "KeyDown",
          [](EventSystem& e, KeyCode key, std::optional<bool> shift, std::optional<bool> control) {
            // Missing modifiers count as not held, and nil skips the first: KeyDown(KeyCode.A,
            // nil, true) sends A with control but without shift.
            e.KeyDown(key, shift.value_or(false), control.value_or(false));
          },
          Params{"key", "shift", "control"})
      .Property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
      .Method("SetSelectedGameObject", &EventSystem::SetSelectedGameObject, Params{"selected"});
}

}  // namespace skiff::lua
