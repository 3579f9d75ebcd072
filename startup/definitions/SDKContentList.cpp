// Parsing of the information block; see SDKContentList.h.
#include "startup/definitions/SDKContentList.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace skiff {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads as many characters from b as a has. The
  // casts are needed since std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The member whose name matches without regard to case; an exact match wins over others.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name) {
  if (const auto exact = object.find(name); exact != object.end()) return &*exact;
  // nlohmann::json keeps keys sorted, so with several inexact matches the first in byte order
  // wins: "TOKEN" is taken before "Token".
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (EqualsIgnoringCase(it.key(), name)) return &it.value();
  }
  return nullptr;
}

// The index counts from zero, so a fault in the second entry is reported as entry 1.
[[noreturn]] void Fail(size_t index, const std::string& problem) {
  throw SDKContentFormatError("information block entry " + std::to_string(index) + ": " + problem);
}

}  // namespace

std::optional<std::vector<SDKContent>> ParseSDKContentList(std::string_view text) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    throw SDKContentFormatError(std::string("information block is not valid JSON: ") + error.what());
  }
  // Kept distinct from "[]", which gives an empty vector, so the caller can tell the two apart.
  if (root.is_null()) return std::nullopt;
  if (!root.is_array()) throw SDKContentFormatError("information block must be a JSON array");

  std::vector<SDKContent> entries;
  entries.reserve(root.size());
  for (size_t i = 0; i < root.size(); ++i) {
    const nlohmann::json& entry = root[i];
    // The first bad entry throws and the entries gathered so far are discarded; a caller gets the
    // whole list or none of it.
    if (!entry.is_object()) Fail(i, "must be an object");
    const nlohmann::json* token = FindMember(entry, "token");
    if (token == nullptr || !token->is_string()) Fail(i, "\"token\" must be a string");
    const nlohmann::json* content = FindMember(entry, "content");
    std::string value;
    // {"Token": "a"} yields the pair "a" and "", while a content of 5 is refused rather than
    // converted to text.
    if (content != nullptr && !content->is_null()) {
      if (!content->is_string()) Fail(i, "\"content\" must be a string");
      value = content->get<std::string>();
    }
    entries.emplace_back(token->get<std::string>(), std::move(value));
  }
  return entries;
}

}  // namespace skiff
