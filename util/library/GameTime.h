// GameTime: a time scale the game's scripts keep for themselves; the framework never reads it.
#pragma once

namespace skiff {

struct GameTime {
  static inline float GTScale = 1.0f;
};

}  // namespace skiff
