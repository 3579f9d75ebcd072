/*
 * Turns a ShellValue into plain text or into its line-protocol form, and reads that form back.
 * Encode builds on Text and adds the prefix, while Decode undoes it with the two strict parsers.
 * Text that fails to parse as typed is kept as it stands, so Decode has no error result.
 */
#include "net/ShellValue.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace skiff {
namespace {

// The shortest text that reads back as the same double.
std::string NumberText(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

// The whole text must be consumed: "42x", "+42" and a value beyond 64 bits give nullopt, and
// Decode then keeps the argument as text.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(std::string_view text) {
  if (text.empty() || text.front() == ' ') return std::nullopt;
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string ShellValue::Text() const {
  switch (kind()) {
    case Kind::Text:
      return *AsText();
    case Kind::Integer:
      return std::to_string(*AsInteger());
    case Kind::Number:
      return NumberText(*AsNumber());
    case Kind::Boolean:
      return *AsBoolean() ? "true" : "false";
  }
  return {};
}

std::string ShellValue::Encode() const {
  switch (kind()) {
    case Kind::Text:
      // Doubling keeps a text that looks typed a text: "#i:42" is written "##i:42", and Decode
      // strips one "#" again.
      return AsText()->starts_with('#') ? "#" + *AsText() : *AsText();
    case Kind::Integer:
      return "#i:" + Text();
    case Kind::Number:
      return "#n:" + Text();
    case Kind::Boolean:
      return "#b:" + Text();
  }
  return {};
}

ShellValue ShellValue::Decode(std::string_view text) {
  if (text.starts_with("##")) return ShellValue(std::string(text.substr(1)));
  const std::string_view rest = text.size() > 3 ? text.substr(3) : std::string_view();
  if (text.starts_with("#i:"))
    if (auto value = ParseInteger(rest)) return Integer(*value);
  if (text.starts_with("#n:"))
    if (auto value = ParseNumber(rest)) return Number(*value);
  if (text == "#b:true") return Boolean(true);
  if (text == "#b:false") return Boolean(false);
  return ShellValue(std::string(text));
}

}  // namespace skiff
