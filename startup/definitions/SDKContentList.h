// The information block as it arrives from the native shell: a JSON array of objects whose
// members "token" (the key) and "content" (the value) are matched without regard to letter
// case. Parsing is kept apart from SDKInfo so the format can be checked without a scene.
//
// A text that is not JSON, or JSON of another shape (not an array, an entry that is not an
// object, a key that is not a string), is an error: the block is the shell's contract and a
// damaged one must stop the boot step loudly rather than leave half a dictionary behind.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skiff {

class SDKContentFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry of the block.
struct SDKContent {
  SDKContent() = default;
  SDKContent(std::string t, std::string c) : token(std::move(t)), content(std::move(c)) {}
  std::string token;
  std::string content;
  bool operator==(const SDKContent&) const = default;
};

// nullopt for the JSON text "null"; otherwise the entries in order. A missing or null
// "content" reads as "". Throws SDKContentFormatError.
std::optional<std::vector<SDKContent>> ParseSDKContentList(std::string_view text);

}  // namespace skiff
