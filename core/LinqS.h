// Small array helpers that allocate exactly what they return. A "null array" is a null
// pointer on the way in and an empty optional on the way out, kept apart from an empty array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ListView.h"

namespace skiff {

struct LinqS {
  // A list with the same strings; nothing for a null array.
  static std::optional<std::vector<std::string>> ToStringList(const std::vector<std::string>* array) {
    if (array == nullptr) return std::nullopt;
    return *array;
  }

  // A new array without the first n elements (all of them when n is negative).
  template <class T>
  static std::vector<T> Skip(const std::vector<T>& array, int n) {
    const std::size_t skip = n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), array.size());
    return std::vector<T>(array.begin() + static_cast<std::ptrdiff_t>(skip), array.end());
  }

  // Exactly n slots holding the first elements; slots beyond the source stay null.
  template <class T>
  static std::vector<std::optional<T>> Take(const std::vector<T>& array, int n) {
    std::vector<std::optional<T>> taken(n <= 0 ? 0 : static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < taken.size() && i < array.size(); ++i) taken[i] = array[i];
    return taken;
  }

  static std::vector<std::string> Where(const std::vector<std::string>& array,
                                        const std::function<bool(const std::string&)>& predicate) {
    // By index over the length at the call: a predicate that changes the array (it may hold
    // it by another name) neither moves the walk's storage nor extends the walk.
    std::vector<std::string> matching;
    const std::size_t count = array.size();
    for (std::size_t i = 0; i < count && i < array.size(); ++i) {
      const std::string item = array[i];
      if (predicate(item)) matching.push_back(item);
    }
    return matching;
  }

  // False for a null or empty array.
  static bool Contains(const std::vector<std::string>* array, const std::string& item) {
    return array != nullptr && std::find(array->begin(), array->end(), item) != array->end();
  }

  // A typed copy; nothing for a null view.
  template <class T>
  static std::optional<std::vector<T>> ToArray(const ListView<T>* view) {
    if (view == nullptr) return std::nullopt;
    return std::vector<T>(view->begin(), view->end());
  }
};

}  // namespace skiff
