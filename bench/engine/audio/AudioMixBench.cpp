// 32 looping voices (16 mono, 16 stereo, 44.1 kHz clips at pitches around 1) mixed to 48 kHz
// stereo by the mixer, beside a plain loop doing the same interpolation and multiply-adds over
// the same clips without voices, channels, gain ramps or the limiter. Both report the real-time
// factor: seconds of sound made per second of one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/bundle/Assets.h"

using namespace skiff::engine;

namespace {

// The mixer and a hand-written loop each render the same 32 looping sine clips, one block per
// iteration, and Report() turns the iteration count into a real-time factor. Both take clips from
// MakeClip() and speeds from PitchOf(), so they differ only in the machinery around the
// interpolation.
constexpr int kVoices = 32;
constexpr int kRate = 48000;
constexpr int kClipRate = 44100;
constexpr int kBlock = AudioMixer::kBlockFrames;

std::shared_ptr<AudioClip> MakeClip(int channels, double hz) {
  const int frames = kClipRate;  // one second
  std::vector<float> data(std::size_t(frames) * std::size_t(channels));
  // Samples are interleaved by channel. Callers pass whole hertz, so one second holds whole cycles
  // and the end meets the start smoothly. At 0.02 each, 32 voices sum to about 0.64 at most.
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      data[std::size_t(f * channels + c)] = 0.02f * float(std::sin(2 * std::numbers::pi * hz * f / kClipRate));
  return std::make_shared<AudioClip>("Bench.wav", channels, kClipRate, std::move(data));
}

// Runs from 0.9 for voice 0 through 1.0 for voice 16 to about 1.094 for voice 31.
float PitchOf(int voice) { return 0.9f + 0.2f * float(voice) / kVoices; }

void Report(benchmark::State& state) {
  const double seconds = double(state.iterations()) * kBlock / kRate;
  state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void Mixer32Voices(benchmark::State& state) {
  AudioMixer mixer(kRate);
  std::vector<std::shared_ptr<AudioClip>> clips;
  for (int v = 0; v < kVoices; ++v) {
    clips.push_back(MakeClip(v % 2 == 0 ? 1 : 2, 220.0 + 10 * v));
    const int channel = mixer.OpenChannel();
    mixer.channel(channel).pitch = PitchOf(v);
    mixer.Start(channel, clips.back(), 1.0f, true);
  }
  std::vector<float> out(std::size_t(kBlock) * 2);
  for (auto _ : state) {
    mixer.Render(out);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state);
}

// Cubic through four neighbouring samples, giving y1 at t = 0 and y2 at t = 1; y0 and y3 only
// shape the slopes. For 0, 1, 2, 3 at t = 0.5 it gives 1.5.
inline float Hermite(float y0, float y1, float y2, float y3, float t) {
  const float c1 = 0.5f * (y2 - y0);
  const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
  const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
  return ((c3 * t + c2) * t + c1) * t + y1;
}

void PlainLoop32Voices(benchmark::State& state) {
  struct Plain {
    std::shared_ptr<AudioClip> clip;
    std::uint64_t position = 0, step = 0;  // 32.32 fixed point, as the mixer's
  };
  std::vector<Plain> voices;
  for (int v = 0; v < kVoices; ++v)
    voices.push_back({MakeClip(v % 2 == 0 ? 1 : 2, 220.0 + 10 * v), std::uint64_t(1) << 32,
                      std::uint64_t(double(PitchOf(v)) * kClipRate / kRate * 4294967296.0)});
  std::vector<float> out(std::size_t(kBlock) * 2);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (Plain& v : voices) {
      const float* data = v.clip->data().data();
      const std::size_t stride = std::size_t(v.clip->channels());
      // Hermite needs one frame before the position and two after, so positions stay from frame 1
      // up to samples() - 3. For 44,100 frames that limit is 44,097.
      const std::uint64_t wrap = std::uint64_t(v.clip->samples() - 3) << 32;
      for (int i = 0; i < kBlock; ++i) {
        // p points one frame before the position, which makes p[stride] the y1 sample.
        const float* p = data + ((v.position >> 32) - 1) * stride;
        // The low 32 bits are the fraction: 0x80000000 becomes 0.5.
        const float t = float(std::uint32_t(v.position)) * (1.0f / 4294967296.0f);
        const float left = Hermite(p[0], p[stride], p[2 * stride], p[3 * stride], t);
        const float right = stride == 1 ? left : Hermite(p[1], p[stride + 1], p[2 * stride + 1], p[3 * stride + 1], t);
        out[std::size_t(2 * i)] += left;
        out[std::size_t(2 * i + 1)] += right;
        v.position += v.step;
        // Wrapping keeps the fraction: 44,097.25 goes back to 1.25.
        if (v.position >= wrap) v.position -= wrap - (std::uint64_t(1) << 32);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state);
}

}  // namespace

BENCHMARK(Mixer32Voices);
BENCHMARK(PlainLoop32Voices);
BENCHMARK_MAIN();
