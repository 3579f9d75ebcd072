/*
 * Connects audio components to one process-wide mixer and sink, both kept in State(). Each source
 * opens a mixer channel when built and closes it when destroyed; playing a clip starts a voice on
 * that channel, and the source keeps a handle only to the voice of its own clip. An end-of-frame
 * hook runs MixFrame, which copies the settings of the live sources into their channels and then
 * advances the mixer into the current sink. The listener's statics read and write the mixer's
 * master settings directly.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <vector>

#include "engine/AssetReference.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/AudioSink.h"
#include "engine/bundle/Assets.h"

namespace skiff::engine {

// A template names a source's clip by record key; it loads through the installed resolver and
// the source's pointer keeps the counted reference while it holds the clip.
template <>
struct FieldCodec<std::shared_ptr<AudioClip>> : HeldAssetCodec<AudioClip> {};

namespace {

struct OutputState {
  AudioMixer mixer{AudioOutput::kSampleRate};
  std::unique_ptr<AudioSink> sink = std::make_unique<NullAudioSink>();
  // Not owned: a source adds itself in its constructor and removes itself in its destructor, so
  // MixFrame can walk the list without a null check.
  std::vector<AudioSource*> sources;
  bool hooked = false;
};

OutputState& State() {
  static OutputState state;
  if (!state.hooked) {
    // Set before the hook is added, so a call back into State() during the registration would not
    // add a second one, which would advance the sound twice a frame.
    state.hooked = true;
    Engine::Instance().AddEndOfFrameHook([] { AudioOutput::MixFrame(Time::unscaledDeltaTime()); });
  }
  return state;
}

std::string Describe(const AudioSource& source) { return "AudioSource on \"" + source.sceneObject().name() + "\""; }

}  // namespace

// ---- AudioSource ------------------------------------------------------------------------------

AudioSource::AudioSource() : channel_(State().mixer.OpenChannel()) { State().sources.push_back(this); }

AudioSource::~AudioSource() {
  OutputState& state = State();
  state.mixer.CloseChannel(channel_);
  std::erase(state.sources, this);
}

void AudioSource::Start() {
  if (playOnAwake && clip) Play();
}

// Clamps the copies, not the fields: a volume of 1.5 sounds as 1.0 and a pitch of 0 as 0.01, while
// the fields keep what was written. The clip check concerns voice_ alone, so one-shots survive a
// change of clip; setting the clip to null ends the old one as well.
void AudioSource::ApplySettings() {
  AudioMixer& mixer = State().mixer;
  MixerChannel& settings = mixer.channel(channel_);
  settings.volume = std::clamp(volume, 0.0f, 1.0f);
  settings.pitch = std::clamp(pitch, AudioMixer::kMinPitch, AudioMixer::kMaxPitch);
  settings.mute = mute;
  settings.held = !isActiveAndEnabled();
  // Another clip set while the old one plays ends the old one.
  if (mixer.IsSounding(voice_) && mixer.ClipOf(voice_) != clip.get()) mixer.Stop(voice_);
  mixer.SetLoop(voice_, loop);
}

bool AudioSource::isPlaying() const {
  AudioMixer& mixer = State().mixer;
  return mixer.IsSounding(voice_) && !mixer.channel(channel_).paused;
}

// Positions count the clip's own frames, so pitch and output rate play no part: frame 66150 of a
// 44100 Hz clip is 1.5 s. With no voice sounding, this is the start kept for the next Play.
float AudioSource::time() const {
  AudioMixer& mixer = State().mixer;
  if (!mixer.IsSounding(voice_)) return startTime_;
  return static_cast<float>(mixer.PositionOf(voice_) / double(mixer.ClipOf(voice_)->frequency()));
}

void AudioSource::SetTime(float seconds) {
  AudioMixer& mixer = State().mixer;
  // Negative times become 0, and so does NaN, because std::max keeps its first argument when the
  // comparison fails.
  seconds = std::max(0.0f, seconds);
  if (mixer.IsSounding(voice_)) mixer.SetPosition(voice_, double(seconds) * mixer.ClipOf(voice_)->frequency());
  else startTime_ = seconds;
}

// False, with the reason logged, for a request that cannot sound.
bool AudioSource::StartVoice(const std::shared_ptr<AudioClip>& what, const char* missing, float scale, bool looping,
                             double startFrame, AudioMixer::VoiceHandle* handle) {
  if (!what) {
    Log::Error(Describe(*this) + ": " + missing + "; nothing plays");
    return false;
  }
  if (what->samples() == 0) {
    Log::Error(Describe(*this) + ": the clip \"" + what->name() + "\" holds no samples; nothing plays");
    return false;
  }
  // Brings the channel up to date before the voice exists; otherwise the voice would start with
  // the settings of the last frame's end, or with the defaults on a new source.
  ApplySettings();
  const AudioMixer::VoiceHandle voice = State().mixer.Start(channel_, what, scale, looping, startFrame);
  if (!voice.valid()) {
    Log::Error(Describe(*this) + ": all " + std::to_string(AudioMixer::kMaxVoices) + " voices are sounding; \"" +
               what->name() + "\" is not played");
    return false;
  }
  if (handle != nullptr) *handle = voice;
  return true;
}

// Restarts the source's own clip and leaves its one-shots sounding. Clearing the pause also lets
// paused one-shots go on. The start time is used up even if no voice can be started, so the next
// Play begins at 0 unless SetTime is called again.
void AudioSource::Play() {
  AudioMixer& mixer = State().mixer;
  mixer.Stop(voice_);
  voice_ = {};
  mixer.channel(channel_).paused = false;
  const double start = clip ? double(startTime_) * clip->frequency() : 0.0;
  startTime_ = 0.0f;
  StartVoice(clip, "Play without a clip", 1.0f, loop, start, &voice_);
}

// Ends the whole channel, where Play ends only voice_. The pause is cleared too, or a later
// one-shot would wait silently on a stopped source.
void AudioSource::Stop() {
  AudioMixer& mixer = State().mixer;
  mixer.StopChannel(channel_);
  mixer.channel(channel_).paused = false;
  voice_ = {};
  startTime_ = 0.0f;
}

void AudioSource::Pause() { State().mixer.channel(channel_).paused = true; }

void AudioSource::UnPause() { State().mixer.channel(channel_).paused = false; }

// Passes no handle, so time, SetTime and isPlaying ignore the shot. It does not lift a pause: on a
// paused source the shot waits for UnPause or Play.
void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale) {
  StartVoice(shot, "PlayOneShot was given no clip", volumeScale, false, 0.0, nullptr);
}

// ---- AudioListener ----------------------------------------------------------------------------

float AudioListener::volume() { return State().mixer.masterVolume; }
void AudioListener::SetVolume(float value) { State().mixer.masterVolume = std::clamp(value, 0.0f, 1.0f); }
bool AudioListener::pause() { return State().mixer.paused; }
void AudioListener::SetPause(bool value) { State().mixer.paused = value; }

// ---- AudioOutput ------------------------------------------------------------------------------

AudioMixer& AudioOutput::mixer() { return State().mixer; }

AudioSink& AudioOutput::sink() { return *State().sink; }

void AudioOutput::SetSink(std::unique_ptr<AudioSink> sink) {
  OutputState& state = State();
  std::unique_ptr<AudioSink> before = std::move(state.sink);
  // The replacement is in place before the old sink finishes, so state.sink is not left null for
  // sink() and MixFrame to dereference, even if Finish throws.
  state.sink = sink ? std::move(sink) : std::make_unique<NullAudioSink>();
  try {
    before->Finish();
  } catch (const AudioSinkError& e) {
    Log::Error(e.what());
  }
}

void AudioOutput::FinishSink() {
  OutputState& state = State();
  std::unique_ptr<AudioSink> before = std::move(state.sink);
  state.sink = std::make_unique<NullAudioSink>();
  // Unlike SetSink, lets the error reach the caller; the null sink is already installed by then.
  before->Finish();
}

void AudioOutput::MixFrame(double seconds) {
  OutputState& state = State();
  for (AudioSource* source : state.sources) source->ApplySettings();
  state.mixer.Advance(seconds, *state.sink);
}

// Sources stay registered and keep their channels, so they can play again afterwards. A failure to
// finish the old sink is logged by SetSink, not thrown.
void AudioOutput::Reset() {
  OutputState& state = State();
  state.mixer.Reset();
  SetSink(nullptr);
}

// The clip field relies on the FieldCodec specialization above, which must be declared before this
// use. Only authored settings are registered; the channel, voice and start time are run-time
// state.
void RegisterAudioComponents() {
  ComponentRegistry::Register<AudioSource>("AudioSource")
      .Field("clip", &AudioSource::clip)
      .Field("loop", &AudioSource::loop)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("mute", &AudioSource::mute)
      .Field("playOnAwake", &AudioSource::playOnAwake);
  // No fields, as the listener's volume and pause live in the mixer.
  ComponentRegistry::Register<AudioListener>("AudioListener");
}

}  // namespace skiff::engine
