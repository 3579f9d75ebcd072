// The sound game of tests/integration/audio/project through the real binaries: its tone (440 Hz,
// WAV, 22,050 Hz) and music (660 Hz, Ogg Vorbis, 48 kHz stereo) are made by sox here, packed by
// skiff-build content and played by skiff-client with --audio-out on a fixed step; the WAV
// file it writes is measured: the tone's frequency and length, the music's frequency and half
// volume, and the same bytes on a second run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/decode/AudioDecode.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using namespace skiff::test::audio;

// Rate the written WAV must have, and the factor that turns seconds into sample positions in the
// measurements below.
constexpr int kRate = 48000;

// SetUp builds a playable game folder once per test: it copies the project, generates both sounds,
// packs them and writes the information block. Play then starts the client on that result, as
// often as a test asks. Everything lives under `work`, so the source tree is left unchanged.
class AudioClient : public ::testing::Test {
 protected:
  // A failed ASSERT only returns from SetUp, but gtest then skips the test body, so no test plays
  // a half-built project.
  void SetUp() override {
    const char* source = std::getenv("SKIFF_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest";
    const fs::path project = work.path() / "project";
    fs::copy(fs::path(source) / "tests/integration/audio/project", project, fs::copy_options::recursive);
    const fs::path sound = project / "Assets/AssetsBundleRes/Sound";
    fs::create_directories(sound);
    for (const auto& [file, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"Tone.wav", {"-r", "22050", "-c", "1"}}, {"Music.ogg", {"-r", "48000", "-c", "2"}}}) {
      // `-n` gives sox no input file, so `synth` supplies the signal. Order matters: format
      // options precede the output file and effects follow it, as in `sox -n -r 22050 -c 1
      // Tone.wav synth 1 sine 440 vol 0.5`.
      std::vector<std::string> line{"-n"};
      line.insert(line.end(), args.begin(), args.end());
      const std::string hz = file == "Tone.wav" ? "440" : "660";
      const std::string seconds = file == "Tone.wav" ? "1" : "0.5";
      for (const std::string& a : {(sound / file).string(), std::string("synth"), seconds, std::string("sine"), hz,
                                   std::string("vol"), std::string("0.5")})
        line.push_back(a);
      const auto made = RunProcess("sox", line);
      ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    built = work.path() / "built";
    const auto content = RunProcess(SKIFF_BUILD_EXECUTABLE, {"content", project.string(), "--out", built.string()});
    ASSERT_EQ(content.exitCode, 0) << content.output;
    info = work.Write("info.json", R"([{"token": "Version", "content": "1.0.0.1"}])");
  }

  // `name` gives each run its own data folder, so a second run does not start from what the first
  // one left. The frame limit is only a backstop: 100000 frames of 0.02 s are 2000 s of game time.
  ProcessResult Play(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args{"--game",   built.string(), "--data",        work / (name + "-data"),
                                  "--info",   info,           "--fixed-delta", "0.02",
                                  "--frames", "100000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProcess(SKIFF_CLIENT_EXECUTABLE, args);
  }

  TempDir work{"skiff-audio-client"};
  fs::path built;
  std::string info;
};

// The clips load on workers, which end at frames that depend on the machine; from the tone's
// onset on, the game runs on game time alone, so from there two runs write the same samples.
TEST_F(AudioClient, WhatTheGamePlaysIsInTheWrittenFileAndTwoRunsWriteTheSameSamples) {
  std::vector<std::vector<float>> fromOnset;
  for (const std::string run : {"first", "second"}) {
    SCOPED_TRACE(run);
    const auto played = Play(run, {"--audio-out", work / (run + ".wav")});
    ASSERT_EQ(played.exitCode, 0) << played.output;
    ASSERT_NE(played.output.find("game: tone Tone 22050 Hz 1 channel(s)"), std::string::npos) << played.output;
    ASSERT_NE(played.output.find("game: music Music 48000 Hz, playing true"), std::string::npos) << played.output;
    ASSERT_NE(played.output.find("game: quitting"), std::string::npos) << played.output;
    const std::string bytes = ReadFile(work / (run + ".wav"));
    const auto written = engine::audio::DecodeWav(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_EQ(written.channels, 2);
    ASSERT_EQ(written.frequency, kRate);

    const auto left = Channel(written.samples, 0);
    // A 440 Hz sine with peak 0.5 is already near 0.029 one sample after its zero start, so the
    // 0.01 threshold finds the onset almost exactly.
    std::size_t onset = 0;
    while (onset < left.size() && std::fabs(left[onset]) < 0.01f) ++onset;
    ASSERT_LT(onset + 2 * kRate, left.size()) << "the tone and the music sound";
    // Takes seconds after the onset: (0.05, 0.95) starts 2400 samples in and covers 43200. The
    // result is a view into `left`.
    auto span = [&](double from, double to) {
      return std::span<const float>(left).subspan(onset + std::size_t(from * kRate), std::size_t((to - from) * kRate));
    };
    EXPECT_NEAR(ZeroCrossingFrequency(span(0.05, 0.95), kRate), 440, 0.5);
    // A sine's RMS is its peak over the square root of 2: about 0.354 for the tone, and 0.177 for
    // the music at half volume.
    EXPECT_NEAR(Rms(span(0.1, 0.9)), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(Rms(span(1.01, 1.2)), 1e-4) << "silent between the tone and the music";
    // These 0.85 s are longer than the 0.5 s clip, so they must cross a loop seam; a gap or jump
    // there would shift the measured frequency.
    EXPECT_NEAR(ZeroCrossingFrequency(span(1.35, 2.2), kRate), 660, 0.5) << "the music loops through its end";
    EXPECT_NEAR(Rms(span(1.35, 2.2)), 0.25 / std::sqrt(2.0), 0.01) << "half the volume";
    const auto tail = span(0, 2.2);
    // Copied because `left` ends with this pass of the loop.
    fromOnset.emplace_back(tail.begin(), tail.end());
  }
  EXPECT_TRUE(fromOnset[0] == fromOnset[1]) << "the same samples from the first sound on";
}

TEST_F(AudioClient, TheDeviceIsUsedWhenItOpensAndMissedWithOneLineWhenItDoesNot) {
  // The client inherits this process's environment, which is how the driver choice reaches it.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto device = Play("device", {"--audio"});
  EXPECT_EQ(device.exitCode, 0) << device.output;
  EXPECT_NE(device.output.find("skiff-client: sound goes to the sound device \"dummy\""), std::string::npos)
      << device.output;
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const auto none = Play("none", {"--audio"});
  // Removed before the checks so that later tests in this process do not inherit the bad driver.
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(none.exitCode, 0) << none.output;
  EXPECT_NE(none.output.find("skiff-client: no sound device opens ("), std::string::npos) << none.output;
  EXPECT_NE(none.output.find("game: music Music"), std::string::npos) << "the game goes on";
}

TEST_F(AudioClient, AnAudioFileThatCannotBeWrittenEndsTheRunNamingIt) {
  const auto run = Play("bad", {"--audio-out", "/nonexistent-folder/out.wav"});
  // Unlike a missing sound device, which still exits with 0, an unwritable file fails the run.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("cannot write the audio file /nonexistent-folder/out.wav.part"), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace skiff::test
