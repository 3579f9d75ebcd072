// The sound manager measured on what the mixer writes: clips come from real bundles through the
// resources facade, the engine runs on the test clock, and a capture sink keeps the mix.
#include "sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/audio/AudioSource.h"
#include "engine/prefs/PreferenceStore.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/engine/audio/AudioCapture.h"

namespace skiff::test {
namespace {

using engine::AudioOutput;
using engine::PreferenceStore;
using namespace skiff::test::audio;

constexpr int kRate = AudioOutput::kSampleRate;
constexpr float kAmplitude = 0.25f;

// Gives each test an empty preference file, four generated clips and a manager whose output lands
// in the capture sink. Tests note Now() before a request, step the clock, and then measure the
// captured frames after that mark.
class SoundManagerTest : public AssetsFixture {
 protected:
  void SetUp() override {
    AssetsFixture::SetUp();
    PreferenceStore::Default().Open(dir_.path() / "prefs.sqlite");
    // Emptied so that each test starts from the manager's defaults.
    PreferenceStore::Default().DeleteAll();
    engine::BundleWriter sounds;
    sounds.Add("Tone.wav", engine::AssetType::AudioClip, WavBytes(1, kRate, Sine(440, kRate, 1, 0.5, kAmplitude)));
    sounds.Add("Music.wav", engine::AssetType::AudioClip, WavBytes(1, kRate, Sine(660, kRate, 1, 1.0, kAmplitude)));
    sounds.Add("Long.wav", engine::AssetType::AudioClip, WavBytes(1, kRate, Sine(440, kRate, 1, 1.2, kAmplitude)));
    sounds.Add("Click.wav", engine::AssetType::AudioClip, WavBytes(1, kRate, Sine(1000, kRate, 1, 0.1, kAmplitude)));
    AddBundle("sound_1.u", sounds);
    Start();
    AudioOutput::Reset();
    auto capture = std::make_unique<CaptureSink>();
    // The output takes ownership of the sink in the next line, so a plain pointer is kept for
    // reading the samples.
    sink = capture.get();
    AudioOutput::SetSink(std::move(capture));
    manager = engine::SceneObject::Create("Sound")->AddComponent<SoundManager>();
    Step();  // its sources are made before its first frame
  }
  void TearDown() override {
    // The manager's object goes first, while the output it plays through is still set up.
    if (manager != nullptr) engine::DestroyImmediate(&manager->sceneObject());
    AudioOutput::Reset();
    AssetsFixture::TearDown();
  }
  // Frames of 0.02 s until `seconds` have passed.
  void Run(double seconds) {
    // Rounded to whole frames, so 0.7 s is 35 steps even if the division lands just under 35.
    for (long i = 0; i < std::lround(seconds / 0.02); ++i) Step();
  }
  // Steps until the manager tracks `count` events (a clip has arrived), at most 100 frames.
  void RunUntilTracked(std::size_t count) {
    for (int i = 0; i < 100 && manager->soundEventsList.size() < count; ++i) Step();
    // The count must match exactly, so a list that holds more than `count` fails too.
    ASSERT_EQ(manager->soundEventsList.size(), count);
  }
  std::size_t Now() const { return sink->frames(); }
  // The left channel from `from` (a frame count) for `seconds`.
  std::vector<float> Window(std::size_t from, double seconds) const {
    const auto left = Channel(sink->samples, 0);
    // Both ends are clamped to what was captured, so a window that reaches past the end comes back
    // shorter, or empty, instead of reading out of bounds.
    const auto a = std::min(left.size(), from);
    const auto b = std::min(left.size(), from + std::size_t(seconds * kRate));
    return std::vector<float>(left.begin() + long(a), left.begin() + long(b));
  }
  // The first frame at or after `from` that is not silent.
  std::size_t SoundingFrom(std::size_t from) const {
    const auto left = Channel(sink->samples, 0);
    for (std::size_t i = from; i < left.size(); ++i)
      if (std::abs(left[i]) > 1e-4f) return i;
    // Silence to the end gives the length of the capture, which is why tests compare the result
    // with sink->frames().
    return left.size();
  }
  // dB of the spectrum of `window` at `hz`, against its loudest bin.
  static double LevelAt(const std::vector<float>& window, double hz) {
    const auto db = SpectrumDb(window);
    // A spectrum of n / 2 + 1 bins comes from n samples, so 8193 bins mean n = 16384. The bin for
    // a frequency is then hz * n / kRate.
    const std::size_t n = (db.size() - 1) * 2;
    const auto bin = std::size_t(std::lround(hz * double(n) / kRate));
    double best = -1000;
    // A tone rarely falls exactly on a bin, so the loudest of five neighbours counts. `hz` has to
    // lie at least two bins from either end of the spectrum.
    for (std::size_t b = bin - 2; b <= bin + 2; ++b) best = std::max(best, db[b]);
    return best;
  }

