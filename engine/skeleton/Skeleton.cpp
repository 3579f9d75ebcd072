// The skeleton's data lookups, key interpolation, applying timelines (here, beside the key
// lookups they inline) and the posed instance.
#include "engine/skeleton/Skeleton.h"

#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

namespace skiff::engine::skeleton {

namespace {
// Multiplying turns degrees into radians and dividing does the reverse, as WorldRotationX does.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The first match wins and -1 means none. It works on the bone, slot and skin lists alike, since
// their elements have a `name`.
template <class List>
int IndexByName(const List& list, std::string_view name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}
}  // namespace

// The pointer is borrowed from the skin's shared_ptr, so it lasts as long as the skin's entry
// does.
const Attachment* Skin::Find(int slot, const std::string& attachmentName) const {
  auto it = attachments.find({slot, attachmentName});
  return it == attachments.end() ? nullptr : it->second.get();
}

namespace {
// One coordinate of the unit Bezier from 0 to 1 through controls p1, p2, as a cubic in u.
struct Cubic {
  double a, b, c;
  // Expands 3u(1-u)^2 p1 + 3u^2(1-u) p2 + u^3 into powers of u. With p1 = 0 and p2 = 1 this gives
  // a = -2, b = 3, c = 0, and At(0.5) = 0.5.
  Cubic(double p1, double p2) : a(1 + 3 * (p1 - p2)), b(3 * (p2 - 2 * p1)), c(3 * p1) {}
  double At(double u) const { return ((a * u + b) * u + c) * u; }
  double Slope(double u) const { return (3 * a * u + 2 * b) * u + c; }
};

// The u in [low, high] where x(u) = target, from `guess`. x rises monotonically for x controls
// in [0, 1], so the bracket holds the root; a Newton step leaving it (or a flat slope) halves
// the bracket instead, which bounds the worst case by bisection's.
double SolveParameter(const Cubic& x, double target, double low, double high, double guess) {
  double u = guess;
  for (int i = 0; i < 40; ++i) {
    const double error = x.At(u) - target;
    if (std::fabs(error) < 1e-7 || high - low < 1e-9) break;  // below a float of the result
    (error < 0 ? low : high) = u;
    // A zero slope makes `next` infinite, which fails the bracket test below and so falls back to
    // halving.
    const double next = u - error / x.Slope(u);
    u = next > low && next < high ? next : (low + high) / 2;
  }
  return u;
}
}  // namespace

float Curve::Apply(float fraction) const {
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  switch (kind) {
    case Kind::Linear:
      return fraction;
    case Kind::Stepped:
      // Holds the key's value for the whole interval; the jump comes when PositionAt moves on to
      // the next key.
      return fraction >= 1 ? 1.0f : 0.0f;
    case Kind::Bezier:
      break;
  }
  const Cubic x(cx1, cx2);
  double low = 0, high = 1, guess = fraction;
  // SetBezier writes exactly 1 into the last sample, so that entry tells a sampled curve from one
  // whose controls were set by hand.
  if (parameterAt[kSamples] == 1) {  // sampled: start inside the sample interval holding the time
    const float position = fraction * kSamples;
    // For fraction 0.3 the position is 9.6, so the root lies between samples 9 and 10 and the
    // guess is 0.6 of the way. Fraction 1 gives 32, which the min lowers to 31 so that i + 1 stays
    // inside the array.
    const int i = std::min(static_cast<int>(position), kSamples - 1);
    // Widened by the samples' float rounding, so the root stays inside.
    low = std::max(0.0, parameterAt[i] - 1e-6);
    high = std::min(1.0, parameterAt[i + 1] + 1e-6);
    guess = parameterAt[i] + (parameterAt[i + 1] - parameterAt[i]) * (position - static_cast<float>(i));
  }
  // One Newton step from the sample is nearly always enough; the bracketed search otherwise.
  double u = guess - (x.At(guess) - fraction) / x.Slope(guess);
  // The step counts only strictly inside the bracket and within 1e-7 of the time asked. A NaN from
  // a flat slope fails these tests, and so do the ends 0 and 1, where the search stops at its
  // first check.
  if (!(u > low && u < high && std::fabs(x.At(u) - fraction) < 1e-7)) u = SolveParameter(x, fraction, low, high, guess);
  // Time has been solved for u on the x curve; the same u on the y curve gives the eased value. It
  // can leave [0, 1] when a y control does.
  return static_cast<float>(Cubic(cy1, cy2).At(u));
}

// The x controls must lie in [0, 1], because SolveParameter relies on x rising; ParseCurve checks
// this before calling. Change controls through this method, or the samples no longer match them.
void Curve::SetBezier(float x1, float y1, float x2, float y2) {
  kind = Kind::Bezier;
  cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
  const Cubic x(cx1, cx2);
  parameterAt[0] = 0;
  // Each inner sample is solved over the whole curve, 31 searches in all, paid once so that Apply
  // can start close to its root.
  for (int i = 1; i < kSamples; ++i)
    parameterAt[i] = static_cast<float>(SolveParameter(x, static_cast<double>(i) / kSamples, 0, 1, 0.5));
  parameterAt[kSamples] = 1;
}

namespace {

// The last key at or before `time`, or the first: a short forward walk for the few keys a
// timeline usually has, a binary search for long ones.
[[gnu::always_inline]] inline int KeyIndexAt(const std::vector<Timeline::Key>& keys, float time) {
  // Needs at least one key, since index 0 is returned even for an empty list. ReadKeys refuses
  // empty timelines and KeyAt tests for them.
  const int count = static_cast<int>(keys.size());
  if (count > 8) {
    auto it =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Timeline::Key& k) { return t < k.time; });
    // upper_bound gives the first key after `time`, so the one before it is wanted. With keys at
    // 0, 1, 1, 2 and time 1 it points at index 3 and the result is 2, the later of the two equal
    // keys.
    return std::max(static_cast<int>(it - keys.begin()) - 1, 0);
  }
  int index = 0;
  while (index + 1 < count && !(time < keys[index + 1].time)) ++index;  // upper_bound's test
  return index;
}

