// MultiLanguage: translates UI texts and images from the source language. While
// CurLanguageType is 0 (the source language) nothing is translated and every lookup answers its
// key. Otherwise the translation table handed over by SetTargetLanguageDict answers: a non-empty
// value for a key is its translation, anything else leaves the key standing.
//
// The table is an interface so that the Lua binding can hand over the script's own table (kept,
// not copied: entries the script adds later are seen); C++ callers use MapLanguageTable.
// UIMultiLanguage is the marker a template puts on a text or image: when it is created it
// translates its component. Main thread only; the scratch fields are shared by all calls.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "core/StringExtensions.h"
#include "engine/Component.h"
#include "engine/Ref.h"

namespace skiff::engine {
class Graphic;
class Image;
class RawImage;
class Text;
}  // namespace skiff::engine

namespace skiff {

enum class MultiType : int { MT_RichText = 0, MT_Text = 1, MT_Image = 2, MT_RawImage = 3 };

class MultiLanguageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LanguageTable {
 public:
  virtual ~LanguageTable() = default;
  // The value under the key, if there is one (empty values are the caller's to judge).
  virtual std::optional<std::string> Find(const std::string& key) const = 0;
};

class MapLanguageTable : public LanguageTable {
 public:
  std::map<std::string, std::string> entries;
  std::optional<std::string> Find(const std::string& key) const override;
};

class MultiLanguage {
 public:
  static inline int CurLanguageType = 0;
  static inline std::shared_ptr<const LanguageTable> LanguageDict;
  static inline std::string curKey, curString;
  static inline engine::Ref<engine::Text> lastRichText, lastText;
  static inline engine::Ref<engine::Image> lastImage;
  static inline engine::Ref<engine::RawImage> lastRawImage;

  // Ignored while the source language is current.
  static void SetTargetLanguageDict(std::shared_ptr<const LanguageTable> table);
  // The translation of the key under the rule above, none when the key stands.
  static std::optional<std::string> Translation(const std::string& key);

  // Translates the component in place: a text's text, an image's sprite, a raw image's texture
  // (the image kinds load asynchronously through the resources facade). A null target, one of
  // the wrong kind or an image showing nothing throws MultiLanguageError.
  static void SetValue(engine::Component* target, MultiType type);
  static void SetLanguageValueWithKey(const std::string& key, engine::Component* target,
                                      std::span<const FormatArg> args);
  static void SetLanguageValueWithKey(const std::string& key, engine::Component* target);
  static std::string GetValue(const std::string& key);
  // The translation (or the key) as a composite format; FormatError for a missing argument.
  static std::string GetParamValue(const std::string& key, std::span<const FormatArg> args);

  // Back to the initial state (source language, no table), for tools and tests.
  static void Reset();
};

class UIMultiLanguage : public engine::Component {
 public:
  MultiType multiType = MultiType::MT_Text;
  engine::Ref<engine::Graphic> component;

  // The component's text for the text kinds, "" for the image kinds.
  std::string GetCurContent() const;
  // Translates the component; a failure is logged with the object's name, not thrown.
  void Awake() override;
};

// For templates: UIMultiLanguage with its two fields.
void RegisterLanguageComponents();

}  // namespace skiff
