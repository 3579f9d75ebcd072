// Graphemes are recomputed from the value at each edit: a field holds a line, not a document.
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/text/Utf8.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace skiff::engine {
namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Covers tab, newline, DEL and the range 0x80 to 0x9F. Filter refuses these in typed text; SetText
// does not pass through here.
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

}  // namespace

// Does not apply the content type; the limit alone shortens the value. With a limit of 3, "ab"
// followed by an "é" of two code points counts 1, 2, 4, so keep stays at 2 and the result is "ab".
void InputField::SetTextWithoutNotify(const std::string& value) {
  text_.clear();
  // Clipped at a grapheme boundary so the limit never splits a character the player sees.
  const auto bounds = GraphemeBoundaries(value);
  std::size_t keep = 0;
  std::size_t count = 0;
  for (std::size_t i = 1; i < bounds.size(); ++i) {
    count += CountCodePoints(std::string_view(value).substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
    if (characterLimit > 0 && count > static_cast<std::size_t>(characterLimit)) break;
    keep = bounds[i];
  }
  text_ = value.substr(0, keep);
  caret_ = anchor_ = text_.size();
  Refresh();
}

void InputField::SetText(const std::string& value) {
  const std::string before = text_;
  SetTextWithoutNotify(value);
  // The comparison is against the clipped result, so with a limit of 3, setting "abcd" over "abc"
  // raises no event.
  if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
  if (EventSystem* system = EventSystem::current()) system->SetSelectedGameObject(&sceneObject());
  else OnSelect();
}

void InputField::DeactivateInputField() {
  EventSystem* system = EventSystem::current();
  if (system && system->currentSelectedGameObject() == &sceneObject()) system->SetSelectedGameObject(nullptr);
  else OnDeselect();
}

// Stops at the end of the value, so a count that is too large gives text_.size(). The byte may
// fall inside a grapheme, which is why the setters pass it through SnapToGrapheme.
std::size_t InputField::ByteOfCodePoint(int codePoints) const {
  std::size_t at = 0;
  for (int n = 0; n < codePoints && at < text_.size(); ++n) at = DecodeUtf8At(text_, at).end;
  return at;
}

std::size_t InputField::SnapToGrapheme(std::size_t byte) const {
  const auto bounds = GraphemeBoundaries(text_);
  // upper_bound finds the first boundary past byte, so the one before it is at or before byte.
  // With boundaries 0, 3, 4, byte 2 snaps to 0 and byte 3 stays.
  const auto it = std::upper_bound(bounds.begin(), bounds.end(), byte);
  return it == bounds.begin() ? 0 : *(it - 1);
}

std::size_t InputField::PreviousGrapheme(std::size_t byte) const {
  const auto bounds = GraphemeBoundaries(text_);
  // lower_bound rather than upper_bound, because a byte already on a boundary must step back. With
  // boundaries 0, 3, 4, byte 3 gives 0, and byte 0 stays 0.
  const auto it = std::lower_bound(bounds.begin(), bounds.end(), byte);
  return it == bounds.begin() ? 0 : *(it - 1);
}

std::size_t InputField::NextGrapheme(std::size_t byte) const {
  const auto bounds = GraphemeBoundaries(text_);
  const auto it = std::upper_bound(bounds.begin(), bounds.end(), byte);
  return it == bounds.end() ? text_.size() : *it;
}

int InputField::caretPosition() const {
  return static_cast<int>(CountCodePoints(std::string_view(text_).substr(0, caret_)));
}

void InputField::SetCaretPosition(int codePoints) {
  caret_ = anchor_ = SnapToGrapheme(ByteOfCodePoint(std::max(0, codePoints)));
}

int InputField::selectionAnchorPosition() const {
  return static_cast<int>(CountCodePoints(std::string_view(text_).substr(0, anchor_)));
}

// Leaves the caret alone, so a selection is made by setting the caret first, which collapses both
// ends, and the anchor after it.
void InputField::SetSelectionAnchorPosition(int codePoints) {
  anchor_ = SnapToGrapheme(ByteOfCodePoint(std::max(0, codePoints)));
}

std::string InputField::selectedText() const {
  const auto [from, to] = std::minmax(caret_, anchor_);
  return text_.substr(from, to - from);
}

std::string InputField::displayedText() const {
  if (contentType != InputContentType::Password) return text_;
  // The list includes both ends, so n graphemes give n + 1 entries. An empty value relies on it
  // still holding one entry, as size() - 1 is unsigned.
  return std::string(GraphemeBoundaries(text_).size() - 1, asteriskChar);
}

std::string InputField::Filter(const std::string& typed) const {
  // Checked grapheme by grapheme against the value as it grows, so "-" and "." rules see what
  // came before in the same piece of typing.
  std::string value = text_;
  std::size_t caret = caret_;
  std::size_t count = CountCodePoints(value);
  std::string accepted;
  const auto bounds = GraphemeBoundaries(typed);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::string grapheme = typed.substr(bounds[i], bounds[i + 1] - bounds[i]);
    const auto points = DecodeUtf8(grapheme);
    const char32_t c = points.front().value;
    const bool single = points.size() == 1;
    // A caret in front of an existing minus refuses digits, dots and a second minus, so the sign
    // stays first.
    const bool minusFirst = !value.empty() && value.front() == '-';
    bool ok = true;
    switch (contentType) {
      case InputContentType::IntegerNumber:
      case InputContentType::DecimalNumber:
        if (!single) ok = false;
        else if (c == '-') ok = caret == 0 && !minusFirst;
        else if (c == '.')
          ok = contentType == InputContentType::DecimalNumber && value.find('.') == std::string::npos &&
               !(caret == 0 && minusFirst);
        else ok = IsDigit(c) && !(caret == 0 && minusFirst);
        break;
      case InputContentType::Alphanumeric:
        ok = single && (IsDigit(c) || IsAsciiLetter(c));
        break;
      case InputContentType::Standard:
      case InputContentType::Password:
        // Looks at the whole grapheme, since a carriage return with a line feed is one grapheme of
        // two code points.
        ok = std::none_of(points.begin(), points.end(), [](const Utf8CodePoint& p) { return IsControl(p.value); });
        break;
    }
    // A refused grapheme is skipped and the rest still tried: "1a2" typed into an empty integer
    // field gives "12".
    if (!ok) continue;
    // Stops rather than skips, so nothing later slips in past a piece that did not fit: with room
    // for one code point, a two-point "é" followed by "x" adds nothing.
    if (characterLimit > 0 && count + points.size() > static_cast<std::size_t>(characterLimit)) break;
    value.insert(caret, grapheme);
    caret += grapheme.size();
    count += points.size();
    accepted += grapheme;
  }
  return accepted;
}