// Where `time` falls among a timeline's keys: the key, and when between it and the next one,
// the eased fraction of the way to the next.
struct KeyPosition {
  int index;
  bool between;
  float t;
};

[[gnu::always_inline]] inline KeyPosition PositionAt(const Timeline& timeline, float time) {
  const auto& keys = timeline.keys;
  const int index = KeyIndexAt(keys, time);
  const Timeline::Key& key = keys[index];
  // Covers a time before the first key, a time exactly on a key, and the last key, which is held.
  // Past this line the next key is strictly later, so the division below has a positive divisor.
  // With keys at 0 and 2, time 0.5 gives 0.25.
  if (time <= key.time || index + 1 >= static_cast<int>(keys.size())) return {index, false, 0};
  const Timeline::Key& next = keys[index + 1];
  const float fraction = (time - key.time) / (next.time - key.time);
  return {index, true,
          key.curve.kind == Curve::Kind::Linear ? std::clamp(fraction, 0.0f, 1.0f) : key.curve.Apply(fraction)};
}

// Count values at a key position; inlined with a constant count into the timelines applied below.
template <int Count>
[[gnu::always_inline]] inline void ValuesFrom(const Timeline& timeline, const KeyPosition& position, float* out) {
  // The position may have been found on another timeline. The index still fits, because KeyedAlike
  // demands the same number of keys at the same times.
  const Timeline::Key& key = timeline.keys[position.index];
  if (!position.between) {
    for (int i = 0; i < Count; ++i) out[i] = key.values[i];
    return;
  }
  const Timeline::Key& next = timeline.keys[position.index + 1];
  for (int i = 0; i < Count; ++i) out[i] = key.values[i] + (next.values[i] - key.values[i]) * position.t;
}

// Lookup and blend in one step, for ValuesAt. ApplyAnimation calls the two halves itself so that
// it can reuse a position.
template <int Count>
void Interpolate(const Timeline& timeline, float time, float* out) {
  ValuesFrom<Count>(timeline, PositionAt(timeline, time), out);
}

// These are the kinds for which ApplyAnimation works out a KeyPosition. The others go through
// KeyAt and store none, so linking a timeline to one of them would read a position that was not
// written.
bool Interpolated(TimelineKind kind) {
  return kind == TimelineKind::Rotate || kind == TimelineKind::Translate || kind == TimelineKind::Scale ||
         kind == TimelineKind::Colour;
}

// Controls matter only for Bezier curves. The last sample is compared too, because a sampled and
// an unsampled curve reach the root from different starts.
bool SameCurve(const Curve& a, const Curve& b) {
  return a.kind == b.kind &&
         (a.kind != Curve::Kind::Bezier || (a.cx1 == b.cx1 && a.cy1 == b.cy1 && a.cx2 == b.cx2 && a.cy2 == b.cy2 &&
                                            a.parameterAt[Curve::kSamples] == b.parameterAt[Curve::kSamples]));
}

