// The persistent root: the scene object that carries it survives scene loads, and the game
// procedure adds GameRoot to it.
#pragma once

#include "core/Singleton.h"

namespace skiff {

class DontDestory : public Singleton<DontDestory> {
 public:
  void Awake() override;
};

}  // namespace skiff
