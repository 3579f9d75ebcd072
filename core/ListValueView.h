// A list of values kept in one array of T, with its own growth and a version stamp that lets an
// enumerator notice a change made under it.
//
// Every structural change (add, remove, clear, capacity change, element store) bumps
// `_version`. An Enumerator remembers the version it was made at; each step and Reset() checks
// it first and fails with InvalidOperationException once the list was changed, and with
// ObjectDisposedException once the enumerator itself was released. Growth: the largest of
// twice the capacity, DefaultCapacity (4) and the count needed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/CollectionErrors.h"

namespace skiff {

class ListValueViewBase {
 public:
  static constexpr int DefaultCapacity = 4;

  virtual ~ListValueViewBase() = default;
  int Count() const { return _size; }

 protected:
  int _size = 0;
  int _version = 0;
};

template <class T>
class ListValueView : public ListValueViewBase {
 public:
  ListValueView() = default;
  explicit ListValueView(int capacity) {
    if (capacity < 0) throw ArgumentOutOfRangeException("capacity");
    _items.resize(static_cast<std::size_t>(capacity));
  }

  int Capacity() const { return static_cast<int>(_items.size()); }
  void SetCapacity(int value) {
    if (value < _size) throw ArgumentOutOfRangeException("value", "capacity was less than the current size.");
    if (value == Capacity()) return;
    std::vector<T> items(static_cast<std::size_t>(value));
    std::move(_items.begin(), _items.begin() + _size, items.begin());
    _items.swap(items);
    ++_version;
  }

  T& operator[](int index) {
    CheckIndex(index);
    return _items[static_cast<std::size_t>(index)];
  }
  const T& operator[](int index) const {
    CheckIndex(index);
    return _items[static_cast<std::size_t>(index)];
  }
  // A store through Set counts as a change (enumerators made before it fail).
  void Set(int index, T value) {
    CheckIndex(index);
    _items[static_cast<std::size_t>(index)] = std::move(value);
    ++_version;
  }

  void Add(T item) {
    if (_size == Capacity()) Grow(_size + 1);
    _items[static_cast<std::size_t>(_size++)] = std::move(item);
    ++_version;
  }

  // Clears every slot of the array, not only those in use.
  void Clear() {
    std::fill(_items.begin(), _items.end(), T{});
    _size = 0;
    ++_version;
  }

  void RemoveAt(int index) {
    CheckIndex(index);
    RemoveRange(index, 1);
  }

  void RemoveRange(int index, int count) {
    if (index < 0) throw ArgumentOutOfRangeException("index");
    if (count < 0) throw ArgumentOutOfRangeException("count");
    if (_size - index < count) throw ArgumentException("index and count exceed length of list");
    if (count == 0) return;
    auto first = _items.begin() + index;
    std::move(first + count, _items.begin() + _size, first);
    std::fill(_items.begin() + (_size - count), _items.begin() + _size, T{});
    _size -= count;
    ++_version;
  }

  int IndexOf(const T& item) const { return IndexOf(item, 0, _size); }
  int IndexOf(const T& item, int index) const {
    if (index < 0 || index > _size) throw ArgumentOutOfRangeException("index");
    return IndexOf(item, index, _size - index);
  }
  int IndexOf(const T& item, int index, int count) const {
    if (index < 0 || count < 0 || index > _size || _size - index < count)
      throw ArgumentOutOfRangeException("index", "index and count exceed length of list");
    for (int i = index; i < index + count; ++i)
      if (_items[static_cast<std::size_t>(i)] == item) return i;
    return -1;
  }

  class Enumerator {
   public:
    explicit Enumerator(const ListValueView* list) : list_(list), version_(list->_version) {}

    // Advances; false at the end.
    bool MoveNext() {
      Verify();
      if (index_ < list_->_size) {
        current_ = &list_->_items[static_cast<std::size_t>(index_++)];
        return true;
      }
      current_ = nullptr;
      index_ = list_->_size + 1;
      return false;
    }
    const T& Current() const {
      if (current_ == nullptr)
        throw InvalidOperationException("Enumeration has either not started or has already finished.");
      return *current_;
    }
    void Reset() {
      Verify();
      index_ = 0;
      current_ = nullptr;
    }
    void Dispose() { list_ = nullptr; }

   private:
    void Verify() const {
      if (list_ == nullptr) throw ObjectDisposedException("ListValueView.Enumerator");
      if (version_ != list_->_version)
        throw InvalidOperationException("Collection was modified; enumeration operation may not execute.");
    }

    const ListValueView* list_;
    int version_;
    int index_ = 0;
    const T* current_ = nullptr;
  };
  Enumerator GetEnumerator() const { return Enumerator(this); }

  // Range-for over the checked enumerator: a change during the loop throws at the next step.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;
    Iterator() = default;
    explicit Iterator(const ListValueView* list) : enumerator_(Enumerator(list)) { Advance(); }
    const T& operator*() const { return enumerator_->Current(); }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    bool operator==(const Iterator& other) const { return done_ == other.done_; }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

   private:
    void Advance() { done_ = !enumerator_->MoveNext(); }
    std::optional<Enumerator> enumerator_;
    bool done_ = true;
  };
  Iterator begin() const { return Iterator(this); }
  Iterator end() const { return Iterator(); }

 private:
  void CheckIndex(int index) const {
    if (index < 0 || index >= _size) throw ArgumentOutOfRangeException("index");
  }
  void Grow(int needed) { SetCapacity(std::max({Capacity() * 2, DefaultCapacity, needed})); }

  std::vector<T> _items;
};

}  // namespace skiff
