// The movement kinds: how each takes its values, where it puts the object when it arrives and how
// it advances each frame. Each kind is made from the argument list of its Create operation (in that
// operation's order) and takes the same list again through OnRefresh when reused.
//
// Timed kinds (line, line 2D, point, UI, Bezier, Bezier 2D, curve 2D) run MoveTime seconds: the
// frame in which the time runs out ends them without moving (with Loop the time starts over).
// Pursuits (follow, follow 2D) close in at Speed units per second and snap onto the target when
// it is within this frame's step. Attached kinds (last, no-move 2D) sit on their source. A kind
// that needs its source or target ends when that object is gone; a Bezier or curve kind whose
// source is gone when it starts is ended with an error instead of reading a dead transform.
#pragma once

#include <memory>
#include <string>

#include "motion/IMovement.h"

namespace skiff::engine {
struct ACurve;
}

namespace skiff {

class IMovementLine : public IMovement {
 public:
  IMovementLine() = default;
  explicit IMovementLine(const ObjectArgs& args) { OnRefresh(args); }
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
};

class IMovementLine2D : public IMovement {
 public:
  IMovementLine2D() = default;
  explicit IMovementLine2D(const ObjectArgs& args) { OnRefresh(args); }
  bool FlipY = false;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
};

class IMovementPoint : public IMovement {
 public:
  IMovementPoint() = default;
  explicit IMovementPoint(const ObjectArgs& args) { OnRefresh(args); }
  engine::Vector3 SPoint;
  engine::Vector3 EPoint;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
};

class IMovementUI : public IMovement {
 public:
  IMovementUI() = default;
  explicit IMovementUI(const ObjectArgs& args) { OnRefresh(args); }
  engine::Vector3 localStart;
  engine::Vector3 localEnd;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
};

class IMovementFollow : public IMovement {
 public:
  IMovementFollow() = default;
  explicit IMovementFollow(const ObjectArgs& args) { OnRefresh(args); }
  engine::Vector3 curDir;
  float curLength = 0;
  float deltaLength = 0;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
  // One pursuit step; false when the movement ended.
  bool Pursue(float deltaTime, bool faceInPlane, bool flipY);
};

class IMovementFollow2D : public IMovementFollow {
 public:
  IMovementFollow2D() = default;
  explicit IMovementFollow2D(const ObjectArgs& args) { OnRefresh(args); }
  bool FlipY = false;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;
};

class IMovementBezier : public IMovement {
 public:
  IMovementBezier() = default;
  explicit IMovementBezier(const ObjectArgs& args) { OnRefresh(args); }
  engine::Vector3 start;
  engine::Vector3 controlS{10, 10, 10};
  engine::Vector3 controlE{-10, -10, -10};
  engine::Vector3 end;
  float current = 0;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
};

class IMovementBezier2D : public IMovement {
 public:
  IMovementBezier2D() = default;
  explicit IMovementBezier2D(const ObjectArgs& args) { OnRefresh(args); }
  engine::Vector3 start;
  engine::Vector3 Control{10, 10, 10};
  engine::Vector3 end;
  float current = 0;
  engine::Vector3 center;
  bool FlipY = false;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
};

class IMovementCurves2D : public IMovement {
 public:
  IMovementCurves2D() = default;
  explicit IMovementCurves2D(const ObjectArgs& args) { OnRefresh(args); }
  float current = 0;
  std::string curveName;
  std::shared_ptr<engine::ACurve> aCurve;
  bool FlipY = false;
  engine::Vector3 TargetPos;
  engine::Vector3 SourcePos;
  engine::Vector3 curPosition;
  engine::Vector3 nextPosition;
  engine::Vector3 direct;
  float nextTime = 0;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float deltaTime) override;

 protected:
  void StartMovement() override;
  // The curve's rise at progress t: its value at t, times MoveTime x 0.3 (0 without curve).
  float Rise(float t) const;
};

class IMovementLast : public IMovement {
 public:
  IMovementLast() { SFrom = STo = 1; }
  explicit IMovementLast(const ObjectArgs& args) : IMovementLast() { OnRefresh(args); }
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float) override {}

 protected:
  void StartMovement() override;
};

class IMovementNoMove2D : public IMovement {
 public:
  IMovementNoMove2D() = default;
  explicit IMovementNoMove2D(const ObjectArgs& args) { OnRefresh(args); }
  bool FlipY = false;
  void OnRefresh(const ObjectArgs& args) override;
  void OnUpdate(float) override {}

 protected:
  void StartMovement() override;
};

}  // namespace skiff
