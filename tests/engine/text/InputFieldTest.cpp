// Input fields edited through the event system's keyboard input: typing, deletion and caret
// steps by grapheme, limits in code points, content types, password masking, the events, and
// the placeholder of both kinds in each state.
#include "engine/ui/InputField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/EventSystem.h"
#include "tests/engine/ui/UiFixture.h"

namespace skiff::test {
namespace {

// In bytes, code points and graphemes this string counts 3, 2 and 1, and kFamily below counts 11,
// 3 and 1. The three units never agree, so a test using them shows which unit the field works in.
const std::string kAcute = "e\xCC\x81";                                      // e + combining acute: one grapheme
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman

// Each test starts with one canvas, one event system and one unfocused plain field. Input goes
// through the event system rather than straight to the field, so focus decides who receives it,
// and each helper steps a frame so that checks see the settled state.
class InputFieldTest : public UiTest {
 protected:
  // The field type is a template parameter so that the same layout serves InputFieldEx. The field
  // sits on the box's own object, which is what Focus clicks, while its text and placeholder are
  // separate graphics of the box's size.
  template <class Field = InputField>
  Field* MakeField(const std::string& name, Rect r) {
    auto* box = MakeGraphic<Image>(&canvas->sceneObject(), name, r);
    auto* made = box->sceneObject().template AddComponent<Field>();
    made->textComponent = MakeGraphic<Text>(&box->sceneObject(), name + "Text", {0, 0, r.width, r.height});
    made->placeholder = MakeGraphic<Text>(&box->sceneObject(), name + "Hint", {0, 0, r.width, r.height});
    return made;
  }
  void SetUp() override {
    UiTest::SetUp();
    // The canvas has to exist before MakeField runs, because MakeField dereferences it.
    canvas = MakeCanvas("Canvas");
    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    field = MakeField("Name", {100, 100, 200, 40});
  }
  void Focus(InputField* f) {
    // Focus is gained by a click, not by setting the selection, so a field that refuses
    // interaction can be tested with the same helper.
    events->Click(*f->sceneObject().GetComponent<RectTransform>());
    Step();
  }
  void Type(const std::string& text) {
    // The whole string arrives as a single text input, however many characters it holds. With
    // nothing focused it reaches no field.
    events->TextInput(text);
    Step();
  }
  void Key(KeyCode key, bool shift = false, bool control = false) {
    events->KeyDown(key, shift, control);
    Step();
  }

