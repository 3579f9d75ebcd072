// A dictionary that is stored as two parallel lists, the form a scene or template file keeps.
//
// AddNode writes to the lists only; the dictionary itself is rebuilt from them at
// OnAfterDeserialize, which keeps the first of any repeated key and reports the others
// ("重复的Key") on the engine's error log. The map is ordinary otherwise: callers read and
// write it directly between loads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace skiff {

template <class TKey, class TValue>
class SerializableDictionary : public std::unordered_map<TKey, TValue> {
 public:
  void ClearNode() {
    _keys.clear();
    _values.clear();
    this->clear();
  }

  // False, and nothing changes, when the key is already listed.
  bool AddNode(const TKey& key, const TValue& value) {
    if (std::find(_keys.begin(), _keys.end(), key) != _keys.end()) return false;
    // The value may be an element of the key list (or the key of the value list): copy it
    // before the key list grows and moves its elements.
    TValue copy = value;
    _keys.push_back(key);
    _values.push_back(std::move(copy));
    return true;
  }

  void OnBeforeSerialize() {}

  void OnAfterDeserialize() {
    this->clear();
    const std::size_t n = std::min(_keys.size(), _values.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (!this->emplace(_keys[i], _values[i]).second) engine::Log::Error("重复的Key");
    }
  }

  // The serialised form, for the file codec.
  const std::vector<TKey>& keys() const { return _keys; }
  const std::vector<TValue>& values() const { return _values; }
  std::vector<TKey>& keys() { return _keys; }
  std::vector<TValue>& values() { return _values; }

 private:
  std::vector<TKey> _keys;
  std::vector<TValue> _values;
};

}  // namespace skiff
