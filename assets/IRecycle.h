// IRecycle: what an object pooled by NativeObjectPool is told as it enters and leaves the pool.
// Arguments of the pooling calls travel as a list of std::any (the plain "object array").
#pragma once

#include <any>
#include <vector>

#include "engine/Math.h"

namespace skiff {

using ObjectArgs = std::vector<std::any>;

class IRecycle {
 public:
  virtual ~IRecycle() = default;
  // Taken from the pool by an operation that carries arguments, before OnCreate.
  virtual void OnRefresh(const ObjectArgs& args) = 0;
  // Handed out (new or reused); false refuses the hand-out where the caller checks it.
  virtual bool OnCreate() = 0;
  // Pushed into the pool.
  virtual void OnDispose() = 0;
};

// A plain pooled object with a position, rotation and scale.
class Entitiy : public IRecycle {
 public:
  Entitiy() = default;
  explicit Entitiy(const ObjectArgs&) {}
  engine::Vector3 position;
  engine::Vector3 rotation;
  engine::Vector3 scale;
  bool OnCreate() override { return false; }
  void OnDispose() override {}
  void OnRefresh(const ObjectArgs&) override {}
};

}  // namespace skiff
