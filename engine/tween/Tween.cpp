/*
 * Animates transforms, colours, numbers and sequences of these from one shared pool. Making a
 * tween takes a record, lists it as running and installs an engine hook once; the hook's pass adds
 * frame time to each unpaused top-level tween, turns it into eased progress and writes the value.
 * Sequences drive their children by position, so children gather no time of their own. Public
 * handles hold an index and a generation, and stop finding their record once it is released.
 * Callbacks may make or end tweens during a pass, so the running list is compacted only after it.
 * The pool takes no lock.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"

namespace skiff::engine {

namespace {

// The kind decides what the target pointer may be cast to: the first five write a Transform and
// GraphicColor a Graphic. ColorSetter and Float write through callbacks, and the last two write
// nothing themselves.
enum class Kind : std::uint8_t {
  Move,
  LocalMove,
  Scale,
  Rotate,
  LocalRotate,
  GraphicColor,
  ColorSetter,
  Float,
  Delay,
  Sequence
};

// Refers to its tween by index and generation, so a child that ended, even if its slot was reused,
// is skipped rather than driven by mistake.
struct Child {
  std::uint32_t index;
  std::uint32_t generation;
  double start;
  int side;  // -1 before its time, 0 inside, 1 after, as last driven
};

struct TimedCallback {
  double time;
  Callback<> call;
};

// What a tween needs only now and then (setting up, completing, sequencing), kept apart so that
// the per-frame pass walks small records.
struct Cold {
  AnimationCurve curve;
  Callback<> onComplete;
  Callback<float> floatSetter;
  Callback<Color> colorSetter;
  // Sequences only.
  std::vector<Child> children;
  std::vector<TimedCallback> callbacks;
  // End of everything placed so far, in seconds. It is both the point where Append puts the next
  // tween and the length of one loop.
  double lastPlaced = 0;
  // The loop last driven, or -1 before the first drive; a difference from the current loop is what
  // triggers the loop change.
  int lastLoop = -1;
  // Callbacks fire for times strictly after this one, so it starts below zero to let a callback at
  // 0 fire.
  double lastTime = -1;
};

struct Record {
  // Never 0, since Find treats generation 0 as no tween at all.
  std::uint32_t generation = 1;
  bool alive = false;
  Kind kind = Kind::Delay;
  bool hasTarget = false;
  // Set when the caller supplied the start value; CaptureStart then leaves it alone.
  bool fromGiven = false;
  bool started = false;
  // The owning sequence drives this tween, so the pass, the kill searches and the playing count
  // skip it.
  bool inSequence = false;
  bool unscaled = false;
  bool paused = false;
  bool useCurve = false;
  Ease ease = kDefaultEase;
  LoopType loopType = LoopType::Restart;
  int loops = 1;  // -1: infinite
  float duration = 0;
  float delay = 0;
  double inverseDuration = 0;  // 1 / duration for a positive, finite duration; else 0
  // Counts the delay as well. It stays 0 for a child, whose sequence passes positions directly.
  double elapsed = 0;
  // Start and end: xyz for vectors, xyzw for rotations, rgba for colours, [0] for numbers.
  float from[4] = {};
  float to[4] = {};
  Ref<Object> target;
  Cold* cold = nullptr;
};

// Keeps the cached inverse in step with the duration. Zero, negative, infinite and NaN durations
// store 0, which keeps them out of the fast path in Advance.
void SetDuration(Record& r, float duration) {
  r.duration = duration;
  r.inverseDuration = duration > 0 && std::isfinite(duration) ? 1.0 / duration : 0.0;
}

// Records in chunks that never move, so a record stays put while callbacks make new ones.
class Records {
 public:
  static constexpr std::size_t kChunk = 1024;
  // Index 1500 is slot 476 of chunk 1.
  Record& operator[](std::size_t i) { return hot_[i / kChunk][i % kChunk]; }
  std::size_t size() const { return size_; }
  void emplace_back() {
    // A full chunk is followed by a new one. Growing the outer vectors moves only the owning
    // pointers, so addresses already handed out stay valid.
    if (size_ % kChunk == 0) {
      hot_.push_back(std::make_unique<Record[]>(kChunk));
      cold_.push_back(std::make_unique<Cold[]>(kChunk));
    }
    (*this)[size_].cold = &cold_[size_ / kChunk][size_ % kChunk];
    ++size_;
  }

 private:
  std::vector<std::unique_ptr<Record[]>> hot_;
  std::vector<std::unique_ptr<Cold[]>> cold_;
  std::size_t size_ = 0;
};

struct Handle {
  std::uint32_t index;
  std::uint32_t generation;
  Record* record;  // records never move; the generation says whether it is still this tween
};

struct Pool {
  Records records;
  std::vector<std::uint32_t> free;
  // Children also enter here when made, and leave at the compaction after a sequence takes them.
  std::vector<Handle> running;  // top-level tweens in creation order
  bool inPass = false;
  bool hookInstalled = false;
  bool stale = false;  // running holds ended tweens or sequence children to drop
};

Pool& P() {
  static Pool pool;
  return pool;
}

// Resolves a handle to its live record, or nullptr once the tween has ended. Release raises the
// generation, so an old handle cannot reach the slot's next user; look the tween up again after
// running a callback.
Record* Find(std::uint32_t index, std::uint32_t generation) {
  Pool& p = P();
  if (generation == 0 || index >= p.records.size()) return nullptr;
  Record& r = p.records[index];
  return r.alive && r.generation == generation ? &r : nullptr;
}

void InstallHook() {
  Pool& p = P();
  if (p.hookInstalled) return;
  p.hookInstalled = true;
  Engine::Instance().AddUpdateHook([] { Tweens::Update(); });
}

// ---- values

inline float Eased(const Record& r, float p) {
  if (!r.useCurve) return EaseValue(r.ease, p);
  // A curve without keys acts as linear.
  if (r.cold->curve.keys.empty()) return p;
  const float first = r.cold->curve.keys.front().time;
  // Progress is stretched over the curve's own time range: with a first key at 2 and a span of 4,
  // p = 0.25 is evaluated at 3.
  return r.cold->curve.Evaluate(first + p * r.cold->curve.timeSpan());
}

Quaternion ToQuaternion(const float (&v)[4]) { return {v[0], v[1], v[2], v[3]}; }
void Store(float (&out)[4], Quaternion q) { out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w; }
void Store(float (&out)[4], Vector3 v) { out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = 0; }
void Store(float (&out)[4], Color c) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }

// Spherical interpolation the shortest way, unclamped so that overshooting eases turn past the end.
Quaternion SlerpShortest(Quaternion a, Quaternion b, float t) {
  float dot = Quaternion::Dot(a, b);
  // A quaternion and its negation are the same rotation; flipping one picks the shorter arc.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  // For nearly equal rotations the sine below approaches zero and the division loses its
  // precision, so a normalised straight blend takes over.
  if (dot > 0.9995f) {
    return Quaternion::Normalize(
        {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
  }
  const float angle = std::acos(std::min(dot, 1.0f));
  const float sinAngle = std::sin(angle);
  const float wa = std::sin((1 - t) * angle) / sinAngle;
  const float wb = std::sin(t * angle) / sinAngle;
  return Quaternion::Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

// The cast holds because MakeTransformTween sets a Transform for these kinds and SetTarget refuses
// to replace it.
Transform* TargetTransform(const Record& r) { return static_cast<Transform*>(r.target.get()); }

void CaptureStart(Record& r) {
  // The start is read when the tween first passes its delay, not when it is made, so a delayed or
  // sequenced tween begins from wherever its target is by then.
  if (r.fromGiven) return;
  switch (r.kind) {
    case Kind::Move:
      Store(r.from, TargetTransform(r)->position());
      break;
    case Kind::LocalMove:
      Store(r.from, TargetTransform(r)->localPosition());
      break;
    case Kind::Scale:
      Store(r.from, TargetTransform(r)->localScale());
      break;
    case Kind::Rotate:
      Store(r.from, TargetTransform(r)->rotation());
      break;
    case Kind::LocalRotate:
      Store(r.from, TargetTransform(r)->localRotation());
      break;
    case Kind::GraphicColor:
      Store(r.from, static_cast<Graphic*>(r.target.get())->color);
      break;
    default:
      break;
  }
}

// Progress is not clamped, so overshooting eases pass the end: from 10 to 20 at e = 1.1 gives 21.
float Mix(const Record& r, int i, float e) { return r.from[i] + (r.to[i] - r.from[i]) * e; }

// Writes the value at eased progress e. The target is alive (checked by the caller).
inline void Write(Record& r, float e) {
  switch (r.kind) {
    case Kind::Move:
      TargetTransform(r)->SetPosition({Mix(r, 0, e), Mix(r, 1, e), Mix(r, 2, e)});
      break;
    case Kind::LocalMove:
      TargetTransform(r)->SetLocalPosition({Mix(r, 0, e), Mix(r, 1, e), Mix(r, 2, e)});
      break;
    case Kind::Scale:
      TargetTransform(r)->SetLocalScale({Mix(r, 0, e), Mix(r, 1, e), Mix(r, 2, e)});
      break;
    case Kind::Rotate:
      TargetTransform(r)->SetRotation(SlerpShortest(ToQuaternion(r.from), ToQuaternion(r.to), e));
      break;
    case Kind::LocalRotate:
      TargetTransform(r)->SetLocalRotation(SlerpShortest(ToQuaternion(r.from), ToQuaternion(r.to), e));
      break;
    case Kind::GraphicColor:
      static_cast<Graphic*>(r.target.get())->color = {Mix(r, 0, e), Mix(r, 1, e), Mix(r, 2, e), Mix(r, 3, e)};
      break;
    case Kind::ColorSetter:
      if (r.cold->colorSetter) r.cold->colorSetter(Color{Mix(r, 0, e), Mix(r, 1, e), Mix(r, 2, e), Mix(r, 3, e)});
      break;
    case Kind::Float:
      if (r.cold->floatSetter) r.cold->floatSetter(Mix(r, 0, e));
      break;
    case Kind::Delay:
    case Kind::Sequence:
      break;
  }
}

bool TargetGone(const Record& r) { return r.hasTarget && !r.target.alive(); }
bool Finite(const Record& r) { return r.loops > 0; }
// Loops count from 0, so under Yoyo loops 1, 3, 5 and so on run backwards.
bool YoyoOdd(const Record& r, long long loop) { return r.loopType == LoopType::Yoyo && (loop % 2) != 0; }

// Progress of the end state: after the last loop, or the end value for infinite loops.
float EndProgress(const Record& r) { return Finite(r) && YoyoOdd(r, r.loops - 1) ? 0.0f : 1.0f; }

// Length of the whole tween, delay included; infinite for infinite loops of a positive length.
double TotalLength(const Record& r);
double LoopLength(const Record& r) { return r.kind == Kind::Sequence ? r.cold->lastPlaced : r.duration; }
// Room the tween takes up inside a sequence. An endless child counts as one loop and an infinite
// duration adds nothing: with delay 0.5 and duration 2, three loops take 6.5 seconds and endless
// loops 2.5.
double LengthInSequence(const Record& r) {
  const double loop = LoopLength(r);
  if (!(loop > 0) || std::isinf(loop)) return r.delay;
  return r.delay + loop * std::max(1, r.loops);
}
double TotalLength(const Record& r) {
  const double loop = LoopLength(r);
  // Written as a negation so that a NaN length is caught along with zero and negative ones.
  if (!(loop > 0)) return r.delay;
  if (!Finite(r)) return std::numeric_limits<double>::infinity();
  return r.delay + loop * r.loops;
}

void Release(std::uint32_t index);
bool GotoSequence(Record& r, double position);

// Puts a tween at `position` seconds (delay included); true when it is at or past its end.
inline bool GotoTween(Record& r, double position) {
  // During the delay nothing is captured or written, so the target stays free to change.
  if (position < r.delay) return false;
  if (!r.started) {
    CaptureStart(r);
    r.started = true;
  }
  const double local = position - r.delay;
  // A tween without length jumps to its end value on the first step past the delay.
  if (!(r.duration > 0)) {
    Write(r, Eased(r, 1));
    return true;
  }
  // An infinite duration holds the start value and does not finish.
  if (std::isinf(r.duration)) {
    Write(r, Eased(r, 0));
    return false;
  }
  const double loops = local / r.duration;
  const double whole = std::floor(loops);
  const auto loop = static_cast<long long>(whole);
  // Landing exactly on the end counts as finished: duration 2, three loops and 6 seconds give loop
  // 3. The end state is written here, since the fraction would be 0 and show the start of a fourth
  // loop.
  if (Finite(r) && loop >= r.loops) {
    Write(r, Eased(r, EndProgress(r)));
    return true;
  }
  auto p = static_cast<float>(loops - whole);
  // With duration 2 and 2.5 seconds gone, loops is 1.25, so the backward loop shows 1 - 0.25 =
  // 0.75.
  if (YoyoOdd(r, loop)) p = 1 - p;
  Write(r, Eased(r, p));
  return false;
}

bool Goto(Record& r, double position) {
  return r.kind == Kind::Sequence ? GotoSequence(r, position) : GotoTween(r, position);
}

// An endless tween keeps its time within four loops past the delay: the same values (and the
// same yoyo direction, and for a sequence the same loop change), and no precision lost over a
// long session.
void KeepEndlessTimeShort(Record& r) {
  const double loop = LoopLength(r);
  const double local = r.elapsed - r.delay;
  if (!(loop > 0) || std::isinf(loop) || local <= 4 * loop) return;
  const auto was = static_cast<long long>(std::floor(local / loop));
  // Two or three whole loops remain, whichever has the old parity. With a loop of 1 second, 5.25
  // seconds is loop 5 and becomes 3.25, still odd and a quarter through.
  const long long now = 2 + was % 2;
  // If the loop has moved on since the last drive, the stored number stays one behind, so
  // GotoSequence still notices the change.
  if (r.cold->lastLoop >= 0) r.cold->lastLoop = static_cast<int>(was == r.cold->lastLoop ? now : now - 1);
  r.elapsed = r.delay + std::fmod(local, 2 * loop) + 2 * loop;
}

// The per-frame step of a tween in the middle of a loop, the common case, with the general
// GotoTween for the rest (the delay, the start, the end, odd durations, sequences).
inline bool Advance(Record& r) {
  // Sequences keep an inverse of 0 and so do not enter here. A tween not yet started also takes
  // the slow path, which captures its start value.
  if (r.started && r.inverseDuration > 0 && r.elapsed >= r.delay) {
    const double loops = (r.elapsed - r.delay) * r.inverseDuration;
    const auto loop = static_cast<long long>(loops);  // not negative: truncation is the floor
    // Once the last loop is over, control falls through to GotoTween, which writes the exact end
    // state and reports the finish.
    if (r.loops < 0 || loop < r.loops) {
      auto p = static_cast<float>(loops - static_cast<double>(loop));
      if (r.loopType == LoopType::Yoyo && (loop & 1) != 0) p = 1 - p;
      Write(r, Eased(r, p));
      return false;
    }
  }
  return r.kind == Kind::Sequence ? GotoSequence(r, r.elapsed) : GotoTween(r, r.elapsed);
}

// ---- sequences

void DriveChildren(Record& seq, double time, bool backward) {
  const std::size_t count = seq.cold->children.size();
  for (std::size_t k = 0; k < count; ++k) {
    // Running backward visits the children in reverse, so where two write the same value the one
    // that starts earlier has the last word.
    Child& c = seq.cold->children[backward ? count - 1 - k : k];
    Record* child = Find(c.index, c.generation);
    if (!child) continue;
    if (TargetGone(*child)) {
      Release(c.index);  // stops writing; the sequence goes on
      continue;
    }
    const double local = time - c.start;
    const double length = LengthInSequence(*child);
    // A child placed at 1 with length 2 is before its time at 0.5, inside at 1 and after at 3.
    const int side = local < 0 ? -1 : (local >= length ? 1 : 0);
    // Outside its span a child is written only on the step that crosses the edge. Otherwise a
    // finished child would go on overwriting what later ones set.
    if (side == 0 || side != c.side) {
      if (side < 0) {
        // A child that has not started has no captured start to return to, so it is left
        // untouched.
        if (child->started && child->kind != Kind::Sequence) Write(*child, Eased(*child, 0));
        else if (child->kind == Kind::Sequence) GotoSequence(*child, 0);
      } else {
        // A child jumped over in one long step is still placed at its own end instead of being
        // skipped.
        Goto(*child, std::min(local, length));
        // A child completes each time the sequence carries it past its end going forward.
        if (side == 1 && c.side != 1 && child->cold->onComplete) {
          // Called through a copy, because the completion may end the child and so clear the
          // stored callback.
          const Callback<> call = child->cold->onComplete;
          call();
        }
      }
    }
    c.side = side;
  }
}

void FireCallbacks(Record& seq, double after, double upTo) {
  for (std::size_t k = 0; k < seq.cold->callbacks.size(); ++k) {
    const TimedCallback& cb = seq.cold->callbacks[k];
    // The range leaves out its lower end and includes its upper one, so steps at 0.9, 1.0 and 1.1
    // fire a callback at 1.0 once.
    if (cb.time > after && cb.time <= upTo && cb.call) {
      // The copy keeps the callable alive if it changes this list or ends the sequence while
      // running.
      const Callback<> call = cb.call;
      call();
    }
  }
}

bool GotoSequence(Record& r, double position) {
  if (position < r.delay) return false;
  r.started = true;
  const double local = position - r.delay;
  const double length = r.cold->lastPlaced;
  // With no length there is one state to show: children are driven at 0, and callbacks at 0 fire
  // on the first visit only.
  if (!(length > 0)) {
    DriveChildren(r, 0, false);
    if (r.cold->lastLoop < 0) FireCallbacks(r, -1, 0);
    r.cold->lastLoop = 0;
    r.cold->lastTime = 0;
    return true;
  }
  auto loop = static_cast<long long>(std::floor(local / length));
  double inLoop = local - static_cast<double>(loop) * length;
  bool done = false;
  // After the last loop the position is pinned to that loop's end; a plain remainder would show
  // the start of a loop that does not exist.
  if (Finite(r) && loop >= r.loops) {
    loop = r.loops - 1;
    inLoop = length;
    done = true;
  }
  const bool backward = YoyoOdd(r, loop);
  // For a length of 4 under Yoyo, 5 seconds in is loop 1 with 1 second gone, so children are
  // driven at time 3 moving backward.
  const double time = backward ? length - inLoop : inLoop;
  if (r.cold->lastLoop >= 0 && loop != r.cold->lastLoop) {
    // Finish the loop that ended in its own direction, then begin the new one.
    const bool lastBackward = YoyoOdd(r, r.cold->lastLoop);
    const double boundary = lastBackward ? 0 : length;
    DriveChildren(r, boundary, lastBackward);
    // Callbacks between the last step and the loop's end would be lost if the time simply wrapped
    // round to the next loop.
    if (!lastBackward) FireCallbacks(r, r.cold->lastTime, length);
    if (r.loopType == LoopType::Restart) {
      DriveChildren(r, 0, true);  // rewound latest first, so the earliest start values stand
      // Back below zero, so that callbacks at 0 fire again in the new loop.
      r.cold->lastTime = -1;
    } else {
      // Yoyo continues from the edge it turned at, and the excluded lower end keeps a callback
      // there from firing again at the turn.
      r.cold->lastTime = boundary;
    }
  }
  DriveChildren(r, time, backward);
  // Backward loops fire no callbacks, but lastTime still follows them, so the next forward loop
  // begins from the right place.
  if (!backward) FireCallbacks(r, r.cold->lastTime, time);
  r.cold->lastLoop = static_cast<int>(std::min<long long>(loop, std::numeric_limits<int>::max()));
  r.cold->lastTime = time;
  return done;
}

// ---- pool

std::uint32_t Acquire(Kind kind) {
  Pool& p = P();
  std::uint32_t index;
  // The slot freed last is reused first. Its generation was raised on release, so old handles to
  // it already miss.
  if (!p.free.empty()) {
    index = p.free.back();
    p.free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(p.records.size());
    p.records.emplace_back();
  }
  Record& r = p.records[index];
  const std::uint32_t generation = r.generation;
  // Reset every member but keep the containers' storage for reuse.
  r.alive = true;
  r.kind = kind;
  r.hasTarget = false;
  r.target.reset();
  std::fill(std::begin(r.from), std::end(r.from), 0.0f);
  std::fill(std::begin(r.to), std::end(r.to), 0.0f);
  r.fromGiven = r.started = r.inSequence = r.unscaled = r.paused = r.useCurve = false;
  r.ease = kDefaultEase;
  r.loopType = LoopType::Restart;
  r.loops = 1;
  SetDuration(r, 0);
  r.delay = 0;
  r.elapsed = 0;
  r.cold->curve.keys.clear();
  r.cold->onComplete = nullptr;
  r.cold->floatSetter = nullptr;
  r.cold->colorSetter = nullptr;
  r.cold->children.clear();
  r.cold->callbacks.clear();
  r.cold->lastPlaced = 0;
  r.cold->lastLoop = -1;
  r.cold->lastTime = -1;
  r.generation = generation;
  p.running.push_back({index, generation, &r});
  InstallHook();
  return index;
}

void Release(std::uint32_t index) {
  Pool& p = P();
  Record& r = p.records[index];
  if (!r.alive) return;
  // Marked dead before anything else is torn down, so a repeated call for the same index returns
  // at the test above.
  r.alive = false;
  p.stale = true;
  // When the counter wraps it skips 0, the value reserved for no tween.
  if (++r.generation == 0) r.generation = 1;
  r.target.reset();
  r.cold->onComplete = nullptr;
  r.cold->floatSetter = nullptr;
  r.cold->colorSetter = nullptr;
  r.cold->callbacks.clear();
  // A sequence takes its children with it, nested sequences included. The lookup passes over
  // children that ended earlier.
  for (const Child& c : r.cold->children)
    if (Find(c.index, c.generation)) Release(c.index);
  r.cold->children.clear();
  p.free.push_back(index);
}

// Ends a tween: completing writes its end state first and calls its completion after release.
void End(std::uint32_t index, bool complete) {
  Record& r = P().records[index];
  Callback<> call;
  // If the target is gone there is nothing to write, and the completion is not called either.
  if (complete && !TargetGone(r)) {
    if (r.kind == Kind::Sequence) {
      const double total = TotalLength(r);
      GotoSequence(r, std::isinf(total)
                          ? r.delay + r.cold->lastPlaced * (r.cold->lastLoop < 0 ? 1 : r.cold->lastLoop + 1)
                          : total);
    } else {
      // A tween killed during its delay still needs its start value, because an even number of
      // yoyo loops ends there.
      if (!r.started) {
        CaptureStart(r);
        r.started = true;
      }
      Write(r, Eased(r, EndProgress(r)));
    }
    call = r.cold->onComplete;
  }
  Release(index);
  if (call) call();
}

// A tween that reached its end by itself: gone first, then its completion (which may make or kill
// tweens). A child's completion inside Goto may already have killed it.
void Finish(std::uint32_t index, std::uint32_t generation) {
  Record* r = Find(index, generation);
  if (!r) return;
  // Copied out first, since Release clears the stored callback.
  const Callback<> call = r->cold->onComplete;
  Release(index);
  if (call) call();
}

void Compact() {
  Pool& p = P();
  // The flag spares the scan when no tween has ended or joined a sequence since the last one.
  if (!p.stale) return;
  p.stale = false;
  std::erase_if(p.running, [](const Handle& h) {
    const Record* r = Find(h.index, h.generation);
    return r == nullptr || r->inSequence;
  });
}

// Ends every running top-level tween `match` accepts; completions may kill or make others.
template <class Match>
int KillWhere(const Match& match, bool complete) {
  Pool& p = P();
  int killed = 0;
  const std::size_t count = p.running.size();
  for (std::size_t k = 0; k < count; ++k) {
    const Handle h = p.running[k];
    const Record* r = Find(h.index, h.generation);
    // Children are not ended or counted on their own; they go with their sequence.
    if (!r || r->inSequence || !match(*r)) continue;
    End(h.index, complete);
    ++killed;
  }
  // Update walks the running list by index, so a kill made from inside its pass leaves the
  // compaction to it.
  if (!p.inPass) Compact();
  return killed;
}

// A scene object matches tweens on itself, on its transform and on its components. Passing a
// component matches only tweens on that very component.
bool MatchesTarget(const Record& r, Object* target) {
  if (!r.hasTarget || target == nullptr) return false;
  Object* own = r.target.get();
  if (own == nullptr) return false;
  if (own == target) return true;
  auto* object = dynamic_cast<SceneObject*>(target);
  if (!object) return false;
  if (own == &object->transform()) return true;
  auto* component = dynamic_cast<Component*>(own);
  return component != nullptr && &component->sceneObject() == object;
}

std::uint32_t MakeTransformTween(Kind kind, Transform* target, Vector3 to, float duration) {
  const std::uint32_t index = Acquire(kind);
  Record& r = P().records[index];
  r.hasTarget = true;
  r.target = Ref<Object>(target);
  // Angles become an orientation once, here, so a whole turn equals no turn and the tween takes
  // the shortest way round.
  if (kind == Kind::Rotate || kind == Kind::LocalRotate) Store(r.to, Quaternion::Euler(to));
  else Store(r.to, to);
  SetDuration(r, duration);
  return index;
}

// The record of a tween that has not advanced yet and is in no sequence, for a sequence to take.
Record* Placeable(std::uint32_t index, std::uint32_t generation, const Record* seq) {
  Record* r = Find(index, generation);
  // An ended tween or sequence is ignored without a log line; only misuse of a live one is
  // reported below.
  if (!r || !seq) return nullptr;
  if (r == seq || r->inSequence || r->elapsed > 0 || r->started) {
    Log::Error("Sequence: a tween already in a sequence, or already advancing, cannot be added");
    return nullptr;
  }
  return r;
}

}  // namespace

// ---- Tween

bool Tween::IsActive() const { return Find(index_, generation_) != nullptr; }

bool Tween::IsPlaying() const {
  const Record* r = Find(index_, generation_);
  return r && !r->paused;
}

float Tween::Duration() const {
  const Record* r = Find(index_, generation_);
  // One loop without the delay; for a sequence, the end of what has been placed.
  return r ? static_cast<float>(LoopLength(*r)) : 0.0f;
}

float Tween::Elapsed() const {
  const Record* r = Find(index_, generation_);
  // Includes the delay. For endless tweens it is folded back now and then, so it does not grow
  // without limit.
  return r ? static_cast<float>(r->elapsed) : 0.0f;
}

Tween Tween::SetDelay(float seconds) const {
  // Negative, infinite and NaN delays become 0.
  if (Record* r = Find(index_, generation_)) r->delay = seconds > 0 && std::isfinite(seconds) ? seconds : 0.0f;
  return *this;
}

Tween Tween::SetEase(Ease ease) const {
  if (Record* r = Find(index_, generation_)) {
    const int value = static_cast<int>(ease);
    // The number may come from a script, so one outside the enumeration falls back to the default
    // ease.
    r->ease = value >= 0 && value < kEaseCount ? ease : kDefaultEase;
    r->useCurve = false;
  }
  return *this;
}

Tween Tween::SetEaseCurve(const AnimationCurve& curve) const {
  if (Record* r = Find(index_, generation_)) {
    r->cold->curve.keys.assign(curve.keys.begin(), curve.keys.end());
    r->cold->curve.preWrapMode = curve.preWrapMode;
    r->cold->curve.postWrapMode = curve.postWrapMode;
    r->useCurve = true;
  }
  return *this;
}

Tween Tween::SetLoops(int count, LoopType loopType) const {
  if (Record* r = Find(index_, generation_)) {
    // Any negative count means endless, and 0 is raised to one loop.
    r->loops = count < 0 ? -1 : std::max(1, count);
    r->loopType = loopType == LoopType::Yoyo ? LoopType::Yoyo : LoopType::Restart;
  }
  return *this;
}

Tween Tween::SetUpdate(bool independentUpdate) const {
  if (Record* r = Find(index_, generation_)) r->unscaled = independentUpdate;
  return *this;
}

Tween Tween::SetTarget(Object* target) const {
  if (Record* r = Find(index_, generation_)) {
    // Transform and colour tweens keep the object they write to.
    if (r->kind == Kind::Float || r->kind == Kind::ColorSetter || r->kind == Kind::Delay || r->kind == Kind::Sequence) {
      // The target ties the tween to that object's life: once the object is gone the tween is
      // released without completing. Passing null removes the tie.
      r->hasTarget = target != nullptr;
      r->target = Ref<Object>(target);
    }
  }
  return *this;
}

Tween Tween::SetFrom(Vector3 from) const {
  if (Record* r = Find(index_, generation_)) {
    if (r->kind == Kind::Rotate || r->kind == Kind::LocalRotate) Store(r->from, Quaternion::Euler(from));
    else if (r->kind == Kind::Move || r->kind == Kind::LocalMove || r->kind == Kind::Scale) Store(r->from, from);
    else return *this;
    // Reached only for kinds that take a vector; other kinds have returned without a change.
    r->fromGiven = true;
  }
  return *this;
}

Tween Tween::SetFromValue(float from) const {
  // Number tweens are marked as having a given start when made, so replacing the value is enough.
  if (Record* r = Find(index_, generation_); r && r->kind == Kind::Float) r->from[0] = from;
  return *this;
}

Tween Tween::SetFromColor(engine::Color from) const {
  if (Record* r = Find(index_, generation_); r && (r->kind == Kind::GraphicColor || r->kind == Kind::ColorSetter)) {
    Store(r->from, from);
    r->fromGiven = true;
  }
  return *this;
}

Tween Tween::OnComplete(Callback<> callback) const {
  if (Record* r = Find(index_, generation_)) r->cold->onComplete = std::move(callback);
  return *this;
}

void Tween::Kill(bool complete) const {
  // Killing a child directly is allowed; its sequence finds the handle dead and carries on with
  // the rest.
  if (Find(index_, generation_)) End(index_, complete);
  if (!P().inPass) Compact();
}

void Tween::Pause() const {
  // Has no effect on a child, because a sequence drives its children without looking at this flag.
  if (Record* r = Find(index_, generation_)) r->paused = true;
}

void Tween::Play() const {
  if (Record* r = Find(index_, generation_)) r->paused = false;
}

// ---- Sequence

Sequence Sequence::Insert(float atTime, Tween tween) const {
  Record* seq = Find(index_, generation_);
  if (seq && (seq->started || seq->elapsed > 0)) {
    Log::Error("Sequence: a sequence that has started takes no more tweens");
    return *this;
  }
  Record* child = Placeable(tween.index_, tween.generation_, seq);
  if (!child) return *this;
  const double start = atTime > 0 && std::isfinite(atTime) ? atTime : 0.0;
  child->inSequence = true;
  // The child's entry in the running list is now surplus and goes at the next compaction.
  P().stale = true;
  seq->cold->children.push_back({tween.index_, tween.generation_, start, -1});
  // Children are driven in order of their start, so the later of two writing one value wins.
  std::stable_sort(seq->cold->children.begin(), seq->cold->children.end(),
                   [](const Child& a, const Child& b) { return a.start < b.start; });
  // The length is taken as the child stands now, so set its delay, duration and loops before
  // inserting it. A child at 1 lasting 2.5 moves the end to at least 3.5; later changes do not
  // move it.
  seq->cold->lastPlaced = std::max(seq->cold->lastPlaced, start + LengthInSequence(*child));
  if (!P().inPass) Compact();
  return *this;
}

Sequence Sequence::Append(Tween tween) const {
  const Record* seq = Find(index_, generation_);
  if (!seq) return *this;
  // Appending tweens of 1 and 2 seconds to an empty sequence starts them at 0 and 1 and leaves the
  // end at 3.
  return Insert(static_cast<float>(seq->cold->lastPlaced), tween);
}

Sequence Sequence::Join(Tween tween) const {
  const Record* seq = Find(index_, generation_);
  if (!seq) return *this;
  // The start of the tween placed last (children are sorted; the last placed is the one that
  // set the end, or the latest start).
  double start = 0;
  for (const Child& c : seq->cold->children) start = std::max(start, c.start);
  return Insert(static_cast<float>(start), tween);
}

Sequence Sequence::AppendInterval(float seconds) const {
  // Only the end moves and nothing is stored, so a sequence made of intervals alone still runs for
  // their total time.
  if (Record* seq = Find(index_, generation_); seq && seconds > 0 && std::isfinite(seconds))
    seq->cold->lastPlaced += seconds;
  return *this;
}

Sequence Sequence::InsertCallback(float atTime, Callback<> callback) const {
  Record* seq = Find(index_, generation_);
  if (!seq) return *this;
  const double time = atTime > 0 && std::isfinite(atTime) ? atTime : 0.0;
  // Inserting after equal times keeps callbacks of the same moment in the order they were added.
  auto at = std::upper_bound(seq->cold->callbacks.begin(), seq->cold->callbacks.end(), time,
                             [](double t, const TimedCallback& cb) { return t < cb.time; });
  seq->cold->callbacks.insert(at, {time, std::move(callback)});
  seq->cold->lastPlaced = std::max(seq->cold->lastPlaced, time);
  return *this;
}

Sequence Sequence::AppendCallback(Callback<> callback) const {
  const Record* seq = Find(index_, generation_);
  if (!seq) return *this;
  return InsertCallback(static_cast<float>(seq->cold->lastPlaced), std::move(callback));
}

// ---- Tweens

Tween Tweens::HandleOf(std::uint32_t index) { return {index, P().records[index].generation}; }

Tween Tweens::Move(Transform* target, Vector3 to, float duration) {
  return target ? HandleOf(MakeTransformTween(Kind::Move, target, to, duration)) : Tween();
}

Tween Tweens::LocalMove(Transform* target, Vector3 to, float duration) {
  return target ? HandleOf(MakeTransformTween(Kind::LocalMove, target, to, duration)) : Tween();
}

Tween Tweens::Scale(Transform* target, Vector3 to, float duration) {
  return target ? HandleOf(MakeTransformTween(Kind::Scale, target, to, duration)) : Tween();
}

Tween Tweens::Rotate(Transform* target, Vector3 eulerTo, float duration) {
  return target ? HandleOf(MakeTransformTween(Kind::Rotate, target, eulerTo, duration)) : Tween();
}

Tween Tweens::LocalRotate(Transform* target, Vector3 eulerTo, float duration) {
  return target ? HandleOf(MakeTransformTween(Kind::LocalRotate, target, eulerTo, duration)) : Tween();
}

Tween Tweens::Color(Graphic* target, engine::Color to, float duration) {
  if (!target) return {};
  const auto index = Acquire(Kind::GraphicColor);
  Record& r = P().records[index];
  r.hasTarget = true;
  r.target = Ref<Object>(target);
  Store(r.to, to);
  SetDuration(r, duration);
  return {index, r.generation};
}

Tween Tweens::ColorTo(engine::Color from, engine::Color to, float duration, Callback<engine::Color> setter) {
  const auto index = Acquire(Kind::ColorSetter);
  Record& r = P().records[index];
  Store(r.from, from);
  Store(r.to, to);
  // There is no object to read a starting colour from, so the one passed in is marked as given.
  r.fromGiven = true;
  SetDuration(r, duration);
  r.cold->colorSetter = std::move(setter);
  return {index, r.generation};
}

Tween Tweens::Float(float from, float to, float duration, Callback<float> setter) {
  const auto index = Acquire(Kind::Float);
  Record& r = P().records[index];
  r.from[0] = from;
  r.to[0] = to;
  r.fromGiven = true;
  SetDuration(r, duration);
  r.cold->floatSetter = std::move(setter);
  return {index, r.generation};
}

Tween Tweens::Delay(float duration) {
  const auto index = Acquire(Kind::Delay);
  Record& r = P().records[index];
  SetDuration(r, duration);
  return {index, r.generation};
}

Sequence Tweens::MakeSequence() {
  const auto index = Acquire(Kind::Sequence);
  return Sequence(Tween(index, P().records[index].generation));
}

int Tweens::Kill(Object* target, bool complete) {
  return KillWhere([target](const Record& r) { return MatchesTarget(r, target); }, complete);
}

int Tweens::KillAll(bool complete) {
  return KillWhere([](const Record&) { return true; }, complete);
}

bool Tweens::IsTweening(Object* target) {
  // Paused tweens count here, unlike in TotalPlaying.
  for (const Handle& h : P().running) {
    const Record* r = Find(h.index, h.generation);
    if (r && !r->inSequence && MatchesTarget(*r, target)) return true;
  }
  return false;
}

int Tweens::TotalPlaying() {
  int playing = 0;
  for (const Handle& h : P().running) {
    const Record* r = Find(h.index, h.generation);
    if (r && !r->inSequence && !r->paused) ++playing;
  }
  return playing;
}

// Counts the records ever created, free ones included; it does not shrink when tweens end.
int Tweens::PoolSize() { return static_cast<int>(P().records.size()); }

void Tweens::Update() {
  Pool& p = P();
  // A callback that leads back here returns at once, so no tween is advanced twice within one
  // pass.
  if (p.inPass) return;
  p.inPass = true;
  const double scaled = Time::deltaTime();
  const double unscaled = Time::unscaledDeltaTime();
  // Tweens made during the pass are appended and first advance next frame.
  const std::size_t count = p.running.size();
  for (std::size_t k = 0; k < count; ++k) {
    // Taken by value, because a callback that makes a tween may reallocate the running list.
    const Handle h = p.running[k];
    Record* r = h.record;
    if (!r->alive || r->generation != h.generation || r->inSequence || r->paused) continue;
    if (TargetGone(*r)) {
      // Released without its completion, since the object it animated no longer exists.
      Release(h.index);
      continue;
    }
    r->elapsed += r->unscaled ? unscaled : scaled;
    // Done before the step, so the values for this frame are computed from the shortened time.
    if (r->loops < 0) KeepEndlessTimeShort(*r);
    // A setter or completion that throws (a Lua error, a closed Lua state) ends its own tween
    // with one logged line; the pass and the other tweens go on.
    try {
      if (Advance(*r)) Finish(h.index, h.generation);
    } catch (const std::exception& e) {
      Log::Error(std::string("A tween's callback failed, the tween ends: ") + e.what());
      // The callback may have ended its own tween before throwing, and the slot may already belong
      // to another.
      if (Find(h.index, h.generation)) Release(h.index);
    }
  }
  p.inPass = false;
  Compact();
}

}  // namespace skiff::engine
