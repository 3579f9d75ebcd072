// InputField: a one-line text box edited through the event system's keyboard input. A press on
// it selects it (focus); typed text is inserted at the caret, replacing the selection; the
// caret and the selection move and delete by grapheme (ICU's, so "é" made of two code points or
// an emoji sequence is one step); Return submits and ends editing, Escape only ends it.
//
// The value is `text`. `characterLimit` (0: none) counts code points, each invalid byte as one,
// and an insertion keeps only the whole graphemes that fit. The content type filters what is
// typed: integer (digits, a leading "-"), decimal (digits, a leading "-", one "."),
// alphanumeric (ASCII letters and digits), standard and password (anything but control
// characters); a password shows one `asteriskChar` per grapheme. Positions for Lua and tests are
// in code points; inside they are byte offsets on grapheme boundaries.
//
// Every frame (LateUpdate) it writes what it shows into `textComponent` and enables the
// `placeholder` while the value is empty. onValueChanged follows each change of the value,
// onSubmit a Return, onEndEdit the loss of focus (after a Return too), all with the value.
//
// InputFieldEx is the rich-text kind: its text component keeps rich text on, and its
// placeholder shows only while the value is empty and the field is not being edited.
#pragma once

#include <cstddef>
#include <string>

#include "engine/Callback.h"
#include "engine/Ref.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"

namespace skiff::engine {

class Graphic;
class Text;

enum class InputContentType { Standard = 0, IntegerNumber = 1, DecimalNumber = 2, Alphanumeric = 3, Password = 4 };

class InputField : public Selectable, public ISelectHandler, public IDeselectHandler, public ITextInputHandler {
 public:
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  int characterLimit = 0;
  InputContentType contentType = InputContentType::Standard;
  char asteriskChar = '*';
  EventList<std::string> onValueChanged;
  EventList<std::string> onSubmit;
  EventList<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the value as given (clipped to the limit), the caret at its end; onValueChanged if it changed.
  void SetText(const std::string& value);
  void SetTextWithoutNotify(const std::string& value);

  bool isFocused() const { return focused_; }
  // Focus through the current event system (so the field before loses it), or directly without one.
  void ActivateInputField();
  void DeactivateInputField();

  // Caret and selection anchor in code points; setting snaps to the grapheme boundary at or before.
  int caretPosition() const;
  void SetCaretPosition(int codePoints);
  int selectionAnchorPosition() const;
  void SetSelectionAnchorPosition(int codePoints);
  bool hasSelection() const { return caret_ != anchor_; }
  std::string selectedText() const;

  // What the text component shows now: the value, or its mask for a password.
  std::string displayedText() const;
  // Whether the placeholder should show now (the rule of this kind of field).
  virtual bool PlaceholderVisible() const { return text_.empty(); }

  // The editing operations the keys map to, public for code that edits directly.
  void Insert(const std::string& typed);
  void Backspace();
  void DeleteForward();
  void MoveLeft(bool extend);
  void MoveRight(bool extend);
  void MoveHome(bool extend);
  void MoveEnd(bool extend);
  void SelectAll();

  void OnSelect() override;
  void OnDeselect() override;
  void OnTextInput(const std::string& typed) override;
  void OnKey(const KeyEventData& key) override;
  void Start() override;
  void LateUpdate() override;
  void OnDisable() override;

 protected:
  virtual bool ShowsRichText() const { return false; }

 private:
  std::string Filter(const std::string& typed) const;
  std::size_t ByteOfCodePoint(int codePoints) const;
  std::size_t SnapToGrapheme(std::size_t byte) const;
  std::size_t PreviousGrapheme(std::size_t byte) const;
  std::size_t NextGrapheme(std::size_t byte) const;
  void Move(std::size_t to, bool extend);
  void EraseSelection();
  void Changed();
  void Refresh();

  std::string text_;
  std::size_t caret_ = 0, anchor_ = 0;
  bool focused_ = false;
};

class InputFieldEx : public InputField {
 public:
  bool PlaceholderVisible() const override { return text().empty() && !isFocused(); }

 protected:
  bool ShowsRichText() const override { return true; }
};

}  // namespace skiff::engine
