// The mixer measured on what it writes, not on its state: sources and one-shots are played
// through the engine's frame loop on the test clock, and the sink's samples are analysed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/decode/AudioDecode.h"
#include "engine/bundle/Assets.h"
#include "tests/engine/audio/AudioCapture.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

using engine::AudioClip;
using engine::AudioListener;
using engine::AudioMixer;
using engine::AudioOutput;
using engine::AudioSource;
using engine::SceneObject;
using namespace skiff::test::audio;

// Plays clips through AudioSource components, advances the engine in fixed frames and judges the
// mixer by the interleaved stereo samples that reach a capturing sink. The fixture resets the
// shared AudioOutput before and after each test and installs a new sink in between. Times given to
// Left are seconds since the captured samples were last cleared, so a test either clears them
// between phases or keeps one running timeline. The last tests replace the capture with a WAV file
// sink and check the file instead.
constexpr int kRate = AudioOutput::kSampleRate;

// The default peak of 0.5 gives a sine an RMS of about 0.354, which is why the tests take a value
// above 0.3 as sounding at full level.
std::shared_ptr<AudioClip> Tone(double hz, int rate, double seconds, int channels = 1, float amplitude = 0.5f) {
  return std::make_shared<AudioClip>("Tone.wav", channels, rate, Sine(hz, rate, channels, seconds, amplitude));
}

// The clock moves 0.02 s per frame, which is 960 sample frames at 48 kHz, so the durations used
// with Run fall on whole frames.
class AudioMixerTest : public EngineTest {
 protected:
  AudioMixerTest() : EngineTest(0.02) {}
  void SetUp() override {
    EngineTest::SetUp();
    AudioOutput::Reset();
    // The raw pointer is taken before the move because AudioOutput owns the sink afterwards. It is
    // usable only as long as AudioOutput keeps this sink, so a test that installs another one must
    // not read through it.
    auto capture = std::make_unique<CaptureSink>();
    sink = capture.get();
    AudioOutput::SetSink(std::move(capture));
  }
  void TearDown() override {
    EngineTest::TearDown();
    AudioOutput::Reset();
  }
  AudioSource& NewSource(const char* name = "Speaker") {
    return *SceneObject::Create(name)->AddComponent<AudioSource>();
  }
  // Frames of 0.02 s until `seconds` have passed.
  static void Run(double seconds) { Step(static_cast<int>(std::lround(seconds / 0.02))); }

  CaptureSink* sink = nullptr;
};

// Pitch scales the reading speed: at 2 the one-second clip is used up in 0.5 s and 440 Hz is heard
// as 880 Hz. The windows stay 10 ms away from the start and the end, so an edge does not disturb
// the measurement.
TEST_F(AudioMixerTest, A440HzClipSoundsAt440HzAndAtPitchTwoAt880HzForHalfItsLength) {
  struct Case {
    float pitch;
    double hz;
    double sounding;  // seconds
  };
  for (const Case c : {Case{1.0f, 440, 1.0}, Case{2.0f, 880, 0.5}, Case{0.5f, 220, 2.0}}) {
    SCOPED_TRACE(c.pitch);
    // Clearing puts time zero at the start of this case; otherwise the windows would measure the
    // previous pitch.
    sink->samples.clear();
    AudioSource& source = NewSource();
    source.clip = Tone(440, kRate, 1.0);
    source.pitch = c.pitch;
    source.Play();
    Run(c.sounding + 0.5);
    EXPECT_NEAR(ZeroCrossingFrequency(sink->Left(0.01, c.sounding - 0.01), kRate), c.hz, 0.5);
    EXPECT_GT(Rms(sink->Left(c.sounding - 0.05, c.sounding - 0.01)), 0.3);
    EXPECT_LT(Rms(sink->Left(c.sounding + 0.01, c.sounding + 0.4)), 1e-6) << "silent once the clip ran out";
    EXPECT_FALSE(source.isPlaying());
    // The source is destroyed so that the next pass hears one source alone.
    engine::DestroyImmediate(&source.sceneObject());
  }
}

