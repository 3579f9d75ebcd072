// The legacy animation component, clip stepping with its events, and the registration.
#include "engine/Animation.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace skiff::engine {

namespace {

// Built on first use, so a codec can be installed even while other files' statics are still being
// initialised. Both function pointers are null until then, and the clip codec tests them before
// each call.
AnimationClipCurvesCodec& CurvesCodec() {
  static AnimationClipCurvesCodec codec;
  return codec;
}

// The length is a float: the end is compared with float precision, not double.
constexpr double kEndSlack = 1e-6;

void FireEvent(SceneObject& owner, const AnimationClip& clip, const AnimationEvent& event) {
  // The components are gathered before any method runs, because a called method may add or remove
  // components and so disturb the list being walked. An entry that has become null by its turn is
  // skipped. Each component that has the method gets the call, not just the first.
  std::vector<Ref<Component>> receivers;
  for (const auto& component : owner.components()) receivers.emplace_back(component.get());
  bool received = false;
  for (auto& receiver : receivers) {
    Component* target = receiver.get();
    if (!target) continue;
    RunLoggingExceptions([&] {
      if (ComponentRegistry::CallMethod(*target, event.functionName, event.stringParameter)) received = true;
    });
  }
  if (!received)
    Log::Error("Animation event \"" + event.functionName + "\" of clip \"" + clip.name + "\" on \"" + owner.name() +
               "\": no component of the object has that method");
}

// Events in [from, to), or [from, to] when the pass ends there.
void FireEvents(SceneObject& owner, const AnimationClip& clip, double from, double to, bool includeEnd) {
  // Events fire in list order, not sorted by time. The half-open range hands an event on a step
  // boundary to the later step: with steps 0 to 0.5 and 0.5 to 1, an event at 0.5 fires once, in
  // the second. Handlers run inside this loop, so the clip must not change meanwhile; Update
  // passes a copy for that.
  for (const AnimationEvent& event : clip.events) {
    double t = event.time;
    if (t >= from && (t < to || (includeEnd && t <= to + kEndSlack))) FireEvent(owner, clip, event);
  }
}

}  // namespace

void SetAnimationClipCurvesCodec(AnimationClipCurvesCodec codec) { CurvesCodec() = codec; }

bool AdvanceClip(SceneObject& owner, const AnimationClip& clip, double& time, double delta) {
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
  if (!(delta > 0)) delta = 0;
  const double length = clip.length;
  // A clip without length leaves the time alone, fires nothing and samples nothing. Past this
  // point the loop below can count on each pass using up some time.
  if (!(length > 0)) return false;
  double from = time;
  double to = time + delta;
  bool playing = true;
  if (!clip.loop) {
    // At length 2, a step of 0.5 from 1.9 gives 2.4, which is cut to 2; events from 1.9 up to and
    // including 2 fire and the answer is false.
    if (to + kEndSlack >= length) {
      to = length;
      playing = false;
    }
    FireEvents(owner, clip, from, to, !playing);
  } else {
    int passes = 0;
    // Each turn finishes one pass and carries the rest over. With length 1, time 0.9 and delta
    // 1.3, the target is 2.2: events fire over 0.9 to 1, then 0 to 1, and the remaining 0.2 is
    // covered after the loop.
    while (to + kEndSlack >= length && passes < kMaxPassesPerStep) {
      FireEvents(owner, clip, from, length, true);
      from = 0;
      to -= length;
      ++passes;
    }
    // With length 0.25 and a step of 20 from 0, 64 passes use 16 seconds; the other 4 are dropped
    // and the clip stands at its start.
    if (to + kEndSlack >= length) to = 0;  // the passes beyond the cap are dropped
    // The slack can end a pass slightly early, which leaves a tiny negative remainder.
    if (to < 0) to = 0;
    FireEvents(owner, clip, from, to, false);
  }
  // Time and pose are set after the events, so the curves have the last word on what they sample.
  time = to;
  if (clip.curves) clip.curves->Sample(owner, static_cast<float>(to));
  return playing;
}

