// The boot scene built into the client: the boot component, the launch animation and update
// screen roots, and the persistent root with the console. --scene replaces it.
#pragma once

#include <string_view>

namespace skiff::client {

std::string_view DefaultBootScene();

}  // namespace skiff::client