TEST_F(AudioMixerTest, A22050HzClipAt48kHzHasNoPeakAbove40dBButItsTone) {
  AudioSource& source = NewSource();
  source.clip = Tone(440, 22050, 1.0, 1, 0.8f);
  source.Play();
  Run(1.0);
  const auto spectrum = SpectrumDb(sink->Left(0.1, 0.9));  // 32768 of the 38400 samples
  // The spectrum holds n/2 + 1 bins, so n is (size - 1) * 2 = 32768 and a bin is 48000 / 32768,
  // about 1.465 Hz. The 440 Hz tone then falls in bin 300.
  const double binHz = double(kRate) / double((spectrum.size() - 1) * 2);
  const auto tone = std::size_t(std::lround(440 / binHz));
  double worst = -1000;
  std::size_t worstBin = 0;
  for (std::size_t i = 0; i < spectrum.size(); ++i) {
    // Eight bins on each side of the tone, about 12 Hz, are left out because the peak spreads into
    // its neighbours. Adding 8 to i instead of subtracting it from tone keeps the unsigned
    // arithmetic from wrapping.
    if (i + 8 >= tone && i <= tone + 8) continue;
    if (spectrum[i] > worst) worst = spectrum[i], worstBin = i;
  }
  EXPECT_LT(worst, -40.0) << "peak at " << double(worstBin) * binHz << " Hz";
  EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), long(tone));
}

TEST_F(AudioMixerTest, HalfTheVolumeHalvesTheRmsAndReachesOneShotsAlreadySounding) {
  AudioSource& full = NewSource("Full");
  full.clip = Tone(440, kRate, 2.0);
  full.Play();
  AudioSource& shots = NewSource("Shots");
  Run(0.4);
  const double rmsFull = Rms(sink->Left(0.1, 0.4));
  // The reference source is stopped and its samples dropped, so that what follows contains the
  // one-shot alone.
  full.Stop();
  sink->samples.clear();

  shots.PlayOneShot(Tone(440, kRate, 2.0), 1.0f);
  Run(0.4);
  shots.volume = 0.5f;  // the one-shot is sounding already
  Run(0.4);
  EXPECT_NEAR(Rms(sink->Left(0.1, 0.4)), rmsFull, rmsFull * 1e-3);
  // The volume changed at 0.4 s, so this window lies wholly in the quieter part and the earlier
  // one wholly in the louder part.
  EXPECT_NEAR(Rms(sink->Left(0.5, 0.8)) / rmsFull, 0.5, 1e-3);
  shots.PlayOneShot(Tone(440, kRate, 2.0), 0.5f);  // its own scale, times the source's volume
  // The first one-shot is 0.8 s into its 2 s and still sounds. The second counts at once, without
  // a frame being run.
  EXPECT_EQ(AudioOutput::mixer().SoundingVoices(), 2);
}

TEST_F(AudioMixerTest, MusicGoesOnWhenGameTimeStops) {
  AudioSource& music = NewSource("Music");
  // 0.3 s of 440 Hz is exactly 132 periods, so the loop joins without a jump in phase and a
  // correct seam leaves the measured frequency at 440.
  music.clip = Tone(440, kRate, 0.3);
  music.loop = true;
  music.Play();
  engine::Time::SetTimeScale(0);
  Run(1.0);
  engine::Time::SetTimeScale(1);
  EXPECT_GE(sink->frames(), std::size_t(kRate) - 1);
  EXPECT_NEAR(ZeroCrossingFrequency(sink->Left(0.0, 1.0), kRate), 440, 0.5) << "looping, through its end";
  EXPECT_GT(Rms(sink->Left(0.9, 1.0)), 0.3);
  EXPECT_TRUE(music.isPlaying());
}

// Frames of 17.3 ms are 830.4 samples: the fraction is carried, so 100 of them give 83,040.
TEST_F(AudioMixerTest, TheFractionOfSamplesAFrameLeavesIsCarriedToTheNext) {
  clock().SetDelta(0.0173);
  Step(100);
  // Dropping the 0.4 sample of each frame would give 83,000 frames, 40 too few and far outside the
  // tolerance of one.
  EXPECT_NEAR(double(sink->frames()), 0.0173 * 100 * kRate, 1.0);
}

