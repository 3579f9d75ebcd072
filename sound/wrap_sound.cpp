// How Lua reaches the sound manager. PlaySound is one name for both forms: by sound name with
// limit and volume, or with a clip already loaded.
#include "sound/wrap_sound.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/bundle/Assets.h"
#include "engine/lua/Lua.h"
#include "sound/SoundManager.h"

namespace skiff {

using namespace engine::lua;

namespace {

// A Lua list of arguments as the pool's argument list: texts and numbers keep their kind.
ObjectArgs ToObjectArgs(const std::vector<LuaValue>& values) {
  // The result has one entry for each Lua value, in the same order, because the pool's argument
  // lists are read by position: SoundEvent takes (name, duration).
  ObjectArgs args;
  for (const auto& value : values) {
    switch (value.kind()) {
      case LuaValue::Kind::String:
        args.emplace_back(value.As<std::string>());
        break;
      // Integers and floating numbers both become float, so a duration of 2 from Lua arrives as
      // 2.0f. Whole numbers beyond 16777216 may be rounded, as a float can't hold them all.
      case LuaValue::Kind::Integer:
      case LuaValue::Kind::Number:
        args.emplace_back(value.As<float>());
        break;
      default:
        // Other kinds, such as nil, booleans or tables, leave an empty argument instead of being
        // skipped. ("a", true, 2) thus gives three entries with an empty one in the middle, and
        // the 2 stays third.
        args.emplace_back();
    }
  }
  return args;
}

}  // namespace

void BindSound(LuaState& state) {
  auto& s = state;
  // This list is kept by hand: a new ClickSoundType value is unknown to Lua under its name until
  // it is added here. The numbers matter as well, since clickSoundMap is keyed by int; Page_Turn,
  // for example, is key 3.
  BindEnum<ClickSoundType>(s, "ClickSoundType",
                           {{"None", ClickSoundType::None},
                            {"Click_Open", ClickSoundType::Click_Open},
                            {"Click_Use", ClickSoundType::Click_Use},
                            {"Page_Turn", ClickSoundType::Page_Turn},
                            {"Page_Unfold", ClickSoundType::Page_Unfold}});

  // OnRefresh needs a wrapper because a script passes a plain list, which ToObjectArgs turns into
  // the pool's form. The ObjectArgs constructor is not bound, so scripts construct an event from
  // asset and time. OnUpdate subtracts the time it is given: a duration of 0.5 after 0.1 is 0.4.
  BindClass<SoundEvent>(s, "SoundEvent")
      .Constructor<std::string, float>(Params{"asset", "time"})
      .Field("name", &SoundEvent::name)
      .Field("duration", &SoundEvent::duration)
      .Method(
          "OnRefresh", [](SoundEvent& event, std::vector<LuaValue> args) { event.OnRefresh(ToObjectArgs(args)); },
          Params{"args"})
      .Method("OnCreate", &SoundEvent::OnCreate)
      .Method("OnDispose", &SoundEvent::OnDispose)
      .Method("OnUpdate", &SoundEvent::OnUpdate, Params{"deltaTime"});

  // Names that differ only in case are different things here. The soundVolume and musicVolume
  // fields expose the raw members, while the SoundVolume and MusicVolume properties go through the
  // getters and setters, and so through the preference store. Instance is a function, not a stored
  // pointer, so each read asks for the current singleton.
  BindClass<SoundManager>(s, "SoundManager")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return SoundManager::Instance(); })
      .StaticField("clickSoundMap", &SoundManager::clickSoundMap)
      .Field("audioSource", &SoundManager::audioSource)
      .Field("heroSource", &SoundManager::heroSource)
      .Field("bgAudioSource", &SoundManager::bgAudioSource)
      .Field("soundEventsList", &SoundManager::soundEventsList)
      .Field("audioListener", &SoundManager::audioListener)
      .Field("soundsDic", &SoundManager::soundsDic)
      .Field("soundVolume", &SoundManager::soundVolume)
      .Field("musicVolume", &SoundManager::musicVolume)
      .Field("m_loopAudioDic", &SoundManager::m_loopAudioDic)
      .Field("curOnlySound", &SoundManager::curOnlySound)
      .Field("curHeroSound", &SoundManager::curHeroSound)
      .Property(
          "IsSoundOn", [](const SoundManager& m) { return m.IsSoundOn(); },
          [](SoundManager& m, bool on) { m.SetIsSoundOn(on); })
      .Property(
          "IsMusicOn", [](const SoundManager& m) { return m.IsMusicOn(); },
          [](SoundManager& m, bool on) { m.SetIsMusicOn(on); })
      .Property(
          "SoundVolume", [](SoundManager& m) { return m.SoundVolume(); },
          [](SoundManager& m, float volume) { m.SetSoundVolume(volume); })
      .Property(
          "MusicVolume", [](SoundManager& m) { return m.MusicVolume(); },
          [](SoundManager& m, float volume) { m.SetMusicVolume(volume); })
      .Method(
          "PlayMusic", [](SoundManager& m, std::string name, float volume) { m.PlayMusic(std::move(name), volume); },
          Params{"audioClipName", "volume"})
      .Method(
          "PlaySound",
          [](SoundManager& m, std::string name, int limit, float volume) {
            // The wrapper's parameter types select the overload; a bare &SoundManager::PlaySound
            // would be ambiguous between the name form and the clip form bound next.
            m.PlaySound(std::move(name), limit, volume);
          },
          Params{"audioClipName", "limit", "volume"})
      .Method(
          "PlaySound", [](SoundManager& m, std::shared_ptr<engine::AudioClip> clip) { m.PlaySound(clip); },
          Params{"clip"})
      .Method(
          "PlayOnlySound",
          [](SoundManager& m, std::string name, float volume) { m.PlayOnlySound(std::move(name), volume); },
          Params{"audioClipName", "volume"})
      .Method("StopOnlySound", &SoundManager::StopOnlySound)
      .Method(
          "PlayHeroSound",
          [](SoundManager& m, std::string name, float volume) { m.PlayHeroSound(std::move(name), volume); },
          Params{"audioClipName", "volume"})
      .Method("PlayClickSound", &SoundManager::PlayClickSound, Params{"type"})
      .Method("CloseLoopSound", &SoundManager::CloseLoopSound, Params{"audioClipName"})
      .Method("CloseSound", &SoundManager::CloseSound)
      .Method("CloseBGMSound", &SoundManager::CloseBGMSound)
      .Method("ResetSceneAudio", &SoundManager::ResetSceneAudio);
}

}  // namespace skiff
