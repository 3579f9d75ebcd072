// Typed views over one untyped list.
//
// ListViewBase keeps its elements as std::any, so one list implementation (and one set of
// untyped operations: count, removal, reversal, default sort) serves every element type.
// ListView<T> puts T back on the way in and out; its typed comparers are wrapped so that they
// compare the untyped elements. The default order needs T's own operator<; a T without one
// fails the default Sort() with an InvalidOperationException rather than failing to compile.
#pragma once

#include <algorithm>
#include <any>
#include <concepts>
#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/CollectionErrors.h"

namespace skiff {

class ListViewBase {
 public:
  virtual ~ListViewBase() = default;

  int Count() const { return static_cast<int>(Context.size()); }
  void Clear() { Context.clear(); }
  void RemoveAt(int index) {
    CheckIndex(index);
    Context.erase(Context.begin() + index);
  }
  void RemoveRange(int index, int count) {
    if (index < 0) throw ArgumentOutOfRangeException("index");
    if (count < 0) throw ArgumentOutOfRangeException("count");
    if (Count() - index < count) throw ArgumentException("index and count exceed length of list");
    Context.erase(Context.begin() + index, Context.begin() + index + count);
  }
  void Reverse() { std::reverse(Context.begin(), Context.end()); }
  // The elements' default order; equal elements keep their order.
  void Sort() {
    std::stable_sort(Context.begin(), Context.end(),
                     [this](const std::any& a, const std::any& b) { return DefaultLess(a, b); });
  }

 protected:
  ListViewBase() = default;
  virtual bool DefaultLess(const std::any& a, const std::any& b) const = 0;
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw ArgumentOutOfRangeException("index");
  }

  std::vector<std::any> Context;
};

template <class T>
class ListView : public ListViewBase {
 public:
  // Negative when a goes before b, zero when equal, positive when after.
  using Comparison = std::function<int(const T&, const T&)>;

  ListView() = default;
  explicit ListView(int capacity) {
    if (capacity < 0) throw ArgumentOutOfRangeException("capacity");
    Context.reserve(static_cast<std::size_t>(capacity));
  }
  template <class Range>
  requires requires(const Range& r) {
    std::begin(r);
    std::end(r);
  }
  explicit ListView(const Range& items) {
    for (const auto& item : items) Add(item);
  }

  T& operator[](int index) {
    CheckIndex(index);
    return std::any_cast<T&>(Context[static_cast<std::size_t>(index)]);
  }
  const T& operator[](int index) const {
    CheckIndex(index);
    return std::any_cast<const T&>(Context[static_cast<std::size_t>(index)]);
  }

  void Add(T item) { Context.emplace_back(std::move(item)); }
  // A null sequence adds nothing.
  void AddRange(const std::vector<T>* items) {
    if (items != nullptr) AddRange(*items);
  }
  // The view itself (or a view derived from it) is read as it was at the call: appending
  // while walking the same storage would move it under the walk.
  template <class Range>
  requires requires(const Range& r) {
    std::begin(r);
    std::end(r);
  }
  void AddRange(const Range& items) {
    if constexpr (std::is_base_of_v<ListView<T>, Range>) {
      if (static_cast<const ListView<T>*>(&items) == this) {
        const std::vector<std::any> copy = Context;
        Context.insert(Context.end(), copy.begin(), copy.end());
        return;
      }
    }
    for (const auto& item : items) Add(item);
  }

  void Insert(int index, T item) {
    if (index < 0 || index > Count()) throw ArgumentOutOfRangeException("index");
    Context.insert(Context.begin() + index, std::any(std::move(item)));
  }

  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  int IndexOf(const T& item) const {
    for (std::size_t i = 0; i < Context.size(); ++i)
      if (At(i) == item) return static_cast<int>(i);
    return -1;
  }
  int LastIndexOf(const T& item) const {
    for (std::size_t i = Context.size(); i-- > 0;)
      if (At(i) == item) return static_cast<int>(i);
    return -1;
  }
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    Context.erase(Context.begin() + index);
    return true;
  }

  // Over a list sorted by the comparison: the index of the item, or the bitwise complement
  // of the index where it would be inserted.
  int BinarySearch(const T& item, const Comparison& comparison) const {
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const int c = comparison(At(static_cast<std::size_t>(mid)), item);
      if (c == 0) return mid;
      if (c < 0) lo = mid + 1;
      else hi = mid - 1;
    }
    return ~lo;
  }

  using ListViewBase::Sort;
  void Sort(const Comparison& comparison) {
    std::stable_sort(Context.begin(), Context.end(), [&comparison](const std::any& a, const std::any& b) {
      return comparison(std::any_cast<const T&>(a), std::any_cast<const T&>(b)) < 0;
    });
  }

  template <bool Const>
  class BasicIterator {
   public:
    using Inner = std::conditional_t<Const, std::vector<std::any>::const_iterator, std::vector<std::any>::iterator>;
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const T&, T&>;
    using pointer = std::conditional_t<Const, const T*, T*>;
    BasicIterator() = default;
    explicit BasicIterator(Inner it) : it_(it) {}
    decltype(auto) operator*() const {
      if constexpr (Const) return std::any_cast<const T&>(*it_);
      else return std::any_cast<T&>(*it_);
    }
    BasicIterator& operator++() {
      ++it_;
      return *this;
    }
    BasicIterator operator++(int) {
      BasicIterator before = *this;
      ++it_;
      return before;
    }
    bool operator==(const BasicIterator& o) const { return it_ == o.it_; }
    bool operator!=(const BasicIterator& o) const { return it_ != o.it_; }

   private:
    Inner it_{};
  };
  BasicIterator<false> begin() { return BasicIterator<false>(Context.begin()); }
  BasicIterator<false> end() { return BasicIterator<false>(Context.end()); }
  BasicIterator<true> begin() const { return BasicIterator<true>(Context.begin()); }
  BasicIterator<true> end() const { return BasicIterator<true>(Context.end()); }

 protected:
  const T& At(std::size_t i) const { return std::any_cast<const T&>(Context[i]); }

  bool DefaultLess(const std::any& a, const std::any& b) const override {
    if constexpr (std::totally_ordered<T>) {
      return std::any_cast<const T&>(a) < std::any_cast<const T&>(b);
    } else {
      throw InvalidOperationException("Failed to compare two elements in the array.");
    }
  }
};

template <class T>
class ListLinqView : public ListView<T> {
 public:
  using ListView<T>::ListView;

  // A new array of Count elements.
  std::vector<T> ToArray() const {
    std::vector<T> array;
    array.reserve(static_cast<std::size_t>(this->Count()));
    for (const T& item : *this) array.push_back(item);
    return array;
  }
};

}  // namespace skiff