// Times are compared exactly. A near miss merely costs the timeline its own lookup, while a loose
// match would shift its values.
bool KeyedAlike(const Timeline& a, const Timeline& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (size_t i = 0; i < a.keys.size(); ++i)
    if (a.keys[i].time != b.keys[i].time || !SameCurve(a.keys[i].curve, b.keys[i].curve)) return false;
  return true;
}

}  // namespace

void Animation::ShareKeyLookups() {
  for (size_t i = 0; i < timelines.size(); ++i) {
    Timeline& timeline = timelines[i];
    // Starting from -1 lets this run again after the timelines change, which it must, since the
    // links are indices into the list.
    timeline.sharesKeysWith = -1;
    if (!Interpolated(timeline.kind)) continue;
    for (size_t j = 0; j < i; ++j) {
      const Timeline& earlier = timelines[j];
      // Links only to a timeline that does its own lookup, so links do not chain: if 0, 1 and 2
      // are alike, both 1 and 2 point to 0.
      if (earlier.sharesKeysWith < 0 && Interpolated(earlier.kind) && KeyedAlike(earlier, timeline)) {
        timeline.sharesKeysWith = static_cast<int>(j);
        break;
      }
    }
  }
}

int Timeline::KeyAt(float time) const {
  // Unlike KeyIndexAt, this reports a time before the first key, so that ApplyAnimation can leave
  // the attachment or drawing order as it is until then.
  if (keys.empty() || time < keys.front().time) return -1;
  return KeyIndexAt(keys, time);
}

void Timeline::ValuesAt(float time, int count, float* out) const {
  switch (count) {
    case 1:
      return Interpolate<1>(*this, time, out);
    case 2:
      return Interpolate<2>(*this, time, out);
    default:
      // Other counts go through a buffer of four, the size of Key::values, so at most four floats
      // are copied whatever `count` says.
      float all[4];
      Interpolate<4>(*this, time, all);
      std::copy(all, all + std::clamp(count, 0, 4), out);
  }
}

namespace {

// The shortest turn from one angle to another, in (-180, 180].
float AngleTowards(float from, float to) {
  float difference = to - from;
  if (!(std::fabs(difference) < 360)) difference = std::fmod(difference, 360.0f);  // exact below 360
  // Going from 350 to 10 differs by -340, which becomes a turn of 20 rather than almost a full
  // circle back.
  if (difference > 180) difference -= 360;
  if (difference <= -180) difference += 360;
  return difference;
}

}  // namespace