  Canvas* canvas = nullptr;
  EventSystem* events = nullptr;
  InputField* field = nullptr;
};

TEST_F(InputFieldTest, TypedTextGoesToTheFocusedFieldOnly) {
  auto* other = MakeField("Other", {100, 200, 200, 40});
  Type("lost");  // nothing focused yet
  EXPECT_EQ(field->text(), "");
  Focus(field);
  EXPECT_TRUE(field->isFocused());
  Type("Ab");
  Type("游戏");
  EXPECT_EQ(field->text(), "Ab游戏");
  // The caret counts code points: A, b and two Chinese characters make 4, though the text is 8
  // bytes long.
  EXPECT_EQ(field->caretPosition(), 4);
  EXPECT_EQ(field->textComponent->text, "Ab游戏");
  Focus(other);
  EXPECT_FALSE(field->isFocused());
  EXPECT_TRUE(other->isFocused());
  Type("x");
  EXPECT_EQ(field->text(), "Ab游戏");
  EXPECT_EQ(other->text(), "x");
  // A press on nothing selectable takes the focus away.
  events->Click(Vector2{5, 5});
  Step();
  EXPECT_FALSE(other->isFocused());
  EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
  // A focused field that is destroyed leaves nothing selected; typing then goes nowhere.
  Focus(other);
  // From here on the pointer to the destroyed field must not be used, so the remaining checks go
  // through the event system and the first field.
  Destroy(&other->sceneObject());
  Step();
  EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
  Type("y");
  Key(KeyCode::Backspace);
  EXPECT_EQ(field->text(), "Ab游戏");
}

TEST_F(InputFieldTest, DeletionAndCaretStepsByGrapheme) {
  struct Edit {
    const char* what;
    std::string start;
    // Each entry is key, shift, control, so {A, false, true} is Ctrl+A and a lone key has no
    // modifiers.
    std::vector<KeyEventData> keys;
    std::string text;
    // Counted in code points, even though steps go by grapheme: one left step in "a" plus the
    // accented e moves from 3 to 1.
    int caret;
  };
  // Rows without a Home key rely on the caret standing at the end once the text is set and the
  // field focused. In the collapse row, two shift-lefts in "abc" select "bc" (1 to 3), the plain
  // left drops the selection and lands on 1 rather than 0, and Delete then removes the b, leaving
  // "ac".
  const Edit edits[] = {
      {"backspace over a three-byte character", "a游", {{KeyCode::Backspace}}, "a", 1},
      {"backspace over a combining accent", "x" + kAcute, {{KeyCode::Backspace}}, "x", 1},
      {"backspace over a ZWJ sequence", "a" + kFamily, {{KeyCode::Backspace}}, "a", 1},
      {"backspace at the start", "ab", {{KeyCode::Home}, {KeyCode::Backspace}}, "ab", 0},
      {"left over a grapheme then insert", "a" + kAcute, {{KeyCode::LeftArrow}}, "a" + kAcute, 1},
      {"delete forward a ZWJ sequence", kFamily + "b", {{KeyCode::Home}, {KeyCode::Delete}}, "b", 0},
      {"delete at the end", "ab", {{KeyCode::Delete}}, "ab", 2},
      {"right stops at the end", "ab", {{KeyCode::RightArrow}}, "ab", 2},
      {"shift-left selects, backspace deletes it",
       "abc",
       {{KeyCode::LeftArrow, true}, {KeyCode::LeftArrow, true}, {KeyCode::Backspace}},
       "a",
       1},
      {"left collapses a selection to its start",
       "abc",
       {{KeyCode::LeftArrow, true}, {KeyCode::LeftArrow, true}, {KeyCode::LeftArrow}, {KeyCode::Delete}},
       "ac",
       1},
      {"select all and delete", "游戏" + kAcute, {{KeyCode::A, false, true}, {KeyCode::Delete}}, "", 0},
      {"home then end", "abc", {{KeyCode::Home}, {KeyCode::End}, {KeyCode::Backspace}}, "ab", 2},
  };
  for (const Edit& edit : edits) {
    field->SetText(edit.start);
    Focus(field);
    for (const KeyEventData& key : edit.keys) Key(key.key, key.shift, key.control);
    EXPECT_EQ(field->text(), edit.text) << edit.what;
    EXPECT_EQ(field->caretPosition(), edit.caret) << edit.what;
  }
  // Typing replaces a selection at the caret.
  field->SetText("hello");
  Focus(field);
  Key(KeyCode::Home);
  // Shift-right from the start selects just the h, so the J replaces it and "ello" stays.
  Key(KeyCode::RightArrow, true);
  Type("J");
  EXPECT_EQ(field->text(), "Jello");
  // A caret set inside a grapheme snaps back to its start.
  field->SetText("a" + kAcute);
  // Position 2 lies between the e and its combining accent; the grapheme starts at 1.
  field->SetCaretPosition(2);
  EXPECT_EQ(field->caretPosition(), 1);
}

TEST_F(InputFieldTest, ContentTypesAndTheLimitFilterWhatIsTyped) {
  struct Typing {
    InputContentType type;
    // In code points; 0 means no limit.
    int limit;
    // Typed one after another, so a filter has to take account of what earlier pieces left in the
    // field.
    std::vector<std::string> pieces;
    std::string text;
  };
  // For the decimal row, "-1.5." loses its second point and "x2" loses the x, giving "-1.52". In
  // the last row each invalid byte takes one of the 4 places, leaving two for "ab". Its literal is
  // split because a hex escape would otherwise swallow the a and b as further digits.
  const Typing cases[] = {
      {InputContentType::Standard, 0, {"a\nb", "\t游"}, "ab游"},
      {InputContentType::IntegerNumber, 0, {"-1-2", "a.3"}, "-123"},
      {InputContentType::DecimalNumber, 0, {"-1.5.", "x2"}, "-1.52"},
      {InputContentType::Alphanumeric, 0, {"ab c_9", "游"}, "abc9"},
      {InputContentType::Standard, 3, {"ab", "游戏"}, "ab游"},
      // A grapheme of two code points does not fit in one place left.
      {InputContentType::Standard, 2, {"a", kAcute}, "a"},
      {InputContentType::Standard,
       4,
       {"\xFF\xFE", "abc"},
       "\xFF\xFE"
       "ab"},
  };
  for (const Typing& c : cases) {
    // Type and limit are set before the text is cleared, so the row's own rules are in force for
    // everything that follows, and nothing typed in the previous row remains.
    field->contentType = c.type;
    field->characterLimit = c.limit;
    field->SetText("");
    Focus(field);
    for (const std::string& piece : c.pieces) Type(piece);
    EXPECT_EQ(field->text(), c.text) << "type " << static_cast<int>(c.type) << " limit " << c.limit;
  }
  // A value set from code is clipped to the limit too.
  field->characterLimit = 2;
  field->SetText("游戏者");
  EXPECT_EQ(field->text(), "游戏");
  // A minus cannot go after digits typed earlier, nor a digit before it.
  field->characterLimit = 0;
  // The limit was lifted first because "-5" would already fill the earlier limit of 2, and the
  // characters would then be refused for the wrong reason.
  field->contentType = InputContentType::IntegerNumber;
  field->SetText("-5");
  // In front of the minus, the 7 is refused as a digit before the sign and the "-" as a second
  // sign.
  field->SetCaretPosition(0);
  field->Insert("7-");
  EXPECT_EQ(field->text(), "-5");
}

TEST_F(InputFieldTest, PasswordShowsOneAsteriskAGrapheme) {
  field->contentType = InputContentType::Password;
  Focus(field);
  // Four graphemes made of seven code points, so counting code points would show seven asterisks.
  Type("p" + kAcute + "游" + kFamily);
  Step();
  EXPECT_EQ(field->text(), "p" + kAcute + "游" + kFamily);
  EXPECT_EQ(field->textComponent->text, "****");
  EXPECT_EQ(field->displayedText(), "****");
}

TEST_F(InputFieldTest, EventsFollowChangesSubmitAndEndOfEditing) {
  std::vector<std::string> changed, submitted, ended;
  field->onValueChanged.Add(Callback<std::string>::FromFunction([&](std::string v) { changed.push_back(v); }));
  field->onSubmit.Add(Callback<std::string>::FromFunction([&](std::string v) { submitted.push_back(v); }));
  field->onEndEdit.Add(Callback<std::string>::FromFunction([&](std::string v) { ended.push_back(v); }));
  Focus(field);
  Type("ab");
  Key(KeyCode::Backspace);
  Key(KeyCode::Home);
  Key(KeyCode::Backspace);  // nothing to delete: no change
  Type("\n");               // filtered away: no change
  // "ab" is reported once, because it was typed as one input; the backspace gives the second
  // entry.
  EXPECT_EQ(changed, (std::vector<std::string>{"ab", "a"}));
  Key(KeyCode::Return);
  EXPECT_EQ(submitted, std::vector<std::string>{"a"});
  EXPECT_EQ(ended, std::vector<std::string>{"a"});
  EXPECT_FALSE(field->isFocused());
  Type("z");  // editing ended with the submit
  EXPECT_EQ(field->text(), "a");
  Focus(field);
  // Escape ends editing without submitting: the end count rises to 2 while the submit count stays
  // at 1.
  Key(KeyCode::Escape);
  EXPECT_EQ(submitted.size(), 1u);
  EXPECT_EQ(ended.size(), 2u);
  field->interactable = false;
  Focus(field);
  Type("q");
  EXPECT_EQ(field->text(), "a") << "a field that is not interactable takes no typing";
}

TEST_F(InputFieldTest, PlaceholderShowsByTheRuleOfEachKind) {
  auto* ex = MakeField<InputFieldEx>("Chat", {100, 200, 200, 40});
  struct State {
    const char* what;
    bool focused;
    std::string text;
    // The kinds differ only when empty and focused: the plain field keeps its placeholder, the Ex
    // one hides it.
    bool plainShows, exShows;
  };
  const State states[] = {
      {"empty, not focused", false, "", true, true},
      {"empty, focused", true, "", true, false},
      {"filled, focused", true, "x", false, false},
      {"filled, not focused", false, "x", false, false},
  };
  for (const State& s : states) {
    // The casts give both list entries one pointer type. Each field is checked before the next is
    // touched, since focusing one takes the focus from the other.
    for (InputField* f : {static_cast<InputField*>(field), static_cast<InputField*>(ex)}) {
      f->SetText(s.text);
      if (s.focused) Focus(f);
      else events->SetSelectedGameObject(nullptr);
      // Focus has already stepped, but the deselecting branch has not, and the placeholder is
      // checked after a step.
      Step();
      const bool expected = f == ex ? s.exShows : s.plainShows;
      EXPECT_EQ(f->placeholder->enabled(), expected) << s.what << (f == ex ? " (Ex)" : "");
    }
  }
  // MakeField builds both texts alike, so this difference comes from the kind of field.
  EXPECT_TRUE(ex->textComponent->supportRichText);
  EXPECT_FALSE(field->textComponent->supportRichText);
}

}  // namespace
}  // namespace skiff::test
