// The tween library: tweens that drive one value of one object (a transform's position, scale or
// rotation, a graphic's colour, a number through a setter, or nothing for a pause) from a start
// value to an end value over a duration, with eases or a keyframed curve, loops, delays,
// completion callbacks, kill, and sequences that place tweens on one time line. The contract
// (when the start value is taken, how loops carry time, what zero durations do...) is
// docs/tweens.md.
//
// How it works: every tween is a record in one pool (chunks that never move) found by a
// handle of index and generation; a finished or killed record goes back to the free list with
// its generation bumped, so old handles read as inactive and never reach a newer tween. A tween's
// values are a pure function of its elapsed time (delay, loops and ease), so the per-frame pass
// adds the frame's time and recomputes; a sequence does the same for its children on its own time
// line. The pass runs from the engine's update hook, once per frame, and allocates nothing.
#pragma once

#include <cstdint>

#include "engine/Callback.h"
#include "engine/Math.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/tween/Ease.h"

namespace skiff::engine {

class Object;
class Transform;
class Graphic;

enum class LoopType : int {
  Restart = 0,  // every loop runs start -> end
  Yoyo = 1,     // odd loops run end -> start
};

// A handle of one tween. Copies name the same tween; once it has ended every call does nothing
// and the queries read as inactive. Setters return the handle, so calls chain.
class Tween {
 public:
  Tween() = default;

  bool IsActive() const;
  bool IsPlaying() const;  // active and not paused
  // One loop's length in seconds (a sequence: its time line), without the delay.
  float Duration() const;
  // Seconds advanced so far, the delay included (wrapped for infinite loops).
  float Elapsed() const;

  Tween SetDelay(float seconds) const;
  Tween SetEase(Ease ease) const;
  // The curve's keyed span stretched over one loop; a curve without keys eases linearly.
  Tween SetEaseCurve(const AnimationCurve& curve) const;
  // count >= 1, or -1 for infinite; 0 counts as 1.
  Tween SetLoops(int count, LoopType loopType = LoopType::Restart) const;
  // true: unscaled time, independent of the game's time scale.
  Tween SetUpdate(bool independentUpdate) const;
  // The object whose destruction ends the tween quietly, and which Tweens::Kill finds it by.
  Tween SetTarget(Object* target) const;
  // Start values given instead of captured: a position or scale, Euler angles for rotations.
  Tween SetFrom(Vector3 from) const;
  Tween SetFromValue(float from) const;
  Tween SetFromColor(Color from) const;
  Tween OnComplete(Callback<> callback) const;

  // Ends the tween; with `complete`, writes its end state and calls its completion first.
  void Kill(bool complete = false) const;
  void Complete() const { Kill(true); }
  void Pause() const;
  void Play() const;

  friend bool operator==(const Tween&, const Tween&) = default;

 protected:
  Tween(std::uint32_t index, std::uint32_t generation) : index_(index), generation_(generation) {}
  friend class Tweens;
  friend class Sequence;
  std::uint32_t index_ = 0;
  std::uint32_t generation_ = 0;  // 0: no tween
};

class Sequence : public Tween {
 public:
  Sequence() = default;
  // Each takes a tween that has not advanced yet and is in no sequence; refused (error line,
  // nothing changes) otherwise, or once the sequence itself has advanced.
  Sequence Append(Tween tween) const;
  Sequence Join(Tween tween) const;
  Sequence Insert(float atTime, Tween tween) const;
  Sequence AppendInterval(float seconds) const;
  Sequence AppendCallback(Callback<> callback) const;
  Sequence InsertCallback(float atTime, Callback<> callback) const;

 private:
  friend class Tweens;
  explicit Sequence(Tween tween) : Tween(tween) {}
};

class Tweens {
 public:
  static Tween Move(Transform* target, Vector3 to, float duration);
  static Tween LocalMove(Transform* target, Vector3 to, float duration);
  static Tween Scale(Transform* target, Vector3 to, float duration);
  static Tween Rotate(Transform* target, Vector3 eulerTo, float duration);
  static Tween LocalRotate(Transform* target, Vector3 eulerTo, float duration);
  static Tween Color(Graphic* target, engine::Color to, float duration);
  // A colour handed to a setter (no target unless SetTarget).
  static Tween ColorTo(engine::Color from, engine::Color to, float duration, Callback<engine::Color> setter);
  static Tween Float(float from, float to, float duration, Callback<float> setter);
  static Tween Delay(float duration);
  static Sequence MakeSequence();

  // Running tweens (not those inside sequences) whose target is `target`, or, for a scene
  // object, its transform or one of its components. Returns how many were killed.
  static int Kill(Object* target, bool complete = false);
  static int KillAll(bool complete = false);
  static bool IsTweening(Object* target);
  static int TotalPlaying();
  // The pool's size (records made so far), for tests and benchmarks.
  static int PoolSize();

  // The per-frame pass; the engine's update hook calls it (installed with the first tween).
  static void Update();

 private:
  static Tween HandleOf(std::uint32_t index);
};

}  // namespace skiff::engine