// Blended values move from what the skeleton holds now towards the animation's by `alpha`, so the
// order of calls matters. The time is used as given, without wrapping. Targets index the
// skeleton's lists directly, so the animation must belong to the skeleton's own data.
void ApplyAnimation(const Animation& animation, Skeleton& skeleton, float time, float alpha) {
  auto& bones = skeleton.Bones();
  auto& slots = skeleton.Slots();
  // Attachments and drawing order cannot be blended: the heavier side of a cross-fade wins.
  const bool discrete = alpha >= 0.5f;
  // The key positions of the first timelines, for the later ones keyed alike.
  constexpr size_t kRemembered = 64;
  // Left uninitialised on purpose of speed: a link points to an earlier timeline, which has filled
  // its entry by then. A link to index 64 or beyond has no entry and is looked up afresh.
  KeyPosition positions[kRemembered];
  const Timeline* timelines = animation.timelines.data();
  const size_t count = animation.timelines.size();
  for (size_t i = 0; i < count; ++i) {
    const Timeline& timeline = timelines[i];
    auto position = [&] {
      const int shared = timeline.sharesKeysWith;
      const KeyPosition found =
          shared >= 0 && static_cast<size_t>(shared) < kRemembered ? positions[shared] : PositionAt(timeline, time);
      if (i < kRemembered) positions[i] = found;
      return found;
    };
    float v[4];
    switch (timeline.kind) {
      case TimelineKind::Rotate: {
        Bone& bone = bones[timeline.target];
        ValuesFrom<1>(timeline, position(), v);
        // The key is an offset from the setup rotation. From 170 towards -170 at alpha 0.5 the
        // turn is 20 * 0.5, giving 180. Results are not wrapped, so a full turn there ends at 190.
        bone.rotation += AngleTowards(bone.rotation, bone.data->rotation + v[0]) * alpha;
        break;
      }
      case TimelineKind::Translate: {
        Bone& bone = bones[timeline.target];
        ValuesFrom<2>(timeline, position(), v);
        bone.x += (bone.data->x + v[0] - bone.x) * alpha;
        bone.y += (bone.data->y + v[1] - bone.y) * alpha;
        break;
      }
      case TimelineKind::Scale: {
        Bone& bone = bones[timeline.target];
        ValuesFrom<2>(timeline, position(), v);
        // Scale keys multiply the setup scale: setup 2 with key 1.5 aims at 3, and from 1 at alpha
        // 0.5 the bone gets 2.
        bone.scaleX += (bone.data->scaleX * v[0] - bone.scaleX) * alpha;
        bone.scaleY += (bone.data->scaleY * v[1] - bone.scaleY) * alpha;
        break;
      }
      case TimelineKind::Colour: {
        Slot& slot = slots[timeline.target];
        ValuesFrom<4>(timeline, position(), v);
        // Colour keys are absolute and are not combined with the slot's setup colour.
        slot.color = Color::Lerp(slot.color, Color{v[0], v[1], v[2], v[3]}, alpha);
        break;
      }
      case TimelineKind::Attachment: {
        const int key = timeline.KeyAt(time);
        if (key >= 0 && discrete) skeleton.SetSlotAttachment(slots[timeline.target], timeline.keys[key].name);
        break;
      }
      case TimelineKind::DrawOrder: {
        const int key = timeline.KeyAt(time);
        if (key < 0 || !discrete) break;
        auto& order = skeleton.DrawOrder();
        const auto& keyed = timeline.keys[key].drawOrder;
        if (keyed.empty()) {
          for (size_t slot = 0; slot < order.size(); ++slot) order[slot] = static_cast<int>(slot);
        } else {
          // Taken as it stands, so it must name each slot once; ReadAnimation checks that.
          order = keyed;
        }
        break;
      }
      case TimelineKind::Event:
        break;  // reported by the state, not applied
    }
  }
}

int SkeletonData::FindBone(std::string_view wanted) const { return IndexByName(bones, wanted); }
int SkeletonData::FindSlot(std::string_view wanted) const { return IndexByName(slots, wanted); }
const Skin* SkeletonData::FindSkin(std::string_view wanted) const {
  const int index = IndexByName(skins, wanted.empty() ? std::string_view("default") : wanted);
  return index < 0 ? nullptr : &skins[index];
}
const Animation* SkeletonData::FindAnimation(std::string_view wanted) const {
  // The map is keyed by std::string without a transparent comparison, so the view has to be copied
  // for the lookup.
  auto it = animations.find(std::string(wanted));
  return it == animations.end() ? nullptr : &it->second;
}

void Bone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
}

// (a, c) is where the local x axis ends up in the world. A skeleton mirrored with scaleX = -1
// reports 180 for an unrotated root bone.
float Bone::WorldRotationX() const { return std::atan2(c, a) / kDegrees; }

// Sharing ownership of the data keeps the raw pointers in bones, slots and skin_ valid. Bone and
// slot i here match entry i there.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  bones_.resize(data_->bones.size());
  slots_.resize(data_->slots.size());
  for (size_t i = 0; i < bones_.size(); ++i) bones_[i].data = &data_->bones[i];
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i].data = &data_->slots[i];
  // Must come before SetToSetupPose, which resolves attachments through skin_.
  skin_ = &data_->DefaultSkin();
  SetToSetupPose();
  UpdateWorldTransform();
}

Bone* Skeleton::FindBone(std::string_view name) {
  const int index = data_->FindBone(name);
  return index < 0 ? nullptr : &bones_[index];
}

Slot* Skeleton::FindSlot(std::string_view name) {
  const int index = data_->FindSlot(name);
  return index < 0 ? nullptr : &slots_[index];
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (auto& bone : bones_) bone.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  drawOrder_.resize(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    drawOrder_[i] = static_cast<int>(i);
    slots_[i].color = slots_[i].data->color;
    // Resolved through the current skin, so returning to the setup pose keeps the chosen skin.
    SetSlotAttachment(slots_[i], slots_[i].data->attachment);
  }
}

