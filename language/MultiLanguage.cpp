// The image kinds start the resources facade's loads and return at once: the load's own errors
// are reported by the facade, as for any sprite a script sets.
#include "language/MultiLanguage.h"

#include "assets/ResourcesMgr.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"
#include "util/RuntimeDebug.h"

namespace skiff {

namespace {

// Gives error messages a readable kind; a value outside the four enumerators leaves the switch and
// gets the last return.
const char* KindName(MultiType type) {
  switch (type) {
    case MultiType::MT_RichText:
      return "MT_RichText";
    case MultiType::MT_Text:
      return "MT_Text";
    case MultiType::MT_Image:
      return "MT_Image";
    case MultiType::MT_RawImage:
      return "MT_RawImage";
  }
  return "an unknown MultiType";
}

// Casts the target to the wanted type or throws, naming the object and the kind. The message
// dereferences target, so it must not be null; SetValue checks that before its switch.
template <class T>
T* Expect(engine::Component* target, MultiType type, const char* what) {
  auto* typed = dynamic_cast<T*>(target);
  if (typed == nullptr)
    throw MultiLanguageError("MultiLanguage.SetValue: " + target->sceneObject().name() + " is not " + what + " for " +
                             KindName(type));
  return typed;
}

}  // namespace

// An entry with an empty value comes back as an empty string, not as nullopt; Translation is where
// empty counts as no translation.
std::optional<std::string> MapLanguageTable::Find(const std::string& key) const {
  const auto it = entries.find(key);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

// CurLanguageType has to be set before the table is handed over: a table passed while it is 0 is
// dropped, and changing the type later does not bring it back.
void MultiLanguage::SetTargetLanguageDict(std::shared_ptr<const LanguageTable> table) {
  if (CurLanguageType == 0) return;
  LanguageDict = std::move(table);
}

// The single rule behind every lookup here. With an entry "ok" -> "", the value is found but
// empty, so this answers nullopt and GetValue("ok") gives "ok".
std::optional<std::string> MultiLanguage::Translation(const std::string& key) {
  if (CurLanguageType == 0 || !LanguageDict) return std::nullopt;
  std::optional<std::string> value = LanguageDict->Find(key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// The key is whatever the component shows at the moment, so the call is not repeatable: once
// "Start" has become "Los", a second call looks up "Los".
void MultiLanguage::SetValue(engine::Component* target, MultiType type) {
  // This stands before the null check, so in the source language even a null or wrong target
  // passes without an exception.
  if (CurLanguageType == 0) return;
  if (target == nullptr) throw MultiLanguageError("MultiLanguage.SetValue: the target component is nil");
  switch (type) {
    case MultiType::MT_RichText:
    case MultiType::MT_Text: {
      auto* text = Expect<engine::Text>(target, type, "a Text");
      (type == MultiType::MT_RichText ? lastRichText : lastText) = text;
      curKey = text->text;
      // When there is no translation, curKey already holds the new key while curString still has
      // the value of an earlier call.
      const auto translation = Translation(curKey);
      if (!translation) return;
      curString = *translation;
      text->text = curString;
      return;
    }
    case MultiType::MT_Image: {
      auto* image = Expect<engine::Image>(target, type, "an Image");
      lastImage = image;
      // The sprite's name is the key, so an image without a sprite has nothing to look up.
      if (!image->sprite)
        throw MultiLanguageError("MultiLanguage.SetValue: " + image->sceneObject().name() + " shows no sprite");
      curKey = image->sprite->name();
      const auto translation = Translation(curKey);
      if (!translation) return;
      curString = *translation;
      // The translation of a sprite's name is itself the name of the sprite to load, so the table
      // needs asset names for images, not display text.
      ResourcesMgr::SetSprite(image, curString, Action::FromFunction([] {})).Forget();
      return;
    }
    case MultiType::MT_RawImage: {
      auto* raw = Expect<engine::RawImage>(target, type, "a RawImage");
      lastRawImage = raw;
      if (!raw->texture())
        throw MultiLanguageError("MultiLanguage.SetValue: " + raw->sceneObject().name() + " shows no texture");
      curKey = raw->texture()->name();
      const auto translation = Translation(curKey);
      if (!translation) return;
      curString = *translation;
      ResourcesMgr::SetTexture(raw, curString).Forget();
      return;
    }
  }
  // Reached only by a value outside the enumerators, since each case returns or throws.
  throw MultiLanguageError("MultiLanguage.SetValue: " + std::string(KindName(type)));
}

void MultiLanguage::SetLanguageValueWithKey(const std::string& key, engine::Component* target,
                                            std::span<const FormatArg> args) {
  if (CurLanguageType == 0) return;
  auto* text = dynamic_cast<engine::Text*>(target);
  // Unlike SetValue, a null target or one that is not a Text is skipped silently; dynamic_cast
  // gives null for both.
  if (text == nullptr) return;
  curKey = key;
  // Without a translation the key itself is the format: "Lv {0}" with 5 shows "Lv 5". If
  // formatting throws, the component keeps its old text, though curKey has changed.
  curString = FormatComposite(Translation(key).value_or(key), args);
  text->text = curString;
}

// Nothing is formatted here, so a "{0}" in the translation is shown literally.
void MultiLanguage::SetLanguageValueWithKey(const std::string& key, engine::Component* target) {
  if (CurLanguageType == 0) return;
  auto* text = dynamic_cast<engine::Text*>(target);
  if (text == nullptr) return;
  curKey = key;
  curString = Translation(key).value_or(key);
  text->text = curString;
}

std::string MultiLanguage::GetValue(const std::string& key) { return Translation(key).value_or(key); }

std::string MultiLanguage::GetParamValue(const std::string& key, std::span<const FormatArg> args) {
  return FormatComposite(GetValue(key), args);
}

// The table is cleared directly because SetTargetLanguageDict ignores calls once CurLanguageType
// is 0.
void MultiLanguage::Reset() {
  CurLanguageType = 0;
  LanguageDict.reset();
  curKey.clear();
  curString.clear();
  lastRichText = nullptr;
  lastText = nullptr;
  lastImage = nullptr;
  lastRawImage = nullptr;
}

// An empty reference, or a component that is not a Text, also gives "".
std::string UIMultiLanguage::GetCurContent() const {
  if (multiType != MultiType::MT_RichText && multiType != MultiType::MT_Text) return "";
  const auto* text = dynamic_cast<const engine::Text*>(component.get());
  return text ? text->text : "";
}

// SetValue throws for a badly set up marker; catching it here keeps the exception from leaving
// Awake. In the source language SetValue returns before its checks, so such a marker is logged
// only under another language.
void UIMultiLanguage::Awake() {
  try {
    MultiLanguage::SetValue(component.get(), multiType);
  } catch (const std::exception& error) {
    RuntimeDebug::LogError("UIMultiLanguage on " + sceneObject().name() + ": " + error.what());
  }
}

void RegisterLanguageComponents() {
  engine::ComponentRegistry::Register<UIMultiLanguage>("UIMultiLanguage")
      .Field("multiType", &UIMultiLanguage::multiType)
      .Field("component", &UIMultiLanguage::component);
}

}  // namespace skiff