void InputField::EraseSelection() {
  // from and to are references to caret_ and anchor_, not copies, so the text must be erased
  // before either is assigned.
  const auto [from, to] = std::minmax(caret_, anchor_);
  text_.erase(from, to - from);
  caret_ = anchor_ = from;
}

void InputField::Changed() {
  Refresh();
  onValueChanged.Invoke(text_);
}

void InputField::Insert(const std::string& typed) {
  // Compared at the end so that replacing a selection raises one event, and none when the same
  // text comes back. The selection goes before Filter runs, so its code points free room under the
  // limit.
  const std::string before = text_;
  if (hasSelection()) EraseSelection();
  const std::string accepted = Filter(typed);
  text_.insert(caret_, accepted);
  caret_ = anchor_ = caret_ + accepted.size();
  if (text_ != before) Changed();
}

void InputField::Backspace() {
  if (hasSelection()) EraseSelection();
  else if (caret_ > 0) {
    const std::size_t from = PreviousGrapheme(caret_);
    text_.erase(from, caret_ - from);
    caret_ = anchor_ = from;
  } else return;
  Changed();
}

void InputField::DeleteForward() {
  if (hasSelection()) EraseSelection();
  else if (caret_ < text_.size()) text_.erase(caret_, NextGrapheme(caret_) - caret_);
  else return;
  Changed();
}

// The anchor stays behind while extending, so the selection is whatever lies between it and the
// caret, in either direction.
void InputField::Move(std::size_t to, bool extend) {
  caret_ = to;
  if (!extend) anchor_ = to;
}

void InputField::MoveLeft(bool extend) {
  // Without shift a selection collapses to its start rather than stepping past it.
  if (!extend && hasSelection()) return Move(std::min(caret_, anchor_), false);
  Move(PreviousGrapheme(caret_), extend);
}

void InputField::MoveRight(bool extend) {
  if (!extend && hasSelection()) return Move(std::max(caret_, anchor_), false);
  Move(NextGrapheme(caret_), extend);
}

void InputField::MoveHome(bool extend) { Move(0, extend); }
void InputField::MoveEnd(bool extend) { Move(text_.size(), extend); }

void InputField::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void InputField::OnSelect() {
  if (!IsInteractable()) return;
  focused_ = true;
  caret_ = anchor_ = text_.size();
  Refresh();
}

void InputField::OnDeselect() {
  if (!focused_) return;
  // Cleared before the event, so a listener that deactivates the field again finds it unfocused
  // and onEndEdit does not repeat.
  focused_ = false;
  Refresh();
  onEndEdit.Invoke(text_);
}

void InputField::OnTextInput(const std::string& typed) {
  if (focused_ && IsInteractable()) Insert(typed);
}

void InputField::OnKey(const KeyEventData& key) {
  if (!focused_ || !IsInteractable()) return;
  switch (key.key) {
    case KeyCode::Backspace:
      return Backspace();
    case KeyCode::Delete:
      return DeleteForward();
    case KeyCode::LeftArrow:
      return MoveLeft(key.shift);
    case KeyCode::RightArrow:
      return MoveRight(key.shift);
    case KeyCode::Home:
      return MoveHome(key.shift);
    case KeyCode::End:
      return MoveEnd(key.shift);
    case KeyCode::A:
      if (key.control) SelectAll();
      return;
    case KeyCode::Return: {
      // A submit listener may destroy this field; the Ref tells whether it is still there before
      // editing ends.
      Ref<InputField> self(this);
      onSubmit.Invoke(text_);
      if (self) DeactivateInputField();
      return;
    }
    case KeyCode::Escape:
      return DeactivateInputField();
  }
}

void InputField::Start() { Refresh(); }
// Public fields such as contentType and asteriskChar change without notice, so the display is
// compared again each frame.
void InputField::LateUpdate() { Refresh(); }

void InputField::OnDisable() {
  if (focused_) DeactivateInputField();
}

void InputField::Refresh() {
  if (Text* shown = textComponent.get()) {
    const std::string display = displayedText();
    if (shown->text != display) shown->text = display;
    shown->supportRichText = ShowsRichText();
  }
  if (Graphic* hint = placeholder.get()) {
    const bool visible = PlaceholderVisible();
    if (hint->enabled() != visible) hint->SetEnabled(visible);
  }
}

}  // namespace skiff::engine
