// Tracks, queues, cross-fades and the callbacks of the animation state.
#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace skiff::engine::skeleton {

// Plays one current animation per track, with a linked queue behind it and at most one older entry
// fading out beneath it. Update moves the track times, hands over to queued entries and puts what
// happened into pending_; Apply then poses a skeleton from those times without changing them.
// Listeners are called only from Drain, which runs once the tracks are consistent, so they may
// call back into the state. Shared pointers in tracks_, next, mixingFrom and pending_ keep an
// entry alive while it is still needed.
float TrackEntry::AnimationTime() const {
  if (!animation || trackTime <= 0) return 0;
  const float duration = animation->duration;
  // Past its end a one-shot holds its last moment.
  if (!loop || duration <= 0) return std::min(trackTime, duration);
  // With a duration of 1, a track time of 2.5 gives 0.5.
  return trackTime < duration ? trackTime : std::fmod(trackTime, duration);  // fmod is slow; same value
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

std::shared_ptr<TrackEntry> AnimationState::NewEntry(int track, const Animation* animation, bool loop) {
  auto entry = std::make_shared<TrackEntry>();
  entry->animation = animation;
  entry->track = track;
  entry->loop = loop;
  return entry;
}

TrackEntry* AnimationState::SetAnimation(int track, std::string_view name, bool loop) {
  const Animation* animation = data_->FindAnimation(name);
  if (!animation) {
    Log::Error("skeleton \"" + data_->name + "\": no animation \"" + std::string(name) + "\"; the current one goes on");
    return nullptr;
  }
  return SetAnimation(track, animation, loop);
}

TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop) {
  if (track < 0 || !animation) return nullptr;
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
  auto entry = NewEntry(track, animation, loop);
  SetCurrent(track, entry);
  Drain();
  return entry.get();
}

TrackEntry* AnimationState::AddAnimation(int track, std::string_view name, bool loop, float delay) {
  const Animation* animation = data_->FindAnimation(name);
  if (!animation) {
    Log::Error("skeleton \"" + data_->name + "\": no animation \"" + std::string(name) + "\" to queue");
    return nullptr;
  }
  if (track < 0) return nullptr;
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
  auto entry = NewEntry(track, animation, loop);
  if (!tracks_[track]) {
    // Nothing plays: the entry starts after its delay, counted by a negative track time.
    SetCurrent(track, entry);
    // A delay of 0.5 starts the entry at -0.5, and Apply skips it until the time reaches 0.
    entry->trackTime = -std::max(delay, 0.0f);
    Drain();
    return entry.get();
  }
  TrackEntry* last = tracks_[track].get();
  while (last->next) last = last->next.get();
  // Zero or less counts back from the point where the fade would finish with the last entry's
  // first pass: duration 2, mix 0.25 and delay -0.25 give 1.5.
  if (delay <= 0) delay = std::max(0.0f, last->animation->duration - GetMix(last->animation, animation) + delay);
  entry->delay = delay;
  last->next = entry;
  return entry.get();
}

void AnimationState::ClearTrack(int track) {
  if (track < 0 || track >= static_cast<int>(tracks_.size()) || !tracks_[track]) return;
  // Queued first, so the entry outlives the reset below until its End is reported. Entries queued
  // behind it are dropped with it.
  pending_.push_back({Pending::What::End, tracks_[track], {}});
  tracks_[track].reset();
  Drain();
}

void AnimationState::ClearTracks() {
  for (int i = 0; i < static_cast<int>(tracks_.size()); ++i) ClearTrack(i);
}

TrackEntry* AnimationState::GetCurrent(int track) {
  return track >= 0 && track < static_cast<int>(tracks_.size()) ? tracks_[track].get() : nullptr;
}

void AnimationState::SetMix(std::string_view from, std::string_view to, float duration) {
  // The pair has a direction: a mix from one animation to another does not cover the way back.
  mixes_[{std::string(from), std::string(to)}] = duration;
}

float AnimationState::GetMix(const Animation* from, const Animation* to) const {
  if (!from || !to) return defaultMix;
  auto it = mixes_.find({from->name, to->name});
  return it == mixes_.end() ? defaultMix : it->second;
}

void AnimationState::SetCurrent(int track, std::shared_ptr<TrackEntry> entry) {
  auto old = tracks_[track];
  tracks_[track] = entry;
  if (old) {
    pending_.push_back({Pending::What::End, old, {}});
    // Drops whatever was queued behind the old entry; Update holds its own pointer to the one
    // taking over.
    old->next.reset();
    // Cuts an unfinished fade: if A is still fading into B when C starts, A goes at once and C
    // fades from B alone.
    old->mixingFrom.reset();
    entry->mixDuration = GetMix(old->animation, entry->animation);
    // An entry still waiting out its delay has shown nothing, so there is nothing to fade from.
    if (entry->mixDuration > 0 && old->trackTime >= 0) entry->mixingFrom = old;
  }
  pending_.push_back({Pending::What::Start, entry, {}});
}

