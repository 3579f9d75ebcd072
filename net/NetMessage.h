// One unframed game-server message: the main id that names its kind and the body bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace skiff {

struct NetMessage {
  std::int32_t MainID = 0;
  std::vector<std::uint8_t> Content;

  bool operator==(const NetMessage&) const = default;
};

// The queue type of the manager's receive queues and of the batch handed to Lua.
using NetMessageQueue = std::deque<NetMessage>;

}  // namespace skiff
