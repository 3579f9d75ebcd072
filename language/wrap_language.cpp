// Lua's view of languages and shield words. The translation table a script hands over stays the
// script's table (CallerMap): entries it adds or changes later are what lookups see, and
// MultiLanguage.LanguageDict gives that same table back. Format arguments keep their Lua kinds,
// as StringExtensions.Format's do. The word list loads through a completion callback.
#include "language/wrap_language.h"

#include <string>

#include "engine/lua/CallerTables.h"
#include "engine/lua/Lua.h"
#include "engine/text/ShieldWord.h"
#include "engine/ui/Graphic.h"
#include "language/MultiLanguage.h"
#include "language/ShieldWordList.h"
#include "lua/bindings/Bindings.h"

namespace skiff {

using namespace engine::lua;

namespace {

using LuaDict = CallerMap<std::string, std::string>;

// Adapts the script's table to the LanguageTable interface. MultiLanguage::LanguageDict owns it
// through a shared_ptr, so the hold on the Lua table lasts until another table replaces it or
// Reset drops it.
class LuaLanguageTable : public LanguageTable {
 public:
  // Inside the parentheses table means the parameter, not the member of the same name.
  explicit LuaLanguageTable(LuaDict table) : table(std::move(table)) {}
  std::optional<std::string> Find(const std::string& key) const override { return table.Find(key); }
  LuaDict table;
};

// A table set from C++, such as a MapLanguageTable, has no Lua table behind it; for that, and when
// no table is set, the script gets an empty CallerMap.
LuaDict HandedOverTable() {
  if (const auto* lua = dynamic_cast<const LuaLanguageTable*>(MultiLanguage::LanguageDict.get())) return lua->table;
  return {};
}

void BindMultiLanguage(LuaState& s) {
  BindEnum<MultiType>(s, "MultiType",
                      {{"MT_RichText", MultiType::MT_RichText},
                       {"MT_Text", MultiType::MT_Text},
                       {"MT_Image", MultiType::MT_Image},
                       {"MT_RawImage", MultiType::MT_RawImage}});
  // MultiLanguage has only static members, so an empty tag type serves as the bound class.
  struct MultiLanguageTag {};
  BindClass<MultiLanguageTag>(s, "MultiLanguage")
      .StaticProperty(
          "CurLanguageType", [] { return MultiLanguage::CurLanguageType; },
          [](int value) { MultiLanguage::CurLanguageType = value; })
      .StaticProperty("LanguageDict", [] { return HandedOverTable(); })
      .StaticProperty("curKey", [] { return MultiLanguage::curKey; })
      .StaticProperty("curString", [] { return MultiLanguage::curString; })
      .Static(
          "SetTargetLanguageDict",
          [](LuaDict table) {
            // The wrapper is discarded at once while CurLanguageType is 0, so a script must set
            // CurLanguageType first. LanguageDict is bound without a setter, which makes this call
            // the way to replace the table from Lua.
            MultiLanguage::SetTargetLanguageDict(std::make_shared<LuaLanguageTable>(std::move(table)));
          },
          Params{"table"})
      .Static("SetValue", &MultiLanguage::SetValue, Params{"target", "type"})
      // With format arguments after the target, the translation is formatted with them.
      .Static(
          "SetLanguageValueWithKey",
          [](const std::string& key, engine::Component* target, const VarArgs& args) {
            // Without arguments the plain overload runs, so a "{0}" in the text stays as it is
            // instead of raising a FormatError for the missing argument.
            if (args.values.empty()) return MultiLanguage::SetLanguageValueWithKey(key, target);
            MultiLanguage::SetLanguageValueWithKey(key, target, lua::detail::FormatArgsOf(args.values));
          },
          Params{"key", "target", "args"})
      .Static("GetValue", &MultiLanguage::GetValue, Params{"key"})
      .Static(
          "GetParamValue",
          [](const std::string& key, const VarArgs& args) {
            // Formats even when args is empty, unlike SetLanguageValueWithKey: a translation
            // containing "{0}" then raises FormatError.
            return MultiLanguage::GetParamValue(key, lua::detail::FormatArgsOf(args.values));
          },
          Params{"key", "args"})
      .Static(
          "GetParamValueTable",
          [](const std::string& key, const CallerList<LuaValue>& list) {
            // The list is copied in order, so element i fills placeholder {i}: the format "{0} has
            // {1}" with the list "Ann", 3 gives "Ann has 3".
            LuaValues args;
            for (std::size_t i = 0; i < list.Count(); ++i) args.push_back(*list.At(i));
            return MultiLanguage::GetParamValue(key, lua::detail::FormatArgsOf(args));
          },
          Params{"key", "args"});
  // Both are plain fields: writing them from Lua after Awake translates nothing, and the script
  // has to call MultiLanguage.SetValue itself.
  BindClass<UIMultiLanguage>(s, "UIMultiLanguage")
      .Base<engine::Component>()
      .Field("multiType", &UIMultiLanguage::multiType)
      .Field("component", &UIMultiLanguage::component)
      .Method("GetCurContent", &UIMultiLanguage::GetCurContent);
}

void BindShieldWord(LuaState& s) {
  using engine::ShieldWord;
  using engine::WordTree;
  // Only the two counts are bound, so a script can take a tree from ShieldWord's map and pass it
  // to GetBadWord, but cannot alter it through this class.
  BindClass<WordTree>(s, "ShieldWord.WordTree")
      .Property("nodeCount", [](const WordTree& t) { return static_cast<int>(t.nodeCount()); })
      .Property("wordCount", [](const WordTree& t) { return static_cast<int>(t.wordCount()); });
  // The explicit reference return types of Instance and map matter: a lambda without them would
  // deduce a value type and return a copy, not the shared object. wordCount here is the size of
  // setTemp, while the tree's property of that name asks the tree.
  BindClass<ShieldWord>(s, "ShieldWord")
      .StaticProperty("Instance", []() -> ShieldWord& { return ShieldWord::Instance(); })
      .Property("map", [](ShieldWord& w) -> WordTree& { return w.map; })
      .Property("wordCount", [](const ShieldWord& w) { return static_cast<int>(w.setTemp.size()); })
      .Method("StartUp", &ShieldWord::StartUp)
      .Method("GetShieldWord", &ShieldWord::GetShieldWord, Params{"str"})
      .Method(
          "GetBadWord",
          [](const ShieldWord&, const std::string& txt, int matchType, const WordTree& wordMap) {
            // GetBadWord is static; the unnamed first parameter only lets Lua call it as a method.
            // The search uses the wordMap passed in, not the instance's own map.
            return ShieldWord::GetBadWord(txt, matchType, wordMap);
          },
          Params{"txt", "matchType", "wordMap"})
      .Method("AddWord", &ShieldWord::AddWord, Params{"word"})
      .Method(
          "AddWords", [](ShieldWord& w, const std::string& lines) { return static_cast<int>(w.AddWords(lines)); },
          Params{"lines"})
      .Method("Clear", &ShieldWord::Clear)
      // The language's list from content, added to the words there; the callback gets the count of new words.
      .Method(
          "LoadWordList",
          [](ShieldWord&, int language, Callback<int> callback) {
            // language and done are parameters, not captures, on purpose. A coroutine copies its
            // parameters into its frame, whereas captures live in the lambda object, which is gone
            // at the end of this statement, while the load may still be waiting. Forget lets the
            // task run on without an owner.
            [](int language, Callback<int> done) -> engine::Task<> {
              // A missing asset gives 0 and the callback still runs, so a script cannot tell it
              // from a list whose words were all known.
              const std::size_t added = co_await LoadShieldWordList(language);
              done(static_cast<int>(added));
            }(language, std::move(callback))
                                                        .Forget();
          },
          Params{"language", "callback"});
}

}  // namespace

// Registers into the given state only, but the bound functions work on process-wide statics, so
// every state bound here shares one current language, one table and one word list.
void BindLanguage(LuaState& s) {
  BindMultiLanguage(s);
  BindShieldWord(s);
}

}  // namespace skiff
