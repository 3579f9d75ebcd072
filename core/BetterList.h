// A growable array that shows its storage: callers read and fill `buffer` directly and use
// `size` as the count, so hot loops need neither copies nor an iterator.
//
// `buffer` is a std::vector whose length *is* the buffer length (every slot exists; slots at
// `size` and beyond are not part of the list). An empty vector means "no buffer": a new list
// has none, Release() and trimming an empty list drop it. Growth doubles the buffer, at least
// to 8 slots, so the growth is visible through buffer.size().
#pragma once

#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "core/CollectionErrors.h"

namespace skiff {

template <class T>
class BetterList {
 public:
  // Positive when the first goes after the second.
  using CompareFunc = std::function<int(const T&, const T&)>;

  std::vector<T> buffer;
  int size = 0;

  int Count() const { return size; }
  bool HasBuffer() const { return !buffer.empty(); }

  // Bounded by the buffer's length, not by size, as callers may fill ahead of size.
  T& operator[](int i) { return buffer[CheckSlot(i)]; }
  const T& operator[](int i) const { return buffer[CheckSlot(i)]; }

  void Add(T item) {
    if (buffer.empty() || size == static_cast<int>(buffer.size())) AllocateMore();
    buffer[static_cast<std::size_t>(size++)] = std::move(item);
  }
  void Push(T item) { Add(std::move(item)); }

  void Insert(int index, T item) {
    if (buffer.empty() || size == static_cast<int>(buffer.size())) AllocateMore();
    if (index >= 0 && index < size) {
      for (int i = size; i > index; --i)
        buffer[static_cast<std::size_t>(i)] = std::move(buffer[static_cast<std::size_t>(i - 1)]);
      buffer[static_cast<std::size_t>(index)] = std::move(item);
      ++size;
    } else {
      Add(std::move(item));
    }
  }

  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  int IndexOf(const T& item) const {
    for (int i = 0; i < size; ++i)
      if (buffer[static_cast<std::size_t>(i)] == item) return i;
    return -1;
  }
  int GetIndex(const T& item) const { return IndexOf(item); }

  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }

  void RemoveAt(int index) {
    if (index < 0 || index >= size) return;
    --size;
    for (int i = index; i < size; ++i)
      buffer[static_cast<std::size_t>(i)] = std::move(buffer[static_cast<std::size_t>(i + 1)]);
    buffer[static_cast<std::size_t>(size)] = T{};
  }

  T Pop() {
    if (size == 0) return T{};
    --size;
    T item = std::move(buffer[static_cast<std::size_t>(size)]);
    buffer[static_cast<std::size_t>(size)] = T{};
    return item;
  }

  T Peek() const { return size == 0 ? T{} : buffer[static_cast<std::size_t>(size - 1)]; }

  void Clear() { size = 0; }
  void Release() {
    size = 0;
    std::vector<T>().swap(buffer);
  }

  // Trims and hands out the buffer itself (not a copy); nullptr when the list is empty.
  std::vector<T>* ToArray() {
    Trim();
    return buffer.empty() ? nullptr : &buffer;
  }

  // Adjacent-pair passes; only a strictly positive comparison swaps, so equal elements keep
  // their order. A pass restarts just before the first swap of the previous one.
  void Sort(const CompareFunc& comparer) {
    if (size <= 1 || !comparer) return;
    int start = 0;
    bool changed = true;
    while (changed) {
      changed = false;
      for (int i = start; i < size - 1; ++i) {
        auto& a = buffer[static_cast<std::size_t>(i)];
        auto& b = buffer[static_cast<std::size_t>(i + 1)];
        if (comparer(a, b) > 0) {
          std::swap(a, b);
          changed = true;
        } else if (!changed) {
          start = i == 0 ? 0 : i - 1;
        }
      }
    }
  }

  void AddRange(const BetterList& other) {
    AddRange(std::span<const T>(other.buffer.data(), static_cast<std::size_t>(other.size)));
  }
  // A null array adds nothing.
  void AddRange(const std::vector<T>* array) {
    if (array != nullptr) AddRange(std::span<const T>(array->data(), array->size()));
  }
  // Grows to exactly the length needed. Items out of this list's own buffer (the list itself,
  // its ToArray(), a part of it) are copied first: growing frees the storage they live in, and
  // the appended slots may be among them.
  void AddRange(std::span<const T> items) {
    if (items.empty()) return;
    if (InOwnBuffer(items)) {
      const std::vector<T> copy(items.begin(), items.end());
      AddRange(std::span<const T>(copy));
      return;
    }
    const std::size_t needed = static_cast<std::size_t>(size) + items.size();
    if (buffer.size() < needed) Reallocate(needed);
    for (const T& item : items) buffer[static_cast<std::size_t>(size++)] = item;
  }

  // Reads size at every step, so removals while iterating end the walk early, not past it.
  class Iterator {
   public:
    Iterator(BetterList* list, int index) : list_(list), index_(index) {}
    T& operator*() const { return list_->buffer[static_cast<std::size_t>(index_)]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const Iterator&) const { return index_ < list_->size; }
    bool operator==(const Iterator& other) const { return !(*this != other); }

   private:
    BetterList* list_;
    int index_;
  };
  Iterator begin() { return Iterator(this, 0); }
  Iterator end() { return Iterator(this, 0); }

 private:
  std::size_t CheckSlot(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= buffer.size()) throw ArgumentOutOfRangeException("index");
    return static_cast<std::size_t>(i);
  }

  bool InOwnBuffer(std::span<const T> items) const {
    if (buffer.empty()) return false;
    const std::less<const T*> before;  // a total order even across unrelated arrays
    return before(items.data(), buffer.data() + buffer.size()) && before(buffer.data(), items.data() + items.size());
  }

  void AllocateMore() {
    const std::size_t length = buffer.empty() ? 8 : std::max<std::size_t>(buffer.size() * 2, 8);
    Reallocate(length);
  }

  void Reallocate(std::size_t length) {
    std::vector<T> grown(length);
    for (int i = 0; i < size; ++i) grown[static_cast<std::size_t>(i)] = std::move(buffer[static_cast<std::size_t>(i)]);
    buffer.swap(grown);
  }

  void Trim() {
    if (size <= 0) {
      Release();
    } else if (static_cast<std::size_t>(size) < buffer.size()) {
      Reallocate(static_cast<std::size_t>(size));
    }
  }
};

}  // namespace skiff