TEST_F(AudioMixerTest, TheLimiterLeavesEverySampleBelowNinetyPercentUntouched) {
  std::vector<float> data(std::size_t(kRate) / 2);
  std::mt19937 random(3);
  // Values stay under the limiter's threshold of 0.9 for one voice, while two equal voices reach
  // up to 1.78 and cross it. The fixed seed gives the same noise on every run.
  std::uniform_real_distribution<float> level(-0.89f, 0.89f);
  for (float& s : data) s = level(random);
  const auto clip = std::make_shared<AudioClip>("Noise.wav", 1, kRate, data);
  AudioSource& source = NewSource();
  source.PlayOneShot(clip, 1.0f);
  Run(0.5);
  ASSERT_GE(sink->frames(), data.size());
  // Index 2 * i is the left sample of stereo frame i. Exact equality is possible because the clip
  // has the output's rate and plays at full scale.
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(sink->samples[2 * i], data[i]) << "sample " << i;

  sink->samples.clear();
  source.PlayOneShot(clip, 1.0f);
  source.PlayOneShot(clip, 1.0f);  // twice as loud: up to 1.78
  Run(0.5);
  int bent = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const float sum = 2 * data[i], out = sink->samples[2 * i];
    ASSERT_LT(std::fabs(out), 1.0f);
    // Both one-shots start in the same frame, so the expected sum is exactly twice the clip's
    // sample. Up to 0.9 it passes unchanged; beyond that, a sum such as 1.78 must land between 0.9
    // and 1.
    if (std::fabs(sum) <= 0.9f) {
      ASSERT_EQ(out, sum) << "sample " << i;
    } else {
      ASSERT_GT(std::fabs(out), 0.9f);
      ++bent;
    }
  }
  // About half of the 24,000 samples exceed 0.45 and so cross the threshold when doubled. The
  // count proves that the limiting branch was really exercised.
  EXPECT_GT(bent, 1000);
}

// The samples are never cleared here, so the windows follow one timeline: playing to 0.2 s, paused
// to 0.4, disabled to 0.6, playing to 0.8, stopped to 1.0.
TEST_F(AudioMixerTest, PauseDisableAndStopDoWhatTheySay) {
  AudioSource& source = NewSource();
  source.clip = Tone(440, kRate, 2.0);
  source.Play();
  Run(0.2);
  source.Pause();
  const float at = source.time();
  Run(0.2);
  EXPECT_FLOAT_EQ(source.time(), at);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_LT(Rms(sink->Left(0.21, 0.4)), 1e-6);
  source.UnPause();
  source.SetEnabled(false);  // held: silent, not advancing
  Run(0.2);
  EXPECT_FLOAT_EQ(source.time(), at);
  EXPECT_LT(Rms(sink->Left(0.41, 0.6)), 1e-6);
  source.SetEnabled(true);
  Run(0.2);
  // Only the last 0.2 s may have advanced the clip; time spent paused or disabled must not be
  // caught up.
  EXPECT_NEAR(source.time(), at + 0.2f, 1e-3f);
  EXPECT_GT(Rms(sink->Left(0.61, 0.8)), 0.3);

  // No frame runs between the one-shot and Stop, so the voice has to be removed even though it has
  // not been heard yet.
  source.PlayOneShot(Tone(660, kRate, 2.0), 1.0f);
  source.Stop();  // the clip and its one-shots
  Run(0.2);
  EXPECT_EQ(AudioOutput::mixer().SoundingVoices(), 0);
  EXPECT_LT(Rms(sink->Left(0.81, 1.0)), 1e-6);
}

TEST_F(AudioMixerTest, PlayOnADisabledSourceIsHeardOnceItIsEnabled) {
  AudioSource& music = NewSource("Music");
  music.SetEnabled(false);
  music.clip = Tone(440, kRate, 2.0);
  music.loop = true;
  // Play is remembered while the source is disabled, and no second call follows once it is
  // enabled.
  music.Play();
  Run(0.3);
  EXPECT_LT(Rms(sink->Left(0.0, 0.3)), 1e-6);
  music.SetEnabled(true);
  Run(0.3);
  EXPECT_GT(Rms(sink->Left(0.35, 0.6)), 0.3);
}

