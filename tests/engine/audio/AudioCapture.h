// A sink that keeps everything the mixer writes, for tests that measure the mix.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "tests/support/AudioAnalysis.h"

namespace skiff::test::audio {

class CaptureSink : public engine::AudioSink {
 public:
  void Write(std::span<const float> interleaved) override {
    samples.insert(samples.end(), interleaved.begin(), interleaved.end());
  }
  std::string Describe() const override { return "the test's capture"; }
  std::size_t frames() const { return samples.size() / 2; }
  // Left channel of frames [from, to) seconds.
  std::vector<float> Left(double from, double to) const {
    const auto all = Channel(samples, 0);
    const auto a = std::min(all.size(), std::size_t(from * engine::AudioOutput::kSampleRate));
    const auto b = std::min(all.size(), std::size_t(to * engine::AudioOutput::kSampleRate));
    return std::vector<float>(all.begin() + long(a), all.begin() + long(b));
  }
  std::vector<float> samples;
};

}  // namespace skiff::test::audio
