// Typed views over untyped dictionaries.
//
// DictionaryView<TKey, TValue> keeps its values as std::any under typed keys, so one map
// implementation serves every value type; DictionaryObjectView<TKey, TValue> keeps the keys
// untyped as well (an UntypedKey carries the typed key's hash and equality with it). Reading a
// missing key with operator[] fails with KeyNotFoundException; Set stores or replaces; Add
// refuses a key that is present with ArgumentException.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/CollectionErrors.h"

namespace skiff {

namespace dictionary_detail {

// Walks an untyped map and hands out typed (key, value) pairs.
template <class Map, class Key, class Value, class KeyOf>
class TypedPairIterator {
 public:
  using Inner = typename Map::const_iterator;
  explicit TypedPairIterator(Inner it) : it_(it) {}
  std::pair<const Key&, const Value&> operator*() const {
    return {KeyOf{}(it_->first), std::any_cast<const Value&>(it_->second)};
  }
  TypedPairIterator& operator++() {
    ++it_;
    return *this;
  }
  bool operator==(const TypedPairIterator& o) const { return it_ == o.it_; }
  bool operator!=(const TypedPairIterator& o) const { return it_ != o.it_; }

 private:
  Inner it_;
};

}  // namespace dictionary_detail

template <class TKey, class TValue>
class DictionaryView {
  using Context_t = std::unordered_map<TKey, std::any>;
  struct KeyOf {
    const TKey& operator()(const TKey& k) const { return k; }
  };

 public:
  int Count() const { return static_cast<int>(Context.size()); }

  const TValue& operator[](const TKey& key) const {
    auto it = Context.find(key);
    if (it == Context.end()) throw KeyNotFoundException();
    return std::any_cast<const TValue&>(it->second);
  }
  void Set(const TKey& key, TValue value) { Context[key] = std::move(value); }
  void Add(const TKey& key, TValue value) {
    if (!Context.emplace(key, std::move(value)).second)
      throw ArgumentException("An item with the same key has already been added.");
  }
  void Clear() { Context.clear(); }
  bool ContainsKey(const TKey& key) const { return Context.find(key) != Context.end(); }
  bool Remove(const TKey& key) { return Context.erase(key) > 0; }
  bool TryGetValue(const TKey& key, TValue& value) const {
    auto it = Context.find(key);
    if (it == Context.end()) {
      value = TValue{};
      return false;
    }
    value = std::any_cast<const TValue&>(it->second);
    return true;
  }

  std::vector<TKey> Keys() const {
    std::vector<TKey> keys;
    keys.reserve(Context.size());
    for (const auto& entry : Context) keys.push_back(entry.first);
    return keys;
  }
  // The untyped entries themselves.
  const Context_t& GetContextEnumerator() const { return Context; }

  using Iterator = dictionary_detail::TypedPairIterator<Context_t, TKey, TValue, KeyOf>;
  Iterator begin() const { return Iterator(Context.begin()); }
  Iterator end() const { return Iterator(Context.end()); }

 protected:
  Context_t Context;
};

// A key stored untyped: it remembers how to hash and compare the value it holds.
struct UntypedKey {
  std::any value;
  std::size_t hash = 0;
  bool (*equals)(const std::any&, const std::any&) = nullptr;

  template <class K>
  static UntypedKey Of(const K& key) {
    return UntypedKey{std::any(key), std::hash<K>{}(key), [](const std::any& a, const std::any& b) {
                        const K* x = std::any_cast<K>(&a);
                        const K* y = std::any_cast<K>(&b);
                        return x != nullptr && y != nullptr && *x == *y;
                      }};
  }
  bool operator==(const UntypedKey& other) const { return hash == other.hash && equals(value, other.value); }
};

struct UntypedKeyHash {
  std::size_t operator()(const UntypedKey& k) const { return k.hash; }
};

template <class TKey, class TValue>
class DictionaryObjectView {
  using Context_t = std::unordered_map<UntypedKey, std::any, UntypedKeyHash>;
  struct KeyOf {
    const TKey& operator()(const UntypedKey& k) const { return std::any_cast<const TKey&>(k.value); }
  };

 public:
  int Count() const { return static_cast<int>(Context.size()); }

  const TValue& operator[](const TKey& key) const {
    auto it = Context.find(UntypedKey::Of(key));
    if (it == Context.end()) throw KeyNotFoundException();
    return std::any_cast<const TValue&>(it->second);
  }
  void Set(const TKey& key, TValue value) { Context[UntypedKey::Of(key)] = std::move(value); }
  void Add(const TKey& key, TValue value) {
    if (!Context.emplace(UntypedKey::Of(key), std::move(value)).second)
      throw ArgumentException("An item with the same key has already been added.");
  }
  void Clear() { Context.clear(); }
  bool ContainsKey(const TKey& key) const { return Context.find(UntypedKey::Of(key)) != Context.end(); }
  bool Remove(const TKey& key) { return Context.erase(UntypedKey::Of(key)) > 0; }
  bool TryGetValue(const TKey& key, TValue& value) const {
    auto it = Context.find(UntypedKey::Of(key));
    if (it == Context.end()) {
      value = TValue{};
      return false;
    }
    value = std::any_cast<const TValue&>(it->second);
    return true;
  }

  using Iterator = dictionary_detail::TypedPairIterator<Context_t, TKey, TValue, KeyOf>;
  Iterator begin() const { return Iterator(Context.begin()); }
  Iterator end() const { return Iterator(Context.end()); }

 protected:
  Context_t Context;
};

}  // namespace skiff