// Covers times after from, up to and including to. A from of -1 lets a key at time 0 count, which
// a from of 0 would leave out.
void AnimationState::Report(const std::shared_ptr<TrackEntry>& entry, float from, float to) {
  if (to < 0) return;
  const Animation& animation = *entry->animation;
  const float duration = animation.duration;
  auto events = [&](float localFrom, float localTo) {
    if (!animation.hasEvents) return;
    for (const auto& timeline : animation.timelines) {
      if (timeline.kind != TimelineKind::Event) continue;
      for (const auto& key : timeline.keys)
        if (key.time > localFrom && key.time <= localTo) pending_.push_back({Pending::What::Event, entry, key.event});
    }
  };
  if (!entry->loop || duration <= 0) {
    events(from, std::min(to, duration));
    // True only for the step that crosses the end, so a one-shot completes once.
    if (from < duration && to >= duration) pending_.push_back({Pending::What::Complete, entry, {}});
    return;
  }
  // A loop: events of each cycle passed, then its completion, then the next cycle from its start.
  float cycleStart = from < 0 ? 0 : std::floor(from / duration) * duration;
  // With duration 1, from 2.75 to 3.25: events after 0.75 up to 1, a completion, then events from
  // 0 up to 0.25.
  float localFrom = from < 0 ? -1 : from - cycleStart;
  if (!animation.hasEvents && to < cycleStart + duration) return;  // most frames: nothing to report
  while (true) {
    const float cycleEnd = cycleStart + duration;
    events(localFrom, std::min(to, cycleEnd) - cycleStart);
    if (to < cycleEnd) break;
    pending_.push_back({Pending::What::Complete, entry, {}});
    cycleStart = cycleEnd;
    localFrom = -1;
  }
}

void AnimationState::Update(float deltaTime) {
  const float delta = deltaTime * timeScale;
  for (size_t track = 0; track < tracks_.size(); ++track) {
    // Plain pointers: the state owns the entries, and one replaced here lives on in pending_.
    TrackEntry* entry = tracks_[track].get();
    if (!entry) continue;
    const float step = delta * entry->timeScale;
    if (TrackEntry* from = entry->mixingFrom.get()) {
      // The outgoing entry keeps moving at its own speed, but its events and completions are no
      // longer reported.
      from->trackTime += delta * from->timeScale;
      entry->mixTime += step;
      if (entry->mixTime >= entry->mixDuration) entry->mixingFrom.reset();
    }
    const float before = entry->trackTime < 0 ? -1 : entry->trackTime;
    entry->trackTime += step;
    // An entry handing over this update is reported only up to the hand-over.
    float reportTo = entry->trackTime;
    if (entry->next && reportTo >= entry->next->delay) reportTo = std::max(entry->next->delay, before);
    Report(tracks_[track], entry->lastTime < 0 && before <= 0 ? -1 : before, reportTo);
    if (entry->trackTime >= 0) entry->lastTime = entry->trackTime;
    // Hand over to queued entries whose delay has passed, carrying the time left over.
    while (entry->next && entry->trackTime >= entry->next->delay) {
      // Own pointer needed: SetCurrent resets entry->next, which may be the only other owner.
      auto next = entry->next;
      const float leftover = entry->trackTime - next->delay;
      SetCurrent(static_cast<int>(track), next);
      next->trackTime = leftover;
      next->mixTime = leftover;
      // The time left over may already cover the whole fade.
      if (next->mixingFrom && next->mixTime >= next->mixDuration) next->mixingFrom.reset();
      Report(next, -1, leftover);
      next->lastTime = leftover;
      // Goes round again, so one long update can pass through several queued entries.
      entry = next.get();
    }
  }
  // Listeners wait until here because they may resize tracks_, which the loop above is walking.
  Drain();
}

void AnimationState::Apply(Skeleton& skeleton) {
  skeleton.SetBonesToSetupPose();
  // Lower tracks go first, so higher ones are applied over them.
  for (const auto& entry : tracks_) {
    if (!entry || entry->trackTime < 0) continue;
    float alpha = entry->alpha;
    if (const auto& from = entry->mixingFrom) {
      ApplyAnimation(*from->animation, skeleton, from->AnimationTime(), from->alpha);
      // The new entry goes over the outgoing one with growing weight: 0.1 into a 0.4 fade, an
      // alpha of 1 becomes 0.25.
      alpha *= entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
    }
    ApplyAnimation(*entry->animation, skeleton, entry->AnimationTime(), alpha);
  }
}

void AnimationState::Drain() {
  // A call made from inside a listener returns here; the outer loop picks up what it added.
  if (draining_) return;
  draining_ = true;
  // A listener may set animations; what that reports joins the queue and is reported in turn.
  for (size_t i = 0; i < pending_.size(); ++i) {
    // A copy, because a listener can grow pending_ and move its items.
    const Pending item = pending_[i];
    // An exception escaping from here would leave draining_ set and stop all later reports.
    RunLoggingExceptions([&] {
      switch (item.what) {
        case Pending::What::Start:
          Start.Invoke(*item.entry);
          break;
        case Pending::What::End:
          End.Invoke(*item.entry);
          break;
        case Pending::What::Complete:
          Completed.Invoke(*item.entry);
          break;
        case Pending::What::Event:
          EventFired.Invoke(*item.entry, item.event);
          break;
      }
    });
  }
  // This may free replaced entries, so plain pointers to them must not be used afterwards.
  pending_.clear();
  draining_ = false;
}

}  // namespace skiff::engine::skeleton
