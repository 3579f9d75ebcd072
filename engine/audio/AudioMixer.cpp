/*
 * Mixes a fixed pool of voices into interleaved stereo blocks and hands them to a sink. Advance
 * turns elapsed time into whole frames and, block by block, renders, writes and then releases the
 * clips of voices that ran out. Each voice plays a clip through a channel, whose volume, pitch,
 * mute and pause settings are read afresh for every block, with the gain ramped across the block
 * to avoid clicks. Callers hold handles of slot and generation, so a handle to a voice that has
 * ended finds nothing, even after its slot is reused.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSink.h"
#include "engine/bundle/Assets.h"

namespace skiff::engine {
namespace {

// 4-point, 3rd-order Hermite (Catmull-Rom) through y0..y3, at t in [0, 1) between y1 and y2.
inline float Hermite(float y0, float y1, float y2, float y3, float t) {
  // The cubic passes through its middle points: t = 0 gives y1, and at t = 1 the terms add up to
  // y2. Neighbouring segments therefore meet without a jump.
  const float c1 = 0.5f * (y2 - y0);
  const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
  const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
  return ((c3 * t + c2) * t + c1) * t + y1;
}

// A sample of channel `c` at frame `index`, which may lie outside the clip: wrapped for a
// looping voice, silence otherwise.
inline float SampleAt(const float* data, std::int64_t frames, std::size_t stride, std::int64_t index, std::size_t c,
                      bool loop) {
  if (index < 0 || index >= frames) {
    if (!loop) return 0.0f;
    // The remainder keeps the sign of the index, hence the correction: in a clip of 100 frames,
    // index -1 stays -1 and then becomes 99.
    index %= frames;
    if (index < 0) index += frames;
  }
  return data[std::size_t(index) * stride + c];
}

// The upper 32 bits are the frame index and the lower 32 the fraction, so frame 1.5 is stored as
// 1.5 * 2^32.
constexpr double kFixedOne = 4294967296.0;  // positions run in 32.32 fixed point inside a block

// `p` is the frame before the current one, so p[stride] is y1. The result is added to `out`, which
// must already hold the other voices or silence. A mono source goes to both sides.
template <int kSourceChannels>
inline void MixOne(const float* p, std::size_t stride, float t, float gain, float* out) {
  const float left = Hermite(p[0], p[stride], p[2 * stride], p[3 * stride], t);
  const float right =
      kSourceChannels == 1 ? left : Hermite(p[1], p[stride + 1], p[2 * stride + 1], p[3 * stride + 1], t);
  out[0] += gain * left;
  out[1] += gain * right;
}

// Mixes `count` frames of one voice into out; false when the clip ran out (not looping). Inside
// the clip (all four points in it) frames go through a loop without checks, whose length is
// known beforehand in the fixed-point steps; the edges and the loop's wrap go frame by frame.
template <int kSourceChannels>
bool MixFrames(const float* data, std::int64_t frames, std::size_t stride, double& position, double step, bool loop,
               float gain, float gainStep, float* out, int count) {
  // Must come out at 1 or more, as the run length below divides by it.
  const auto fixedStep = static_cast<std::uint64_t>(step * kFixedOne);
  const std::uint64_t end = std::uint64_t(frames) << 32;
  // With 10 frames the limit is 8, so the last index inside is 7 and its points are frames 6 to 9.
  // Clips of 3 frames or fewer have no inside and go entirely through the edge path.
  const std::uint64_t insideEnd = frames > 3 ? std::uint64_t(frames - 2) << 32 : 0;  // index + 2 < frames
  auto pos = static_cast<std::uint64_t>(position * kFixedOne);
  bool more = true;
  int i = 0;
  while (i < count) {
    const auto index = static_cast<std::int64_t>(pos >> 32);
    if (index >= 1 && pos < insideEnd) {
      // Counts the steps that start below insideEnd. From position 1 with a step of 2 and a limit
      // of 8 this is 3 + 1 = 4 frames, at 1, 3, 5 and 7. The next line caps it at what the block
      // still needs.
      std::uint64_t run = (insideEnd - pos - 1) / fixedStep + 1;
      run = std::min<std::uint64_t>(run, std::uint64_t(count - i));
      for (std::uint64_t k = 0; k < run; ++k, ++i) {
        const float* p = data + std::size_t((pos >> 32) - 1) * stride;
        const float t = float(std::uint32_t(pos)) * (1.0f / 4294967296.0f);
        MixOne<kSourceChannels>(p, stride, t, gain, out + 2 * i);
        gain += gainStep;
        pos += fixedStep;
      }
      continue;
    }
    const float t = float(std::uint32_t(pos)) * (1.0f / 4294967296.0f);
    // The first four hold the left side's points, the last four the right side's.
    float y[8];
    for (int k = 0; k < 4; ++k) {
      y[k] = SampleAt(data, frames, stride, index - 1 + k, 0, loop);
      y[4 + k] = kSourceChannels == 1 ? y[k] : SampleAt(data, frames, stride, index - 1 + k, 1, loop);
    }
    const float left = Hermite(y[0], y[1], y[2], y[3], t);
    const float right = Hermite(y[4], y[5], y[6], y[7], t);
    out[2 * i] += gain * left;
    out[2 * i + 1] += gain * right;
    gain += gainStep;
    pos += fixedStep;
    ++i;
    if (pos >= end) {
      if (!loop) {
        more = false;
        break;
      }
      // The remainder keeps the fraction, so the loop stays in time: in a clip of 100 frames,
      // 100.25 goes on at 0.25. It also copes with a step longer than the whole clip.
      pos %= end;
    }
  }
  position = double(pos) / kFixedOne;
  return more;
}

}  // namespace

AudioMixer::AudioMixer(int sampleRate) : sampleRate_(sampleRate), block_(std::size_t(kBlockFrames) * kOutputChannels) {}

// Reuses the lowest closed id, with its settings back at their defaults, before growing the list.
int AudioMixer::OpenChannel() {
  for (std::size_t i = 0; i < channelOpen_.size(); ++i)
    if (!channelOpen_[i]) {
      channelOpen_[i] = true;
      channels_[i] = MixerChannel{};
      return static_cast<int>(i);
    }
  channels_.emplace_back();
  channelOpen_.push_back(true);
  return static_cast<int>(channels_.size() - 1);
}

void AudioMixer::CloseChannel(int id) {
  if (id < 0 || std::size_t(id) >= channelOpen_.size()) return;
  // Voices refer to their channel by id, so they must end before the id is freed; otherwise they
  // would play on under the settings of whoever opens it next.
  StopChannel(id);
  channelOpen_[std::size_t(id)] = false;
}

MixerChannel& AudioMixer::channel(int id) { return channels_.at(std::size_t(id)); }

// Returns a default handle when the clip is missing or empty, the channel is not open or all slots
// are busy; a sounding voice is not cut off to make room.
AudioMixer::VoiceHandle AudioMixer::Start(int id, std::shared_ptr<const AudioClip> clip, float scale, bool loop,
                                          double startFrame) {
  if (!clip || clip->samples() == 0 || clip->channels() < 1 || clip->frequency() < 1) return {};
  if (id < 0 || std::size_t(id) >= channelOpen_.size() || !channelOpen_[std::size_t(id)]) return {};
  for (int slot = 0; slot < kMaxVoices; ++slot) {
    Voice& voice = voices_[std::size_t(slot)];
    if (voice.active) continue;
    voice.clip = std::move(clip);
    voice.channel = id;
    // The small margin keeps the position below the frame count, so a start far beyond the end
    // still lands within the last frame.
    voice.position = std::clamp(startFrame, 0.0, double(voice.clip->samples()) - 1e-9);
    voice.scale = std::max(0.0f, scale);
    const MixerChannel& settings = channels_[std::size_t(id)];
    // Starting at the current volume instead of 0 means the first block does not fade in, which
    // would soften a sound's attack.
    voice.lastGain = voice.scale * std::clamp(settings.volume, 0.0f, 1.0f) * masterVolume;
    voice.loop = loop;
    voice.active = true;
    // A slot that ran out may be taken again before ReleaseFinished has run. Without this, that
    // call would drop the new voice's clip.
    voice.finished = false;
    ++voice.generation;
    return {slot, voice.generation};
  }
  return {};
}

// The one place where handles are checked. A stale one gives null, which makes the setters and
// Stop do nothing and the queries return their neutral value.
AudioMixer::Voice* AudioMixer::Find(VoiceHandle handle) {
  if (handle.slot < 0 || handle.slot >= kMaxVoices) return nullptr;
  Voice& voice = voices_[std::size_t(handle.slot)];
  return voice.active && voice.generation == handle.generation ? &voice : nullptr;
}

const AudioMixer::Voice* AudioMixer::Find(VoiceHandle handle) const {
  return const_cast<AudioMixer*>(this)->Find(handle);
}

bool AudioMixer::IsSounding(VoiceHandle voice) const { return Find(voice) != nullptr; }

const AudioClip* AudioMixer::ClipOf(VoiceHandle voice) const {
  const Voice* v = Find(voice);
  return v ? v->clip.get() : nullptr;
}

// Also 0 for a voice that has ended; IsSounding tells that apart from one at its start.
double AudioMixer::PositionOf(VoiceHandle voice) const {
  const Voice* v = Find(voice);
  return v ? v->position : 0.0;
}

void AudioMixer::SetPosition(VoiceHandle voice, double frame) {
  if (Voice* v = Find(voice)) v->position = std::clamp(frame, 0.0, double(v->clip->samples()) - 1e-9);
}

void AudioMixer::SetLoop(VoiceHandle voice, bool loop) {
  if (Voice* v = Find(voice)) v->loop = loop;
}

void AudioMixer::Stop(VoiceHandle voice) {
  if (Voice* v = Find(voice)) {
    v->active = false;
    v->clip.reset();
  }
}

void AudioMixer::StopChannel(int id) {
  for (Voice& voice : voices_)
    if (voice.active && voice.channel == id) {
      voice.active = false;
      voice.clip.reset();
    }
}

int AudioMixer::SoundingVoices() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

// Leaves quiet samples untouched and bends louder ones towards 1. tanh has slope 1 at 0, so the
// curve joins without a kink. If the threshold were 0.8, a sample of 1.0 would become 0.8 + 0.2 *
// tanh(1), about 0.95. The cap is needed because tanh rounds to 1 for large input.
float AudioMixer::Limit(float sample) {
  const float magnitude = std::fabs(sample);
  if (magnitude <= kLimiterThreshold) return sample;
  const float room = 1.0f - kLimiterThreshold;
  const float bent = kLimiterThreshold + room * std::tanh((magnitude - kLimiterThreshold) / room);
  return std::copysign(std::min(bent, 0.99999f), sample);
}

void AudioMixer::MixVoice(Voice& voice, const MixerChannel& settings, std::span<float> out) {
  const AudioClip& clip = *voice.clip;
  const int count = static_cast<int>(out.size() / kOutputChannels);
  const float pitch = std::clamp(settings.pitch, kMinPitch, kMaxPitch);
  // Source frames per output frame: a 22050 Hz clip at pitch 1 into 44100 Hz output steps by 0.5.
  const double step = double(pitch) * double(clip.frequency()) / double(sampleRate_);
  const auto frames = static_cast<std::int64_t>(clip.samples());
  const float target = settings.mute ? 0.0f : voice.scale * std::clamp(settings.volume, 0.0f, 1.0f) * masterVolume;
  bool more;
  // The gain must have reached 0 as well, so that the block in which mute is switched on is still
  // mixed and fades out.
  if (settings.mute && voice.lastGain == 0.0f) {
    // Silent: only the place moves on.
    voice.position += step * count;
    more = voice.loop || voice.position < double(frames);
    if (voice.loop) voice.position = std::fmod(voice.position, double(frames));
  } else {
    // `count` must not be 0 here; Advance passes blocks of at least one frame.
    const float gainStep = (target - voice.lastGain) / float(count);
    const std::size_t stride = std::size_t(clip.channels());
    // Any clip that is not mono uses its first two channels, while the stride still steps over the
    // rest.
    more = clip.channels() == 1 ? MixFrames<1>(clip.data().data(), frames, stride, voice.position, step, voice.loop,
                                               voice.lastGain, gainStep, out.data(), count)
                                : MixFrames<2>(clip.data().data(), frames, stride, voice.position, step, voice.loop,
                                               voice.lastGain, gainStep, out.data(), count);
  }
  // Stores the target itself and not the summed steps, so rounding does not build up and the
  // comparison with 0 above is exact.
  voice.lastGain = target;
  if (!more) {
    voice.active = false;
    // The clip stays held until ReleaseFinished, so rendering itself does not free one.
    voice.finished = true;
  }
}

void AudioMixer::Render(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  // The block is already silent and no voice has moved, so playback resumes at the same place.
  if (paused) return;
  for (Voice& voice : voices_) {
    if (!voice.active) continue;
    const MixerChannel& settings = channels_[std::size_t(voice.channel)];
    if (settings.paused || settings.held) continue;
    MixVoice(voice, settings, out);
  }
  // Limiting has to follow the whole mix, since it is the sum of the voices that can exceed the
  // threshold.
  for (float& sample : out)
    if (std::fabs(sample) > kLimiterThreshold) sample = Limit(sample);
}

void AudioMixer::ReleaseFinished() {
  for (Voice& voice : voices_)
    if (voice.finished) {
      voice.finished = false;
      voice.clip.reset();
    }
}

void AudioMixer::Advance(double seconds, AudioSink& sink) {
  // Written as a negation so that NaN is turned away along with zero and negative times.
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  const double exact = carry_ + seconds * double(sampleRate_);
  auto frames = static_cast<std::int64_t>(std::floor(exact));
  // Carries the part of a frame over to the next call. At 44100 Hz, calls of 1/64 s need 689.0625
  // frames: each gives 689 until the sixteenth, when the carried parts make a whole frame and it
  // gives 690.
  carry_ = exact - double(frames);
  while (frames > 0) {
    const auto count = static_cast<int>(std::min<std::int64_t>(frames, kBlockFrames));
    const std::span<float> block(block_.data(), std::size_t(count) * kOutputChannels);
    Render(block);
    // The same buffer is filled again for the next block, so the sink must be done with the span
    // when Write returns.
    sink.Write(block);
    ReleaseFinished();
    frames -= count;
  }
}

// Channels stay open with their settings, and generations are kept, so handles from before the
// reset do not match voices started after it.
void AudioMixer::Reset() {
  for (Voice& voice : voices_) {
    voice.active = false;
    voice.finished = false;
    voice.clip.reset();
  }
  masterVolume = 1.0f;
  paused = false;
  carry_ = 0;
}

}  // namespace skiff::engine