AnimationClip Animation::clip() const {
  const AnimationClip* found = FindClip(clipName);
  if (found) return *found;
  AnimationClip plain;
  plain.name = clipName;
  plain.length = clipLength;
  return plain;
}

// An entry in the list wins over clipName and clipLength. The pointer refers either into the list,
// where AddClip may invalidate it, or to one shared default clip that a later call refills, so use
// it at once or copy it.
const AnimationClip* Animation::FindClip(const std::string& name) const {
  for (const AnimationClip& c : clips)
    if (c.name == name) return &c;
  if (name != clipName) return nullptr;
  defaultClip_.name = clipName;
  defaultClip_.length = clipLength;
  return &defaultClip_;
}

void Animation::AddClip(AnimationClip clip) {
  // A replacement keeps its place in the list. Playback state is untouched; its length is
  // refreshed by the next GetState or Update.
  for (AnimationClip& c : clips)
    if (c.name == clip.name) {
      c = std::move(clip);
      return;
    }
  clips.push_back(std::move(clip));
}

int Animation::GetClipCount() const {
  int count = static_cast<int>(clips.size());
  bool defaultListed = false;
  for (const AnimationClip& c : clips) defaultListed = defaultListed || c.name == clipName;
  // The default clip counts once: with only "Run" listed, clipName "Idle" gives 2 and clipName
  // "Run" gives 1.
  if (!defaultListed && (!clipName.empty() || clipLength > 0)) ++count;
  return count;
}

AnimationState* Animation::GetState(const std::string& name) {
  const AnimationClip* found = FindClip(name);
  if (!found) return nullptr;
  // States are created on first request and never erased, and map elements stay put, so the
  // returned pointer lasts as long as the component.
  auto it = states_.find(name);
  if (it == states_.end()) {
    AnimationState fresh;
    fresh.name = name;
    it = states_.emplace(name, std::move(fresh)).first;
  }
  it->second.length = found->length;
  return &it->second;
}

void Animation::Play() { Play(clipName); }

bool Animation::Play(const std::string& name) {
  AnimationState* state = GetState(name);
  if (!state) return false;
  // Other clips keep the time they had reached; only Stop rewinds them.
  for (auto& [other, s] : states_)
    if (other != name && s.playing) {
      s.playing = false;
      ++s.generation;
    }
  state->time = 0;
  state->playing = state->length > 0;
  ++state->generation;
  return true;
}

void Animation::Stop() {
  for (auto& [name, s] : states_) {
    s.playing = false;
    s.time = 0;
    ++s.generation;
  }
}

void Animation::Stop(const std::string& name) {
  if (auto it = states_.find(name); it != states_.end()) {
    it->second.playing = false;
    it->second.time = 0;
    ++it->second.generation;
  }
}

bool Animation::isPlaying() const {
  for (const auto& [name, s] : states_)
    if (s.playing) return true;
  return false;
}

bool Animation::IsPlaying(const std::string& name) const {
  auto it = states_.find(name);
  return it != states_.end() && it->second.playing;
}

// Reads without creating a state. A clip that ran to its end still reports its full length here,
// since only Play and Stop rewind it.
double Animation::playedSeconds() const {
  auto it = states_.find(clipName);
  return it == states_.end() ? 0.0 : it->second.time;
}

void Animation::SetNormalizedTime(float normalizedTime) {
  // Going through GetState refreshes the length first, so the fraction also works before the first
  // Play. It does not start the clip.
  if (AnimationState* state = GetState(clipName)) state->SetNormalizedTime(normalizedTime);
}

void Animation::Update() {
  const double delta = Time::deltaTime();
  // Events may play or stop clips: states are looked up again after each step (a map keeps
  // its elements in place while others are added).
  for (auto& [name, state] : states_) {
    if (!state.playing) continue;
    const AnimationClip* c = FindClip(name);
    if (!c) {
      state.playing = false;
      continue;
    }
    AnimationClip stepped = *c;  // an event may replace the clip list
    state.length = stepped.length;
    double time = state.time;
    // Taken before the step to detect a restart. If an event at the end calls Play on its own
    // clip, the count differs afterwards, and the step's end time and false result are discarded
    // in favour of time 0 and playing.
    const unsigned generation = state.generation;
    bool still = AdvanceClip(sceneObject(), stepped, time, delta * state.speed);
    // An event that played or stopped this clip wins over the step's result.
    if (state.generation == generation) {
      state.time = time;
      state.playing = still;
    }
  }
}