void Skeleton::UpdateWorldTransform() {
  // Parents come first in boneOrder, so a parent's matrix is already from this pass when its child
  // reads it.
  for (int index : data_->boneOrder) {
    Bone& bone = bones_[index];
    float pa = scaleX, pb = 0, pc = 0, pd = scaleY, px = x, py = y;
    if (bone.data->parent >= 0) {
      const Bone& parent = bones_[bone.data->parent];
      pa = parent.a, pb = parent.b, pc = parent.c, pd = parent.d, px = parent.worldX, py = parent.worldY;
    }
    const float cosine = std::cos(bone.rotation * kDegrees), sine = std::sin(bone.rotation * kDegrees);
    // Scale applies before rotation. At 90 degrees with scaleX 2, la is 0 and lc is 2: the x axis
    // points along +y at twice its length.
    const float la = cosine * bone.scaleX, lb = -sine * bone.scaleY, lc = sine * bone.scaleX, ld = cosine * bone.scaleY;
    bone.a = pa * la + pb * lc;
    bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc;
    bone.d = pc * lb + pd * ld;
    // The offset goes through the parent's matrix. Under a parent at (10, 0) turned by 90 degrees,
    // a child at x = 5 lands at (10, 5).
    bone.worldX = pa * bone.x + pb * bone.y + px;
    bone.worldY = pc * bone.x + pd * bone.y + py;
  }
}

bool Skeleton::SetSkin(std::string_view name) {
  const Skin* skin = data_->FindSkin(name);
  if (!skin) return false;
  skin_ = skin;
  // Slots keep the name even when nothing was found for it, so an attachment absent from one skin
  // shows again once a skin that has it is set.
  for (auto& slot : slots_) SetSlotAttachment(slot, slot.attachmentName);
  return true;
}

const Attachment* Skeleton::GetAttachment(int slot, const std::string& name) const {
  if (name.empty()) return nullptr;
  if (const Attachment* found = skin_->Find(slot, name)) return found;
  // The fallback lets a skin hold only the attachments that differ from the default ones.
  return data_->DefaultSkin().Find(slot, name);
}

void Skeleton::SetSlotAttachment(Slot& slot, const std::string& name) {
  slot.attachmentName = name;
  // The index comes from the slot's address, so `slot` must be an element of slots_ and not a
  // copy.
  slot.attachment = GetAttachment(static_cast<int>(&slot - slots_.data()), name);
}

bool Skeleton::SetAttachment(std::string_view slotName, std::string_view attachment) {
  Slot* slot = FindSlot(slotName);
  if (!slot) return false;
  const std::string name(attachment);
  // Checked before anything changes, so an unknown name leaves the slot as it was, whereas
  // SetSlotAttachment would blank it.
  if (!name.empty() && !GetAttachment(static_cast<int>(slot - slots_.data()), name)) return false;
  SetSlotAttachment(*slot, name);
  return true;
}

// Uses the bones' world transforms as last computed, so call UpdateWorldTransform after changing
// the pose.
std::vector<float> Skeleton::WorldVertices(const Slot& slot) const {
  std::vector<float> out;
  const Attachment* attachment = slot.attachment;
  if (!attachment) return out;
  const Bone& bone = bones_[slot.data->bone];
  if (attachment->kind == AttachmentKind::Region) {
    const float cosine = std::cos(attachment->rotation * kDegrees), sine = std::sin(attachment->rotation * kDegrees);
    const float hw = attachment->width / 2 * attachment->scaleX, hh = attachment->height / 2 * attachment->scaleY;
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (const auto& corner : corners) {
      const Vector2 local{attachment->x + corner[0] * cosine - corner[1] * sine,
                          attachment->y + corner[0] * sine + corner[1] * cosine};
      const Vector2 world = bone.LocalToWorld(local);
      out.push_back(world.x);
      out.push_back(world.y);
    }
    return out;
  }
  if (!attachment->Weighted()) {
    for (size_t i = 0; i + 1 < attachment->vertices.size(); i += 2) {
      const Vector2 world = bone.LocalToWorld({attachment->vertices[i], attachment->vertices[i + 1]});
      out.push_back(world.x);
      out.push_back(world.y);
    }
    return out;
  }
  // Each bone places the vertex by its own transform and the results are averaged by weight: (0,
  // 0) and (4, 2) at 0.5 each give (2, 1). Weights are not normalised here, so they need to add up
  // to 1.
  for (const auto& weights : attachment->weightedVertices) {
    Vector2 sum{0, 0};
    for (const auto& w : weights) {
      const Vector2 world = bones_[w.bone].LocalToWorld({w.x, w.y});
      sum.x += world.x * w.weight;
      sum.y += world.y * w.weight;
    }
    out.push_back(sum.x);
    out.push_back(sum.y);
  }
  return out;
}

}  // namespace skiff::engine::skeleton
