// Short, readable type names for messages: "Launch" rather than the compiler's mangled
// "N5skiff6LaunchE". Namespaces are dropped; template arguments are kept as written.
#pragma once

#include <string>
#include <typeinfo>

namespace skiff {

std::string ShortTypeName(const std::type_info& type);

template <class T>
std::string ShortTypeName() {
  return ShortTypeName(typeid(T));
}

}  // namespace skiff
