// Plays animations on a skeleton in numbered tracks: each track has a current entry and a
// queue of entries waiting for their delay; higher tracks are applied over lower ones.
//
// Changing a track's animation cross-fades: for the mix duration (per pair of animation names,
// or the default) the old entry is applied at full weight and the new one over it weighted by
// the mix fraction, so the pose moves linearly from the old to the new one.
//
// Callbacks, in the order they happen within an update: start when an entry becomes current,
// events in time order, complete each time an entry reaches its animation's end (every loop),
// end when an entry is replaced or cleared. They are reported after the whole update, so a
// listener may set animations from inside one.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/skeleton/Skeleton.h"

namespace skiff::engine::skeleton {

struct TrackEntry {
  const Animation* animation = nullptr;
  int track = 0;
  bool loop = false;
  float delay = 0;  // seconds of the previous entry's track time before this one starts
  float timeScale = 1;
  float trackTime = 0;  // seconds played
  float alpha = 1;
  float mixDuration = 0;
  float mixTime = 0;
  std::shared_ptr<TrackEntry> mixingFrom;
  std::shared_ptr<TrackEntry> next;
  float lastTime = -1;  // the track time events and completion were last checked at
  bool Complete() const { return animation && trackTime >= animation->duration; }
  // The animation's time at this track time (wrapped when looping, held at the end otherwise).
  float AnimationTime() const;
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<const SkeletonData> data);

  // Null, with an error logged naming the animation, when there is no such animation; the
  // track then goes on playing what it played.
  TrackEntry* SetAnimation(int track, std::string_view name, bool loop);
  TrackEntry* SetAnimation(int track, const Animation* animation, bool loop);
  // Queues after the track's last entry. A delay <= 0 counts from that entry's end (a loop's
  // first end), less the cross-fade, plus the delay.
  TrackEntry* AddAnimation(int track, std::string_view name, bool loop, float delay);
  void ClearTrack(int track);
  void ClearTracks();
  TrackEntry* GetCurrent(int track);

  void SetMix(std::string_view from, std::string_view to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;
  float defaultMix = 0;
  float timeScale = 1;

  void Update(float deltaTime);
  // Applies every track to the skeleton (bones and slots start from the setup pose).
  void Apply(Skeleton& skeleton);

  EventList<TrackEntry&> Start;
  EventList<TrackEntry&> End;
  EventList<TrackEntry&> Completed;
  EventList<TrackEntry&, const Event&> EventFired;

 private:
  struct Pending {
    enum class What { Start, End, Complete, Event } what;
    std::shared_ptr<TrackEntry> entry;
    Event event;
  };
  std::shared_ptr<TrackEntry> NewEntry(int track, const Animation* animation, bool loop);
  void SetCurrent(int track, std::shared_ptr<TrackEntry> entry);
  void Report(const std::shared_ptr<TrackEntry>& entry, float from, float to);
  void Drain();

  std::shared_ptr<const SkeletonData> data_;
  std::vector<std::shared_ptr<TrackEntry>> tracks_;
  std::map<std::pair<std::string, std::string>, float> mixes_;
  std::vector<Pending> pending_;
  bool draining_ = false;
};

// Writes one animation at `time` over the skeleton's pose with weight `alpha` (1: replaces).
void ApplyAnimation(const Animation& animation, Skeleton& skeleton, float time, float alpha);

}  // namespace skiff::engine::skeleton
