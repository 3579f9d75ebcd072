// AudioSource and AudioListener in Lua (AudioClip is bound with the assets it loads as).
#include <memory>
#include <optional>

#include "engine/audio/AudioSource.h"
#include "engine/bundle/Assets.h"
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"

namespace skiff::lua {

// Registers the audio source component and the audio listener with a Lua state, so that scripts
// can control playback on a source and the listener's shared settings. Both classes name
// engine::Component as their base. Members map straight to host members, except PlayOneShot, which
// goes through a lambda to make its volume optional.
void BindAudio(engine::lua::LuaState& state) {
  using engine::AudioClip;
  using engine::AudioListener;
  using engine::AudioSource;
  using engine::lua::BindClass;
  using engine::lua::Params;
  auto& s = state;
  BindClass<AudioSource>(s, "AudioSource")
      .Base<engine::Component>()
      .Field("clip", &AudioSource::clip)
      .Field("loop", &AudioSource::loop)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("mute", &AudioSource::mute)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time, &AudioSource::SetTime)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method(
          "PlayOneShot",
          [](AudioSource& source, std::shared_ptr<AudioClip> clip, std::optional<float> volumeScale) {
            // An absent volumeScale becomes 1.0, while a given 0.0 stays 0.0, since value_or fills
            // in only for an empty optional.
            source.PlayOneShot(std::move(clip), volumeScale.value_or(1.0f));
          },
          Params{"clip", "volumeScale"});
  // Static properties belong to the class, so scripts read and set them without a listener object.
  BindClass<AudioListener>(s, "AudioListener")
      .Base<engine::Component>()
      .StaticProperty("volume", &AudioListener::volume, &AudioListener::SetVolume)
      .StaticProperty("pause", &AudioListener::pause, &AudioListener::SetPause);
}

}  // namespace skiff::lua
