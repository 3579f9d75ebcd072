// AudioSource and AudioListener, the components game code plays sound with, and AudioOutput,
// the process's one mixer and the sink its mix goes to.
//
// A source is a channel of the mixer: its own clip (Play, Pause, Stop, time, loop) and any number
// of one-shots (PlayOneShot) sound on it, and its volume, pitch and mute apply to all of them at
// every block, including one-shots already sounding. Its fields are plain members; at the end of
// each frame AudioOutput copies every live source's settings into its channel and then advances
// the mixer by the frame's unscaled time, so a time scale of 0 does not stop the music.
//
// A disabled source (or one on an inactive object) holds what it plays: silent and not advancing,
// resumed when it is enabled again. Play on a disabled source starts it held, so music requested
// while switched off is heard once the source is switched on. Stop ends the clip and every
// one-shot of the source; Pause keeps them where they are until Play (from the start) or
// UnPause (where they were).
//
// The listener's volume and pause are statics of the whole mix, as the mix is one.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/audio/AudioMixer.h"

namespace skiff::engine {

class AudioClip;
class AudioSink;

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  float volume = 1.0f;  // 0..1
  float pitch = 1.0f;   // rate factor, kept within AudioMixer::kMinPitch..kMaxPitch
  bool mute = false;
  bool playOnAwake = false;  // plays its clip when it starts

  // Its own clip is playing (started, not paused, not run out); a held source still is.
  bool isPlaying() const;
  // Seconds into its own clip; setting it before Play starts Play there.
  float time() const;
  void SetTime(float seconds);

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // Plays `clip` once on this source at volumeScale x volume, beside whatever it plays.
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);

  void Start() override;
  // The settings of the fields, into its channel (AudioOutput does it every frame).
  void ApplySettings();

 private:
  bool StartVoice(const std::shared_ptr<AudioClip>& what, const char* missing, float scale, bool looping,
                  double startFrame, AudioMixer::VoiceHandle* handle);

  int channel_;
  AudioMixer::VoiceHandle voice_;
  float startTime_ = 0.0f;
};

class AudioListener : public Component {
 public:
  // The master volume of everything heard, 0..1.
  static float volume();
  static void SetVolume(float volume);
  // Paused: silence, and nothing advances.
  static bool pause();
  static void SetPause(bool pause);
};

class AudioOutput {
 public:
  static constexpr int kSampleRate = 48000;
  static AudioMixer& mixer();
  // Where the mix goes; nullptr goes back to the null sink. The sink before is finished first.
  static void SetSink(std::unique_ptr<AudioSink> sink);
  static AudioSink& sink();
  // Finishes the sink (a file is whole after it) and goes back to the null sink. Throws AudioSinkError.
  static void FinishSink();
  // One frame's mix: every source's settings into its channel, then `seconds` of sound to the sink.
  // The engine calls it at the end of every frame with the frame's unscaled time.
  static void MixFrame(double seconds);
  // For tests, between frames: every voice stops, the listener's volume and pause are reset and
  // the null sink is back (the one before is finished).
  static void Reset();
};

void RegisterAudioComponents();

}  // namespace skiff::engine
