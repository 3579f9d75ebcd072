// Reading a Create operation's argument list: the value at an index as the type the kind expects,
// or that type's default when the list is short or holds another type there.
#pragma once

#include <any>
#include <cstddef>

#include "assets/IRecycle.h"

namespace skiff::motion_internal {

template <class T>
T ArgAt(const ObjectArgs& args, std::size_t index) {
  if (index < args.size())
    if (const T* value = std::any_cast<T>(&args[index])) return *value;
  return T{};
}

}  // namespace skiff::motion_internal
