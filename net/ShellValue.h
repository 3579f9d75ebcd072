// One argument that crosses between the game and its native shell: a text, an integer, a
// number or a boolean. A platform's activity call takes typed objects, so Lua's numbers and
// booleans reach an activity method as what they are, not as their text.
//
// The text shell protocol (ShellInput's lines) carries arguments as text. There a typed
// argument has a typed form, and everything else is plain text, as before:
//
//     #i:42    an integer (decimal, 64-bit, an optional "-")
//     #n:1.5   a number (decimal or exponent form; also "inf", "nan" as the C library reads them)
//     #b:true  a boolean ("true" or "false")
//     ##text   the text "#text": a leading "#" of a plain text is doubled when written
//
// Any other text, a lone "#" included, reads as the plain text it is. Text() is the plain text
// of any value ("42", "1.5", "true"), for methods that take texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace skiff {

class ShellValue {
 public:
  enum class Kind { Text, Integer, Number, Boolean };

  ShellValue() = default;
  ShellValue(std::string text) : m_value(std::move(text)) {}
  ShellValue(const char* text) : m_value(std::string(text)) {}
  static ShellValue Integer(std::int64_t value) { return ShellValue(Value(value)); }
  static ShellValue Number(double value) { return ShellValue(Value(value)); }
  static ShellValue Boolean(bool value) { return ShellValue(Value(value)); }

  Kind kind() const { return static_cast<Kind>(m_value.index()); }
  // The plain text of the value.
  std::string Text() const;
  // The value as the text protocol writes it (above).
  std::string Encode() const;
  // Reads an argument of the text protocol: a typed form, or plain text.
  static ShellValue Decode(std::string_view text);

  const std::string* AsText() const { return std::get_if<std::string>(&m_value); }
  const std::int64_t* AsInteger() const { return std::get_if<std::int64_t>(&m_value); }
  const double* AsNumber() const { return std::get_if<double>(&m_value); }
  const bool* AsBoolean() const { return std::get_if<bool>(&m_value); }

  bool operator==(const ShellValue&) const = default;

 private:
  using Value = std::variant<std::string, std::int64_t, double, bool>;  // in Kind's order
  explicit ShellValue(Value value) : m_value(std::move(value)) {}
  Value m_value;
};

}  // namespace skiff
