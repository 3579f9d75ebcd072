/*
 * Tells the component registry which UI components exist and which of their members are fields,
 * each under a string name. RegisterUiComponents is the entry point. Components with a common base
 * go through the templates, which register the type, add the base's fields and hand back the
 * builder, so that the caller chains the type's own fields after them. The names are strings apart
 * from the members: renaming a member leaves the stored name as it is, while changing a string
 * changes what data must use.
 */
#include "engine/ui/UiComponents.h"
#include "engine/ui/TextLinkHandler.h"

#include "engine/AssetReference.h"
#include "engine/Reflection.h"
#include "engine/bundle/SpriteReference.h"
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
#include "engine/ui/Slider.h"
#include "engine/ui/SpriteRenderer.h"
#include "engine/ui/WidgetComponents.h"

namespace skiff::engine {

// A template names a text's font by record key; the text's pointer keeps the counted reference.
template <>
struct FieldCodec<std::shared_ptr<FontAsset>> : HeldAssetCodec<FontAsset> {};

namespace {
// Registers T with the fields that graphics share and returns the builder for T's own. T needs
// members color, raycastTarget and maskable of exactly these types, its own or inherited, or the
// template does not compile.
template <class T>
ComponentRegistry::Builder<T> RegisterGraphic(std::string name) {
  // Members of the base class, seen as members of T (the builder wants T's member pointers).
  Color T::*color = &T::color;
  // Written out as a typed variable because &T::raycastTarget has the type of the class that
  // declares the member. C++ converts a pointer to a base member into one of the derived class
  // implicitly, but not while deducing template arguments.
  bool T::*raycastTarget = &T::raycastTarget;
  bool T::*maskable = &T::maskable;
  auto builder = ComponentRegistry::Register<T>(std::move(name));
  builder.Field("color", color).Field("raycastTarget", raycastTarget).Field("maskable", maskable);
  return builder;
}
// The same scheme for controls: interactable and targetGraphic come from Selectable and are added
// before anything the caller chains.
template <class T>
ComponentRegistry::Builder<T> RegisterSelectable(std::string name) {
  bool T::*interactable = &T::interactable;
  Ref<Graphic> T::*targetGraphic = &T::targetGraphic;
  auto builder = ComponentRegistry::Register<T>(std::move(name));
  builder.Field("interactable", interactable).Field("targetGraphic", targetGraphic);
  return builder;
}

// One registration for both input field types, stacked on RegisterSelectable, so each ends up with
// six fields: the two shared by controls and the four below. It returns nothing, so a field for
// just one of the types cannot be chained at the call; it would need the builder handed back.
template <class T>
void RegisterInputField(std::string name) {
  Ref<Text> T::*textComponent = &T::textComponent;
  Ref<Graphic> T::*placeholder = &T::placeholder;
  int T::*characterLimit = &T::characterLimit;
  InputContentType T::*contentType = &T::contentType;
  RegisterSelectable<T>(std::move(name))
      .Field("textComponent", textComponent)
      .Field("placeholder", placeholder)
      .Field("characterLimit", characterLimit)
      .Field("contentType", contentType);
}
}  // namespace

// Registers the components in one pass, with two helpers adding the post-processing and widget
// ones. A new serialized member needs a Field line here or in its helper; without one it keeps the
// default from its class, whatever the data says.
void RegisterUiComponents() {
  RegisterPostProcessingComponents();
  ComponentRegistry::Register<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("rect", &Camera::rect)
      .Field("cullingMask", &Camera::cullingMask);
  ComponentRegistry::Register<Renderer>("Renderer")
      .Field("sortingLayerID", &Renderer::sortingLayerID)
      .Field("sortingOrder", &Renderer::sortingOrder);
  {
    // These two members are declared in Renderer, so they go through typed variables as in the
    // templates above. The block keeps the names local.
    int SpriteRenderer::*sortingLayerID = &SpriteRenderer::sortingLayerID;
    int SpriteRenderer::*sortingOrder = &SpriteRenderer::sortingOrder;
    ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer")
        .Field("sortingLayerID", sortingLayerID)
        .Field("sortingOrder", sortingOrder)
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);
  }
  // For a slider's fill and handle the anchors given here do not last: Slider::UpdateVisuals
  // overwrites both when the slider is enabled and after each Set.
  ComponentRegistry::Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("anchoredPosition", &RectTransform::anchoredPosition);
  ComponentRegistry::Register<Canvas>("Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("sortingLayerID", &Canvas::sortingLayerID)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("overrideSorting", &Canvas::overrideSorting);
  ComponentRegistry::Register<CanvasScaler>("CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit)
      .Field("defaultSpriteDPI", &CanvasScaler::defaultSpriteDPI);
  // The chain continues on the builder from RegisterGraphic, so an Image has color, raycastTarget
  // and maskable ahead of its own fields.
  RegisterGraphic<Image>("Image")
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("fillAmount", &Image::fillAmount)
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("fillCenter", &Image::fillCenter)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
  RegisterGraphic<RawImage>("RawImage").Field("uvRect", &RawImage::uvRect);
  // The font field is a shared_ptr to a FontAsset, which is what the FieldCodec specialization
  // above is for; that must stay ahead of this use, as C++ wants a specialization declared before
  // anything instantiates it. fontFace selects the face within that font, and without a font
  // Text::face() gives null.
  RegisterGraphic<Text>("Text")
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
      .Field("bestFitMaxSize", &Text::bestFitMaxSize);
  // This interactable is the group's own, apart from the one in Selectable: a control reacts only
  // if its own flag is set and the groups over it agree.
  ComponentRegistry::Register<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  ComponentRegistry::Register<RectMask>("RectMask");
  // Needs no fields: Awake finds the Text on the same object, and the link callbacks are added at
  // run time by AddLinkFunction.
  ComponentRegistry::Register<TextLinkHandler>("TextLinkHandler");
  ComponentRegistry::Register<Mask>("Mask").Field("showMaskGraphic", &Mask::showMaskGraphic);
  // A Button stores nothing beyond the two fields shared by controls, so the returned builder is
  // left unused.
  RegisterSelectable<Button>("Button");
  RegisterInputField<InputField>("InputField");
  RegisterInputField<InputFieldEx>("InputFieldEx");
  // m_Value is the raw stored number, written without the clamping of SetValue; Slider::OnEnable
  // brings it into range. With maxValue 1, a stored 5 becomes 1 there. onValueChanged is not a
  // field, so listeners have to be added by code.
  RegisterSelectable<Slider>("Slider")
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("m_Value", &Slider::m_Value)
      .Field("direction", &Slider::direction)
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect);
  ComponentRegistry::Register<EventSystem>("EventSystem").Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
  RegisterWidgetComponents();
}

}  // namespace skiff::engine
