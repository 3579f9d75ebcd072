// SoundManager: the one component that plays music and effects, by sound name.
//
// It owns three audio sources on its own object (effects, music, exclusive "hero") and the
// scene's listener. Every playing request is split in two: a check made at once (switches,
// empty names, the overlap limit) and a step run when the clip arrives from the resources
// facade, on the main thread. The overlap limit counts the SoundEvents already registered,
// and an event is registered only when its clip arrives, so requests made while a clip is
// still loading all pass. Each event is counted down by the frame time until its clip has run
// out (length over the source's pitch), then handed back to the plain-object pool.
//
// The switches and volumes live only in the preference store ("IsSoundOn", "IsMusicOn",
// "SoundVolume", "MusicVolume"); the getters read it every time. Music switched off disables
// the music source, which keeps its clip and holds: PlayMusic while off is heard once music
// is switched on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/IRecycle.h"
#include "core/Singleton.h"

namespace skiff::engine {
class AudioClip;
class AudioListener;
class AudioSource;
}  // namespace skiff::engine

namespace skiff {

// One effect still sounding, tracked for the overlap limit.
class SoundEvent : public IRecycle {
 public:
  SoundEvent() = default;
  SoundEvent(std::string asset, float time);
  // The pool's form: (name, duration).
  explicit SoundEvent(const ObjectArgs& args);

  std::string name;
  float duration = 0.0f;  // seconds of sound left

  void OnRefresh(const ObjectArgs& args) override;
  bool OnCreate() override { return true; }
  void OnDispose() override {}
  void OnUpdate(float deltaTime) { duration -= deltaTime; }
};

enum class ClickSoundType : std::int32_t {
  None = 0,
  Click_Open = 1,
  Click_Use = 2,
  Page_Turn = 3,
  Page_Unfold = 4,
};

class SoundManager : public Singleton<SoundManager> {
 public:
  // Click-sound type to sound name, shared by every instance.
  static inline std::map<int, std::string> clickSoundMap;

  engine::AudioSource* audioSource = nullptr;    // effects (one-shots)
  engine::AudioSource* heroSource = nullptr;     // exclusive: one sound at a time
  engine::AudioSource* bgAudioSource = nullptr;  // music, looping
  std::vector<std::shared_ptr<SoundEvent>> soundEventsList;
  engine::AudioListener* audioListener = nullptr;
  std::map<std::string, std::shared_ptr<engine::AudioClip>> soundsDic;  // kept empty
  float soundVolume = 1.0f;
  float musicVolume = 1.0f;
  // Dedicated looping sources by sound name; nothing here adds to it.
  std::map<std::string, engine::AudioSource*> m_loopAudioDic;
  std::string curOnlySound;
  std::string curHeroSound;

  static constexpr const char* kIsSoundOnKey = "IsSoundOn";
  static constexpr const char* kIsMusicOnKey = "IsMusicOn";
  static constexpr const char* kSoundVolumeKey = "SoundVolume";
  static constexpr const char* kMusicVolumeKey = "MusicVolume";

  bool IsSoundOn() const;
  void SetIsSoundOn(bool on);
  bool IsMusicOn() const;
  void SetIsMusicOn(bool on);
  float SoundVolume();
  void SetSoundVolume(float volume);
  float MusicVolume();
  void SetMusicVolume(float volume);

  void PlayMusic(std::string audioClipName, float volume);
  void PlaySound(std::string audioClipName, int limit, float volume);
  void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);
  void PlayOnlySound(std::string audioClipName, float volume);
  void StopOnlySound();
  void PlayHeroSound(std::string audioClipName, float volume);
  // Throws std::out_of_range when the click table has no entry for the type.
  void PlayClickSound(int type);
  void CloseLoopSound(const std::string& audioClipName);
  void CloseSound();
  void CloseBGMSound();
  void ResetSceneAudio() {}

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // Sources ready (Start has run); logs and answers false for a request made before.
  bool Ready(const char* operation) const;
  // Registers the event of a clip just arrived on `source` (length over its pitch).
  void TrackEvent(const std::string& name, const engine::AudioClip& clip, const engine::AudioSource& source);
};

}  // namespace skiff