  CaptureSink* sink = nullptr;
  SoundManager* manager = nullptr;
};

TEST_F(SoundManagerTest, PlaySoundByNameSoundsAtItsPitchAndHalfVolumeHalvesTheRms) {
  struct Case {
    float volume;
    double rms;
  };
  // A sine's RMS is its amplitude over the square root of 2: 0.25 gives about 0.177 at full volume
  // and 0.088 at half.
  const Case cases[] = {{1.0f, kAmplitude / std::sqrt(2.0)}, {0.5f, 0.5 * kAmplitude / std::sqrt(2.0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    // Taken anew for each case, so the search for the onset skips what the previous case played.
    const std::size_t asked = Now();
    manager->PlaySound("Tone", 0, c.volume);
    Run(0.7);  // the clip (0.5 s) arrives and runs out
    const auto start = SoundingFrom(asked);
    ASSERT_LT(start, sink->frames()) << "nothing was heard";
    // Starts a little after the onset, so that the measurement covers the steady tone.
    const auto window = Window(start + 2400, 0.4);
    EXPECT_NEAR(ZeroCrossingFrequency(window, kRate), 440.0, 1.0);
    EXPECT_NEAR(Rms(window), c.rms, c.rms * 0.02);
  }
}

TEST_F(SoundManagerTest, MusicOffKeepsTheMusicSilentWhileEffectsSoundAndIsHeardOnceSwitchedOn) {
  manager->SetIsMusicOn(false);
  const std::size_t asked = Now();
  manager->PlayMusic("Music", 1.0f);
  manager->PlaySound("Tone", 0, 1.0f);
  Run(0.4);
  const auto start = SoundingFrom(asked);
  ASSERT_LT(start, sink->frames()) << "the effect was not heard";
  const auto whileOff = Window(start, 0.3);
  // Levels are relative to the loudest bin: near 0 dB means the effect's 440 Hz dominates, while
  // the music's 660 Hz has to be at least 60 dB below it.
  EXPECT_GT(LevelAt(whileOff, 440), -1.0);
  EXPECT_LT(LevelAt(whileOff, 660), -60.0) << "the music sounded while switched off";
  EXPECT_EQ(manager->bgAudioSource->clip != nullptr, true) << "the clip is assigned to the held source";

  // With the 0.4 s before, this makes 0.8 s, longer than the 0.5 s effect, so that only the music
  // can be heard after the switch.
  Run(0.4);  // the effect has run out
  manager->SetIsMusicOn(true);
  const std::size_t switched = Now();
  Run(0.5);
  const auto whileOn = Window(switched + 960, 0.3);
  EXPECT_NEAR(ZeroCrossingFrequency(whileOn, kRate), 660.0, 1.0);
  EXPECT_NEAR(Rms(whileOn), kAmplitude / std::sqrt(2.0), 0.01);
  // The fallback of -1 tells a missing key from a stored 0 or 1.
  EXPECT_EQ(PreferenceStore::Default().GetInt("IsMusicOn", -1), 1);
}

TEST_F(SoundManagerTest, MusicVolumeReplacesTheVolumeTheMusicWasStartedWith) {
  manager->PlayMusic("Music", 0.8f);
  Run(0.5);
  // Measures the last 0.2 s captured, so the loading time at the start does not count.
  const auto before = Rms(Window(Now() - kRate / 5, 0.2));
  EXPECT_NEAR(before, 0.8 * kAmplitude / std::sqrt(2.0), 0.01);
  manager->SetMusicVolume(0.5f);
  EXPECT_FLOAT_EQ(manager->bgAudioSource->volume, 0.5f);
  Run(0.3);
  // The two outcomes are far enough apart to tell: 0.5 gives an RMS of about 0.088, while 0.8 x
  // 0.5 would give about 0.071, outside the tolerance of 0.01.
  const auto after = Rms(Window(Now() - kRate / 5, 0.2));
  EXPECT_NEAR(after, 0.5 * kAmplitude / std::sqrt(2.0), 0.01) << "0.5, not 0.8 x 0.5";
}

TEST_F(SoundManagerTest, AThirdCopyWithLimitTwoIsRefusedUntilOneEventRunsOut) {
  manager->PlaySound("Tone", 2, 1.0f);
  RunUntilTracked(1);
  // Sets the two copies at least 0.1 s apart, so that the first can run out while the second is
  // still tracked.
  Run(0.1);
  manager->PlaySound("Tone", 2, 1.0f);
  RunUntilTracked(2);
  // At most about 0.4 s of the clip's 0.5 s. The steps below add up to this plus 0.06 s, which
  // ends the first copy and leaves the second a few hundredths of a second.
  const float firstLeft = manager->soundEventsList[0]->duration;
  manager->PlaySound("Tone", 2, 1.0f);  // refused at once
  Run(0.04);
  EXPECT_EQ(manager->soundEventsList.size(), 2u);
  // The first copy runs out; the next request plays.
  Run(firstLeft + 0.02);
  ASSERT_EQ(manager->soundEventsList.size(), 1u);
  manager->PlaySound("Tone", 2, 1.0f);
  RunUntilTracked(2);
  // Every copy has run out: the list empties and the events are back in the pool.
  Run(0.6);
  EXPECT_TRUE(manager->soundEventsList.empty());
  EXPECT_GE(NativeObjectPool::IdleCount<SoundEvent>(), 1u);
}

TEST_F(SoundManagerTest, RequestsMadeWhileTheClipLoadsAllPassTheLimit) {
  // The limit is compared with the events already tracked, and that list is still empty while the
  // clip loads, so all three requests pass a limit of 1.
  for (int i = 0; i < 3; ++i) manager->PlaySound("Tone", 1, 1.0f);
  RunUntilTracked(3);
  manager->PlaySound("Tone", 1, 1.0f);  // now three events count against the limit
  Run(0.1);
  // The clip lasts 0.5 s, so after 0.1 s the three are still there; a fourth would show that the
  // limit had let the late request through.
  EXPECT_EQ(manager->soundEventsList.size(), 3u);
}

TEST_F(SoundManagerTest, AnEventLastsTheClipsLengthOverThePitch) {
  manager->audioSource->pitch = 2.0f;
  manager->PlaySound("Long", 0, 1.0f);
  RunUntilTracked(1);
  // Tracked at arrival (after the frame's update) for 1.2 / 2 s, then counted down by frames.
  EXPECT_NEAR(manager->soundEventsList[0]->duration, 0.6f, 1e-4f);
  Step();
  // One frame takes 0.02 s off the 0.6 s.
  EXPECT_NEAR(manager->soundEventsList[0]->duration, 0.58f, 1e-4f);
}

TEST_F(SoundManagerTest, EffectsOffSilencesEffectsButNotTheHeroChannel) {
  manager->SetIsSoundOn(false);
  const std::size_t asked = Now();
  manager->PlaySound("Tone", 0, 1.0f);
  manager->PlayOnlySound("Tone", 1.0f);
  Run(0.3);
  EXPECT_EQ(SoundingFrom(asked), sink->frames()) << "an effect sounded while effects are off";
  EXPECT_TRUE(manager->soundEventsList.empty());
  manager->PlayHeroSound("Tone", 0.5f);
  Run(0.3);
  // The old mark still serves, because everything from it up to the hero request was just found
  // silent.
  const auto start = SoundingFrom(asked);
  ASSERT_LT(start, sink->frames()) << "the hero sound was not heard";
  EXPECT_NEAR(Rms(Window(start + 960, 0.15)), 0.5 * kAmplitude / std::sqrt(2.0), 0.01);
}

TEST_F(SoundManagerTest, ANameNoRecordHasIsNamedInAnErrorAndTheMusicPlaysOn) {
  manager->PlayMusic("Music", 1.0f);
  Run(0.3);
  manager->PlaySound("Nope", 0, 1.0f);
  manager->PlayOnlySound("Nope", 1.0f);
  Run(0.3);
  EXPECT_TRUE(Logged("SoundManager.PlaySound: the sound \"Nope\" could not be loaded; nothing plays"));
  EXPECT_TRUE(Logged("SoundManager.PlayOnlySound: the sound \"Nope\" could not be loaded; nothing plays"));
  EXPECT_TRUE(manager->soundEventsList.empty());
  // The last 0.2 s lie after both failed requests, so they show the music was neither stopped nor
  // changed in level.
  const auto after = Window(Now() - kRate / 5, 0.2);
  EXPECT_NEAR(ZeroCrossingFrequency(after, kRate), 660.0, 1.0);
  EXPECT_NEAR(Rms(after), kAmplitude / std::sqrt(2.0), 0.01);
}

TEST_F(SoundManagerTest, ClickSoundsComeFromTheTableAndATypeOutsideItIsAnError) {
  for (int type = 1; type <= 4; ++type) EXPECT_EQ(SoundManager::clickSoundMap.at(type), "Click");
  EXPECT_FALSE(SoundManager::clickSoundMap.contains(0));
  // Caught by hand because the text of the error is checked as well as its type.
  try {
    manager->PlayClickSound(static_cast<int>(ClickSoundType::None));
    ADD_FAILURE() << "no error for a type outside the table";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "SoundManager.PlayClickSound: the click table has no entry for type 0");
  }
  const std::size_t asked = Now();
  manager->PlayClickSound(static_cast<int>(ClickSoundType::Click_Open));
  RunUntilTracked(1);
  EXPECT_EQ(manager->soundEventsList[0]->name, "Click");
  Run(0.06);
  // The click lasts only 0.1 s and Window returns less than 0.08 s if less has been captured,
  // hence the wider tolerance of 2 Hz.
  EXPECT_NEAR(ZeroCrossingFrequency(Window(SoundingFrom(asked), 0.08), kRate), 1000.0, 2.0);
}

TEST_F(SoundManagerTest, SettingsAreKeptInTheStoreFileAndReadBack) {
  EXPECT_TRUE(manager->IsSoundOn());
  EXPECT_TRUE(manager->IsMusicOn());
  EXPECT_FLOAT_EQ(manager->SoundVolume(), 1.0f);
  EXPECT_FLOAT_EQ(manager->MusicVolume(), 1.0f);
  manager->SetIsSoundOn(false);
  manager->SetIsMusicOn(false);
  manager->SetSoundVolume(0.25f);
  manager->SetMusicVolume(0.75f);
  EXPECT_FALSE(manager->bgAudioSource->enabled());

  // Reading through its own connection shows that the values reached the file and not just the
  // manager's memory.
  PreferenceStore file(dir_.path() / "prefs.sqlite");  // a second connection to the same file
  EXPECT_EQ(file.GetInt("IsSoundOn", -1), 0);
  EXPECT_EQ(file.GetInt("IsMusicOn", -1), 0);
  EXPECT_FLOAT_EQ(file.GetFloat("SoundVolume", -1), 0.25f);
  EXPECT_FLOAT_EQ(file.GetFloat("MusicVolume", -1), 0.75f);

  // Another program changes the file; the getters read the store each time.
  file.SetFloat("SoundVolume", 0.3f);
  file.SetInt("IsSoundOn", 1);
  EXPECT_FLOAT_EQ(manager->SoundVolume(), 0.3f);
  EXPECT_TRUE(manager->IsSoundOn());
}

TEST_F(SoundManagerTest, SettingAVolumeBackToOneIsKeptWhenTheStoreHoldsAnother) {
  // A new manager remembers 1 until it reads the store, which holds 0.3 from an earlier run.
  PreferenceStore::Default().SetFloat("SoundVolume", 0.3f);
  PreferenceStore::Default().SetFloat("MusicVolume", 0.3f);
  // The new value equals the one the manager remembers. A setter that skipped the write on that
  // ground would leave 0.3 in the store.
  manager->SetSoundVolume(1.0f);
  manager->SetMusicVolume(1.0f);
  EXPECT_FLOAT_EQ(PreferenceStore::Default().GetFloat("SoundVolume", -1), 1.0f);
  EXPECT_FLOAT_EQ(PreferenceStore::Default().GetFloat("MusicVolume", -1), 1.0f);
}

TEST_F(SoundManagerTest, CloseBgmSoundStopsTheMusicAndClearsItsClip) {
  manager->PlayMusic("Music", 1.0f);
  Run(0.3);
  manager->CloseBGMSound();
  // The clip is gone as soon as the call returns, before another frame runs.
  EXPECT_EQ(manager->bgAudioSource->clip, nullptr);
  const std::size_t closed = Now();
  Run(0.1);
  // The first 960 frames after the close are left out of the check; from there on the capture must
  // be silent.
  EXPECT_EQ(SoundingFrom(closed + 960), sink->frames());
}

}  // namespace
}  // namespace skiff::test
