/*
 * Plays music, effects and exclusive voices through three audio sources that Start adds to the
 * manager's scene object. A request by name checks that the sources exist and starts a load that
 * nobody waits for; when the clip arrives, a lambda sets the volume and plays it. Effects and
 * exclusive sounds also leave a SoundEvent in a list, which PlaySound counts for its limit and
 * Update empties as the durations run out. The on/off switches and volumes live in the preference
 * store, so they are read from there at each use.
 */
#include "sound/SoundManager.h"

#include <any>
#include <functional>
#include <stdexcept>
#include <utility>

#include "assets/NativeObjectPool.h"
#include "assets/ResourcesMgr.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "engine/audio/AudioSource.h"
#include "engine/bundle/Assets.h"
#include "engine/prefs/PreferenceStore.h"

namespace skiff {

namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::PreferenceStore;

// any_cast matches the exact type, and a string literal stored in an argument is a const char*, so
// both forms are tried. Anything else gives an empty name.
std::string NameArg(const ObjectArgs& args) {
  if (args.empty()) return {};
  if (const auto* s = std::any_cast<std::string>(&args[0])) return *s;
  if (const auto* c = std::any_cast<const char*>(&args[0])) return *c;
  return {};
}

// No conversion happens inside any_cast, hence one attempt for each number type: an int 2 becomes
// 2.0. A missing or foreign value gives 0, which Update treats as finished.
float DurationArg(const ObjectArgs& args) {
  if (args.size() < 2) return 0.0f;
  if (const auto* f = std::any_cast<float>(&args[1])) return *f;
  if (const auto* d = std::any_cast<double>(&args[1])) return static_cast<float>(*d);
  if (const auto* i = std::any_cast<int>(&args[1])) return static_cast<float>(*i);
  return 0.0f;
}

using ClipArrival = std::function<void(SoundManager&, std::shared_ptr<AudioClip>)>;

// Waits for the clip and runs the arrival step on the manager, if it is still there. Names that
// are empty or "0" load nothing.
engine::Task<> LoadAudioClip(engine::Ref<SoundManager> manager, std::string name, std::string operation,
                             ClipArrival onArrival) {
  if (name.empty() || name == "0" || !onArrival) co_return;
  auto clip = co_await ResourcesMgr::LoadAudio(name);
  // Looked up only after the wait, because the manager may have been destroyed while the clip was
  // loading.
  SoundManager* self = manager.get();
  if (self == nullptr) co_return;
  if (!clip) {
    engine::Log::Error("SoundManager." + operation + ": the sound \"" + name + "\" could not be loaded; nothing plays");
    co_return;
  }
  onArrival(*self, std::move(clip));
}

// Returns before the clip has arrived. Two requests may therefore finish in the other order, and
// callers must put whatever depends on the clip into onArrival.
void StartLoad(SoundManager* manager, std::string name, std::string operation, ClipArrival onArrival) {
  LoadAudioClip(engine::Ref<SoundManager>(manager), std::move(name), std::move(operation), std::move(onArrival))
      .Forget();
}

}  // namespace

SoundEvent::SoundEvent(std::string asset, float time) : name(std::move(asset)), duration(time) {}

SoundEvent::SoundEvent(const ObjectArgs& args) : name(NameArg(args)), duration(DurationArg(args)) {}

// Overwrites both fields, so nothing from an earlier use stays in a recycled event.
void SoundEvent::OnRefresh(const ObjectArgs& args) {
  name = NameArg(args);
  duration = DurationArg(args);
}

// Sound counts as on until a choice has been stored; after that only the value 1 means on.
bool SoundManager::IsSoundOn() const { return PreferenceStore::Default().GetInt(kIsSoundOnKey, 1) == 1; }

void SoundManager::SetIsSoundOn(bool on) { PreferenceStore::Default().SetInt(kIsSoundOnKey, on ? 1 : 0); }

bool SoundManager::IsMusicOn() const { return PreferenceStore::Default().GetInt(kIsMusicOnKey, 1) == 1; }

// Acts on the running music at once. Before Start there is no source yet, but the choice is stored
// and PlayMusic applies it later.
void SoundManager::SetIsMusicOn(bool on) {
  if (bgAudioSource != nullptr) bgAudioSource->SetEnabled(on);
  PreferenceStore::Default().SetInt(kIsMusicOnKey, on ? 1 : 0);
}

float SoundManager::SoundVolume() {
  soundVolume = PreferenceStore::Default().GetFloat(kSoundVolumeKey, 1.0f);
  return soundVolume;
}

