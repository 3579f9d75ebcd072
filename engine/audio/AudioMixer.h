// Our mixer: float, on the main thread, advanced by the frame's unscaled time.
//
// A voice plays one clip from a position, at a rate of pitch x clip rate / output rate source
// frames per output frame; it belongs to a channel (what an AudioSource is to the mixer), whose
// volume, pitch, mute and pause apply to every voice of it at each block, so changing a source's
// volume changes its one-shots already sounding. Each block's gain ramps linearly from the last
// block's, so volume changes do not click.
//
// Resampling is 4-point, 3rd-order Hermite (Catmull-Rom) interpolation, enough to keep the images
// of a 22,050 Hz clip played at 48 kHz below -40 dB. Mono clips go to both output channels;
// clips of more than two channels play their first two.
//
// Advance(seconds) renders seconds x rate frames, carrying the fraction to the next call, so 60
// frames of 1/60 s render exactly one second. After the voices are summed a limiter bends only
// the samples above 0.9 of full scale, smoothly towards (never reaching) 1.0: everything below
// 0.9 leaves untouched.
//
// Nothing in Render or Advance allocates: voices, channels' settings and the block buffer are
// made beforehand, and a finished voice lets its clip go after the block, not inside it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace skiff::engine {

class AudioClip;
class AudioSink;

struct MixerChannel {
  float volume = 1.0f;
  float pitch = 1.0f;
  bool mute = false;
  bool paused = false;  // Pause(): voices keep their place
  bool held = false;    // the source is disabled: silent and not advancing
};

class AudioMixer {
 public:
  static constexpr int kOutputChannels = 2;
  static constexpr int kMaxVoices = 64;
  static constexpr int kBlockFrames = 256;
  static constexpr float kMinPitch = 0.01f;
  static constexpr float kMaxPitch = 8.0f;
  static constexpr float kLimiterThreshold = 0.9f;

  struct VoiceHandle {
    int slot = -1;
    std::uint32_t generation = 0;
    bool valid() const { return slot >= 0; }
  };

  explicit AudioMixer(int sampleRate = 48000);
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  int sampleRate() const { return sampleRate_; }

  // A channel groups voices under one set of settings. Ids are reused after Close.
  int OpenChannel();
  void CloseChannel(int channel);  // stops its voices
  MixerChannel& channel(int channel);

  // A voice of `clip` on `channel` from `startFrame`, its gain scaled by `scale`. An invalid
  // handle when every voice is sounding or the clip holds no samples.
  VoiceHandle Start(int channel, std::shared_ptr<const AudioClip> clip, float scale, bool loop, double startFrame = 0);
  bool IsSounding(VoiceHandle voice) const;
  const AudioClip* ClipOf(VoiceHandle voice) const;
  // In the clip's frames; 0 for a voice that is not sounding.
  double PositionOf(VoiceHandle voice) const;
  void SetPosition(VoiceHandle voice, double frame);
  void SetLoop(VoiceHandle voice, bool loop);
  void Stop(VoiceHandle voice);
  void StopChannel(int channel);
  int SoundingVoices() const;

  // The listener's master volume and pause (pause: silence, and no voice advances).
  float masterVolume = 1.0f;
  bool paused = false;

  // Mixes `frames` frames into `out` (interleaved stereo, 2 x frames floats), limiter included.
  void Render(std::span<float> out);
  // Renders seconds x rate frames (plus the carried fraction) to the sink, block by block.
  void Advance(double seconds, AudioSink& sink);
  // Every voice stops (channels stay open), master volume 1, not paused, no fraction carried.
  void Reset();

  // The limiter's curve for one sample.
  static float Limit(float sample);

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    int channel = -1;
    double position = 0;
    float scale = 1.0f;
    float lastGain = 0.0f;
    bool loop = false;
    bool active = false;
    bool finished = false;  // ran out during a block: its clip goes after the block
    std::uint32_t generation = 0;
  };
  Voice* Find(VoiceHandle voice);
  const Voice* Find(VoiceHandle voice) const;
  void MixVoice(Voice& voice, const MixerChannel& settings, std::span<float> out);
  void ReleaseFinished();

  int sampleRate_;
  std::array<Voice, kMaxVoices> voices_;
  std::vector<MixerChannel> channels_;
  std::vector<bool> channelOpen_;
  std::vector<float> block_;
  double carry_ = 0;
};

}  // namespace skiff::engine
