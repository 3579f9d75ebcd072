// A read-only window on someone else's list: count and iteration, no changes. It holds a
// pointer, so it is cheap to pass by value and must not outlive the list it shows.
#pragma once

#include <vector>

namespace skiff {

template <class T>
class ReadonlyContext {
 public:
  ReadonlyContext() = default;
  explicit ReadonlyContext(const std::vector<T>& list) : Reference(&list) {}

  int Count() const { return Reference == nullptr ? 0 : static_cast<int>(Reference->size()); }
  const T& operator[](int index) const { return Reference->at(static_cast<std::size_t>(index)); }

  using Iterator = typename std::vector<T>::const_iterator;
  Iterator begin() const { return Reference == nullptr ? Iterator() : Reference->begin(); }
  Iterator end() const { return Reference == nullptr ? Iterator() : Reference->end(); }

 private:
  const std::vector<T>* Reference = nullptr;
};

}  // namespace skiff