// This specialisation must stand before the clip codec below, which uses the codec for a vector of
// events.
template <>
struct FieldCodec<AnimationEvent> {
  static nlohmann::json ToJson(const AnimationEvent& e) {
    return {{"time", e.time}, {"functionName", e.functionName}, {"stringParameter", e.stringParameter}};
  }
  static AnimationEvent FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw FieldError("an animation event is an object, got " + j.dump());
    AnimationEvent e;
    e.time = FieldCodec<float>::FromJson(j.value("time", nlohmann::json(0)));
    // Playback never looks below time 0, so a negative event could not fire.
    if (!std::isfinite(e.time) || e.time < 0) throw FieldError("animation event time must be 0 or more: " + j.dump());
    e.functionName = FieldCodec<std::string>::FromJson(j.value("functionName", nlohmann::json("")));
    if (e.functionName.empty()) throw FieldError("animation event without a functionName: " + j.dump());
    if (auto it = j.find("stringParameter"); it != j.end()) e.stringParameter = FieldCodec<std::string>::FromJson(*it);
    return e;
  }
};

nlohmann::json FieldCodec<AnimationClip>::ToJson(const AnimationClip& c) {
  nlohmann::json j = {{"name", c.name},
                      {"length", c.length},
                      {"loop", c.loop},
                      {"events", FieldCodec<std::vector<AnimationEvent>>::ToJson(c.events)}};
  // The key is left out when the clip has no curves or no writer is installed.
  if (c.curves && CurvesCodec().write) j["curves"] = CurvesCodec().write(*c.curves);
  return j;
}

AnimationClip FieldCodec<AnimationClip>::FromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw FieldError("an animation clip is an object, got " + j.dump());
  AnimationClip c;
  c.name = FieldCodec<std::string>::FromJson(j.value("name", nlohmann::json("")));
  // The name is read outside the try block because the handler puts it in front of each later
  // error, as in: clip "Run": length must be 0 or more.
  const std::string where = "clip \"" + c.name + "\": ";
  try {
    c.length = FieldCodec<float>::FromJson(j.value("length", nlohmann::json(0)));
    if (!std::isfinite(c.length) || c.length < 0) throw FieldError("length must be 0 or more");
    c.loop = FieldCodec<bool>::FromJson(j.value("loop", nlohmann::json(false)));
    if (auto it = j.find("events"); it != j.end()) c.events = FieldCodec<std::vector<AnimationEvent>>::FromJson(*it);
    // The same slack as in playback, so an event accepted here is still reached when the final
    // pass fires its end.
    for (const AnimationEvent& e : c.events)
      if (e.time > c.length + kEndSlack)
        throw FieldError("event \"" + e.functionName + "\" at " + std::to_string(e.time) + " s is past the length");
    if (auto it = j.find("curves"); it != j.end() && !it->is_null()) {
      if (!CurvesCodec().read) throw FieldError("curves cannot be read: the animation module is not registered");
      c.curves = CurvesCodec().read(*it);
    }
  } catch (const FieldError& e) {
    throw FieldError(where + e.what());
  }
  return c;
}

namespace detail {
// The kernel's component types (Animation is the only one); the registry calls this on first use.
void RegisterEngineComponents() {
  // Play and Stop are overloaded, so the casts are needed to select the versions without a
  // parameter.
  ComponentRegistry::Register<Animation>("Animation")
      .Field("clipName", &Animation::clipName)
      .Field("clipLength", &Animation::clipLength)
      .Field("clips", &Animation::clips)
      .Method("Play", static_cast<void (Animation::*)()>(&Animation::Play))
      .Method("Stop", static_cast<void (Animation::*)()>(&Animation::Stop));
}
}  // namespace detail

}  // namespace skiff::engine
