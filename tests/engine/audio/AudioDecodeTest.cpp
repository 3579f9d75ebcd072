// The decoders against files sox makes: each decodes to the length `sox --i -s` reports for the
// same file; damaged, truncated, random and empty input is refused with a clear error.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/audio/decode/AudioDecode.h"
#include "engine/bundle/Assets.h"
#include "engine/bundle/BundleFormat.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

using engine::audio::AudioDecodeError;
using engine::audio::DecodeAudio;
using Bytes = std::vector<std::uint8_t>;

// Copies by the string's length, so zero bytes inside the file are kept.
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// All cases share one temporary folder, so each file name must be used for one sound only; a
// repeated name would write over the earlier file.
class AudioFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new TempDir("skiff-audio-decode"); }
  static void TearDownTestSuite() {
    delete dir_;
    // Cleared so that the pointer does not dangle once the folder object is gone.
    dir_ = nullptr;
  }
  // A 0.75 s tone of 440 Hz made by sox.
  static std::string Make(const std::string& name, int rate, int channels) {
    // sox picks the output format from the extension of this path.
    const std::string path = *dir_ / name;
    const auto made = RunProcess("sox", {"-n", "-r", std::to_string(rate), "-c", std::to_string(channels), path,
                                         "synth", "0.75", "sine", "440", "vol", "0.5"});
    // EXPECT and not ASSERT, because a fatal check returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return path;
  }
  // sox prints the samples of one channel, so a stereo file compares directly with a count of
  // frames.
  static long SoxSamples(const std::string& path) {
    const auto info = RunProcess("sox", {"--i", "-s", path});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // The number is followed by a line break, which stol ignores; output with no number at the
    // front makes it throw.
    return std::stol(info.output);
  }
  static inline TempDir* dir_ = nullptr;
};

struct FixtureCase {
  const char* extension;
  int rate;
  int channels;
};

// The expected length is asked of sox because it does not always come out whole: 0.75 s at 22050
// Hz is 16537.5 samples, while at 48000 Hz it is 36000.
TEST_F(AudioFiles, WavAndOggDecodeToTheLengthSoxReports) {
  const std::vector<FixtureCase> cases{{"wav", 22050, 1}, {"wav", 22050, 2}, {"wav", 48000, 1}, {"wav", 48000, 2},
                                       {"ogg", 22050, 1}, {"ogg", 22050, 2}, {"ogg", 48000, 1}, {"ogg", 48000, 2}};
  for (const auto& c : cases) {
    const std::string name =
        "tone_" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + "." + std::string(c.extension);
    SCOPED_TRACE(name);
    const std::string path = Make(name, c.rate, c.channels);
    const auto decoded = DecodeAudio(AsBytes(ReadFile(path)));
    EXPECT_EQ(decoded.channels, c.channels);
    EXPECT_EQ(decoded.frequency, c.rate);
    EXPECT_EQ(long(decoded.frames()), SoxSamples(path));
    // The largest absolute sample. The tone was made at volume 0.5, and the 0.05 of tolerance
    // leaves room for Ogg, which does not keep samples exactly.
    float peak = 0;
    for (float s : decoded.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.5f, 0.05f) << "the tone's level survives decoding";
  }
}

// MP3 frames carry encoder delay and padding, and sox only estimates an MP3's length: the
// decoded length is the tone's within two frames of 1152 samples.
TEST_F(AudioFiles, Mp3DecodesToTheToneWithinTwoFrames) {
  for (const auto& c : std::vector<FixtureCase>{{"mp3", 22050, 1}, {"mp3", 44100, 2}}) {
    const std::string name = "tone_" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + ".mp3";
    SCOPED_TRACE(name);
    const auto decoded = DecodeAudio(AsBytes(ReadFile(Make(name, c.rate, c.channels))));
    EXPECT_EQ(decoded.channels, c.channels);
    EXPECT_EQ(decoded.frequency, c.rate);
    // At 22050 Hz this allows 16537.5 give or take 2304 frames, at 44100 Hz 33075 give or take the
    // same.
    EXPECT_NEAR(double(decoded.frames()), 0.75 * c.rate, 2 * 1152.0);
  }
}

// Every input must end in an AudioDecodeError whose text says what is wrong, including files whose
// first bytes look right.
TEST_F(AudioFiles, DamagedInputIsRefusedWithWhatIsWrong) {
  const Bytes wav = AsBytes(ReadFile(Make("cut.wav", 22050, 1)));
  const Bytes ogg = AsBytes(ReadFile(Make("cut.ogg", 22050, 2)));
  // A WAV whose data chunk is empty: a clip of zero samples.
  const Bytes empty = AsBytes(
      std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0data\0\0\0\0", 44));
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  // The format's own marker over noise gets the bytes past the choice of decoder, so the Ogg
  // reader itself has to refuse them.
  Bytes oggNoise = noise;
  std::copy_n("OggS", 4, oggNoise.begin());
  Bytes wavNoise = noise;
  // The count of 12 is needed because the literal has zero bytes in it and would otherwise seem to
  // end after "RIFF".
  std::copy_n("RIFF\0\0\0\0WAVE", 12, wavNoise.begin());

  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  // Twenty bytes of WAV stop right after the format chunk's own header, before its content. Taking
  // a single byte off the Ogg file already leaves its last page incomplete.
  const std::vector<Case> cases{
      {"WAV cut in its data", Bytes(wav.begin(), wav.begin() + long(wav.size() / 2)), "truncated"},
      {"WAV cut in its header", Bytes(wav.begin(), wav.begin() + 20), "truncated"},
      {"WAV of zero samples", empty, "no sound"},
      {"RIFF header over random bytes", wavNoise, "WAV"},
      {"Ogg cut in half", Bytes(ogg.begin(), ogg.begin() + long(ogg.size() / 2)), "truncated Ogg"},
      {"Ogg without its last page", Bytes(ogg.begin(), ogg.begin() + long(ogg.size() - 1)), "truncated Ogg"},
      {"OggS over random bytes", oggNoise, "Ogg"},
      {"random bytes", noise, "neither a WAV, an Ogg Vorbis nor an MP3 file"},
      {"nothing", Bytes{}, "neither a WAV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DecodeAudio(c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const AudioDecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST_F(AudioFiles, AClipThatDoesNotDecodeNamesItsEntry) {
  const Bytes ogg = AsBytes(ReadFile(Make("Theme.ogg", 48000, 2)));
  const auto clip = engine::AudioClip::Decode("Theme.ogg", ogg);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 48000);
  EXPECT_NEAR(clip->length(), 0.75f, 1e-3f);
  // The samples of both channels are interleaved in one array, so it holds two values for each of
  // the clip's samples.
  EXPECT_EQ(clip->data().size(), clip->samples() * 2);
  try {
    // Loading through a clip turns the decoder's error into a BundleError that puts the entry's
    // name in front of the same reason.
    engine::AudioClip::Decode("Broken.ogg", Bytes(ogg.begin(), ogg.begin() + 200));
    ADD_FAILURE() << "decoded";
  } catch (const engine::BundleError& e) {
    EXPECT_NE(std::string(e.what()).find("audio clip \"Broken.ogg\": truncated Ogg"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace skiff::test