TEST_F(AudioMixerTest, TheListenerScalesAndPausesTheWholeMix) {
  AudioSource& source = NewSource();
  source.clip = Tone(440, kRate, 3.0);
  source.Play();
  Run(0.2);
  AudioListener::SetVolume(0.25f);
  Run(0.2);
  AudioListener::SetPause(true);
  const float at = source.time();
  Run(0.2);
  EXPECT_FLOAT_EQ(source.time(), at);
  AudioListener::SetPause(false);
  // The ratio compares 0.25-0.4 s at volume 0.25 with 0.05-0.2 s at full volume, both taken from
  // before the pause.
  EXPECT_NEAR(Rms(sink->Left(0.25, 0.4)) / Rms(sink->Left(0.05, 0.2)), 0.25, 1e-3);
  EXPECT_LT(Rms(sink->Left(0.41, 0.6)), 1e-6);
}

TEST_F(AudioMixerTest, BadRequestsSayWhatIsWrongAndStopNothingElse) {
  AudioSource& music = NewSource("Music");
  music.clip = Tone(440, kRate, 2.0);
  music.Play();
  AudioSource& effects = NewSource("Effects");
  effects.PlayOneShot(nullptr, 1.0f);
  effects.PlayOneShot(std::make_shared<AudioClip>("Empty.wav", 1, kRate, std::vector<float>{}), 1.0f);
  effects.Play();
  // The music already holds one voice, so the last of these kMaxVoices one-shots finds no room. It
  // must be refused with a message rather than take the music's voice.
  for (int i = 0; i < AudioMixer::kMaxVoices; ++i) effects.PlayOneShot(Tone(220, kRate, 1.0), 0.01f);
  Run(0.2);
  EXPECT_TRUE(log.Contains("AudioSource on \"Effects\": PlayOneShot was given no clip"));
  EXPECT_TRUE(log.Contains("AudioSource on \"Effects\": the clip \"Empty\" holds no samples"));
  EXPECT_TRUE(log.Contains("AudioSource on \"Effects\": Play without a clip"));
  EXPECT_TRUE(log.Contains("voices are sounding; \"Tone\" is not played"));
  EXPECT_TRUE(music.isPlaying());
}

// The same plays on the same clock write the same bytes, and the file reads back whole.
TEST_F(AudioMixerTest, TwoRunsWriteIdenticalWavFiles) {
  TempDir dir("skiff-audio-wav");
  // Plays a fixed sequence into a new file and returns its bytes. A rate conversion, a pitch
  // change in mid-clip and an overlapping one-shot are included, so that a difference in any of
  // them shows up in the comparison.
  auto runOnce = [&](const std::string& path) {
    AudioOutput::SetSink(std::make_unique<engine::WavFileSink>(path, kRate, 2));
    AudioSource& source = NewSource();
    source.clip = Tone(440, 22050, 0.5, 2);
    source.Play();
    Step(7);
    source.pitch = 1.37f;
    source.PlayOneShot(Tone(523, 44100, 0.3), 0.7f);
    Step(30);
    EXPECT_FALSE(std::filesystem::exists(path)) << "only the .part file while it is written";
    // Finishing the sink is what puts the file under its final name, so it must come before the
    // file is read.
    AudioOutput::FinishSink();
    engine::DestroyImmediate(&source.sceneObject());
    return ReadFile(path);
  };
  const std::string first = runOnce(dir / "a.wav");
  const std::string second = runOnce(dir / "b.wav");
  EXPECT_EQ(first, second);
  const auto decoded = engine::audio::DecodeWav(std::vector<std::uint8_t>(first.begin(), first.end()));
  EXPECT_EQ(decoded.channels, 2);
  EXPECT_EQ(decoded.frequency, kRate);
  // 7 + 30 frames of 0.02 s are 0.74 s, or 35,520 sample frames.
  EXPECT_EQ(decoded.frames(), std::size_t(37 * 0.02 * kRate));
  EXPECT_GT(Rms(decoded.samples), 0.1);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.wav.part"));
}

TEST_F(AudioMixerTest, AWavFileThatCannotBeWrittenIsNamed) {
  try {
    // The constructor itself has to throw, and its message names the .part file because that is
    // the one opened first.
    engine::WavFileSink("/nonexistent-folder/out.wav", kRate, 2);
    ADD_FAILURE() << "opened";
  } catch (const engine::AudioSinkError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/out.wav.part"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace skiff::test