void SoundManager::SetSoundVolume(float volume) {
  // Compared with the stored value, not only the remembered one: a new manager remembers 1, and
  // setting 1 over a stored 0.3 must still be kept.
  if (volume == SoundVolume()) return;
  // The effects source is left alone here, so the new volume is heard from the next sound played
  // by name.
  soundVolume = volume;
  PreferenceStore::Default().SetFloat(kSoundVolumeKey, volume);
}

float SoundManager::MusicVolume() {
  musicVolume = PreferenceStore::Default().GetFloat(kMusicVolumeKey, 1.0f);
  return musicVolume;
}

// The source is set even when the stored value does not change. Music started at 0.5 with a stored
// 0.8 plays at 0.4; setting 0.8 again raises it to 0.8.
void SoundManager::SetMusicVolume(float volume) {
  if (volume != MusicVolume()) {
    musicVolume = volume;
    PreferenceStore::Default().SetFloat(kMusicVolumeKey, volume);
  }
  // The new factor replaces whatever volume the music was started with.
  if (bgAudioSource != nullptr) bgAudioSource->volume = volume;
}

bool SoundManager::Ready(const char* operation) const {
  if (audioSource != nullptr && bgAudioSource != nullptr && heroSource != nullptr) return true;
  engine::Log::Error(std::string("SoundManager.") + operation +
                     ": the manager has not started yet (its audio sources are made before its first frame)");
  return false;
}

void SoundManager::TrackEvent(const std::string& name, const AudioClip& clip, const AudioSource& source) {
  // A higher pitch plays faster: a clip of 3 seconds at pitch 1.5 is over after 2.
  const float duration = clip.length() / source.pitch;
  // The order of the arguments is fixed by NameArg and DurationArg, which read places 0 and 1.
  NativeObjectPool::pop<SoundEvent>(
      Callback<std::shared_ptr<SoundEvent>>::FromFunction(
          [this](std::shared_ptr<SoundEvent> event) { soundEventsList.push_back(std::move(event)); }),
      ObjectArgs{std::string(name), duration});
}

void SoundManager::PlayMusic(std::string audioClipName, float volume) {
  if (!Ready("PlayMusic")) return;
  bgAudioSource->SetEnabled(IsMusicOn());  // the request goes on either way
  // The stored volume is read on arrival, so a change made during the load still counts.
  StartLoad(this, std::move(audioClipName), "PlayMusic", [volume](SoundManager& self, std::shared_ptr<AudioClip> clip) {
    AudioSource& music = *self.bgAudioSource;
    music.clip = std::move(clip);
    music.loop = true;
    music.volume = volume * self.MusicVolume();
    music.Play();
  });
}

// A limit of 0 means no limit. Otherwise the tracked events of the same name are counted: with a
// limit of 2 and two "Click" events in the list, a third request is dropped. An event is added
// when its clip arrives, so clips still loading are not counted.
void SoundManager::PlaySound(std::string audioClipName, int limit, float volume) {
  if (!Ready("PlaySound")) return;
  if (!IsSoundOn() || audioClipName.empty()) return;
  if (limit != 0) {
    int sounding = 0;
    for (const auto& event : soundEventsList)
      if (event->name == audioClipName) ++sounding;
    if (sounding >= limit) return;
  }
  // The lambda needs a copy of its own, since the argument is moved away in the same call.
  std::string name = audioClipName;
  StartLoad(this, std::move(audioClipName), "PlaySound",
            [name, volume](SoundManager& self, std::shared_ptr<AudioClip> clip) {
              self.TrackEvent(name, *clip, *self.audioSource);
              // Applies to every one-shot the effects source is already playing.
              self.audioSource->volume = volume * self.SoundVolume();
              self.audioSource->PlayOneShot(std::move(clip));
            });
}

// Plays a clip the caller already holds. No event is tracked, so it does not count toward any
// limit, and it sounds at whatever volume the effects source has at the moment.
void SoundManager::PlaySound(const std::shared_ptr<AudioClip>& clip) {
  if (!Ready("PlaySound") || !IsSoundOn()) return;
  audioSource->PlayOneShot(clip);
}

void SoundManager::PlayOnlySound(std::string audioClipName, float volume) {
  if (!Ready("PlayOnlySound")) return;
  if (!IsSoundOn() || audioClipName.empty() || audioClipName == curOnlySound) return;
  std::string name = audioClipName;
  StartLoad(this, std::move(audioClipName), "PlayOnlySound",
            [name, volume](SoundManager& self, std::shared_ptr<AudioClip> clip) {
              AudioSource& exclusive = *self.heroSource;
              self.TrackEvent(name, *clip, exclusive);
              // The earlier sound runs on until the new clip is ready, and a failed load leaves it
              // playing. It may also be a hero sound, as both use this source.
              exclusive.Stop();
              exclusive.volume = volume * self.SoundVolume();
              exclusive.PlayOneShot(std::move(clip));
            });
}

void SoundManager::StopOnlySound() {
  if (Ready("StopOnlySound")) heroSource->Stop();
}

void SoundManager::PlayHeroSound(std::string audioClipName, float volume) {
  if (!Ready("PlayHeroSound")) return;
  if (audioClipName == curHeroSound) return;
  // Stops at the request, not on arrival, so there is silence during the load. The name "0" loads
  // nothing and thus only silences the source.
  heroSource->Stop();
  StartLoad(this, std::move(audioClipName), "PlayHeroSound",
            [volume](SoundManager& self, std::shared_ptr<AudioClip> clip) {
              AudioSource& exclusive = *self.heroSource;
              exclusive.clip = std::move(clip);
              exclusive.volume = self.SoundVolume() * volume;
              exclusive.loop = false;
              exclusive.Play();
            });
}

// The table is filled in Awake of the registered manager; a type outside it throws instead of
// staying silent.
void SoundManager::PlayClickSound(int type) {
  auto it = clickSoundMap.find(type);
  if (it == clickSoundMap.end())
    throw std::out_of_range("SoundManager.PlayClickSound: the click table has no entry for type " +
                            std::to_string(type));
  PlaySound(it->second, 0, 1.0f);
}

void SoundManager::CloseLoopSound(const std::string& audioClipName) {
  auto it = m_loopAudioDic.find(audioClipName);
  if (it == m_loopAudioDic.end()) return;
  if (it->second != nullptr) {
    it->second->Stop();
    engine::Destroy(it->second);
  }
  m_loopAudioDic.erase(it);
}

void SoundManager::CloseSound() {
  if (audioSource != nullptr) audioSource->Stop();
  for (auto& [name, source] : m_loopAudioDic)
    if (source != nullptr) engine::Destroy(&source->sceneObject());
  m_loopAudioDic.clear();
}

void SoundManager::CloseBGMSound() {
  if (!Ready("CloseBGMSound")) return;
  bgAudioSource->clip = nullptr;
  bgAudioSource->Stop();
}

void SoundManager::Awake() {
  // Must come first, as the check below relies on the registration made there.
  Singleton<SoundManager>::Awake();
  if (!IsRegisteredInstance()) return;
  // Assigned, not added: a second manager leaves the shared table as it was.
  for (int type = static_cast<int>(ClickSoundType::Click_Open); type <= static_cast<int>(ClickSoundType::Page_Unfold);
       ++type)
    clickSoundMap[type] = "Click";
}

// Three separate sources let an exclusive sound be stopped without cutting off effects or music.
// An instance that is not the registered one gets none, so its play calls end at Ready.
void SoundManager::Start() {
  if (!IsRegisteredInstance()) return;
  auto& self = sceneObject();
  audioSource = self.AddComponent<AudioSource>();
  bgAudioSource = self.AddComponent<AudioSource>();
  bgAudioSource->loop = true;
  heroSource = self.AddComponent<AudioSource>();
  // Reuses a listener already on the object and adds one only if there is none.
  audioListener = self.GetComponent<engine::AudioListener>();
  if (audioListener == nullptr) audioListener = self.AddComponent<engine::AudioListener>();
}

void SoundManager::Update() {
  const float frame = static_cast<float>(engine::Time::deltaTime());
  // Runs from the back, so erasing an entry shifts only those already visited.
  for (std::size_t i = soundEventsList.size(); i-- > 0;) {
    auto& event = soundEventsList[i];
    event->OnUpdate(frame);
    if (event->duration <= 0.0f) {
      // Moved out before the erase, which would otherwise leave the reference pointing at another
      // entry or past the end.
      auto done = std::move(event);
      soundEventsList.erase(soundEventsList.begin() + static_cast<long>(i));
      NativeObjectPool::push<SoundEvent>(std::move(done));
    }
  }
}

void SoundManager::OnDestroy() { Singleton<SoundManager>::OnDestroy(); }

}  // namespace skiff
