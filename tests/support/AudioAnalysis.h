// Measures of rendered sound the audio tests read: frequency by zero crossings, RMS, and the
// magnitude spectrum (radix-2 FFT under a Hann window) in dB relative to its peak, and sines as clip
// data or as 16-bit WAV files. Only the standard library: the client tests read it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace skiff::test::audio {

// One channel of interleaved stereo.
inline std::vector<float> Channel(std::span<const float> interleaved, int channel) {
  std::vector<float> out;
  for (std::size_t i = std::size_t(channel); i < interleaved.size(); i += 2) out.push_back(interleaved[i]);
  return out;
}

// Frequency from the rising zero crossings, each placed between its two samples.
inline double ZeroCrossingFrequency(std::span<const float> mono, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0 && mono[i] >= 0) {
      const double at = double(i - 1) + double(-mono[i - 1]) / double(mono[i] - mono[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return double(crossings - 1) * rate / (last - first);
}

inline double Rms(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return std::sqrt(sum / double(samples.size()));
}

// dB of each bin (0 .. n/2) against the loudest; n is samples.size() rounded down to a power of 2.
inline std::vector<double> SpectrumDb(std::span<const float> samples) {
  std::size_t n = 1;
  while (n * 2 <= samples.size()) n *= 2;
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
    x[i] = double(samples[i]) * hann;
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto u = x[i + k], v = x[i + k + len / 2] * wk;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> db(n / 2 + 1);
  double peak = 1e-30;
  for (std::size_t i = 0; i < db.size(); ++i) peak = std::max(peak, std::abs(x[i]));
  for (std::size_t i = 0; i < db.size(); ++i) db[i] = 20 * std::log10(std::max(std::abs(x[i]), 1e-30) / peak);
  return db;
}

// A sine of `hz` at `amplitude`, `seconds` long, as a clip's interleaved data.
inline std::vector<float> Sine(double hz, int rate, int channels, double seconds, float amplitude = 0.5f) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> data(frames * std::size_t(channels));
  for (std::size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      data[f * std::size_t(channels) + std::size_t(c)] =
          amplitude * float(std::sin(2 * std::numbers::pi * hz * double(f) / rate));
  return data;
}

// A 16-bit PCM WAV file of interleaved samples in -1..1.
inline std::vector<std::uint8_t> WavBytes(int channels, int rate, const std::vector<float>& data) {
  std::vector<std::uint8_t> out;
  auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  auto tag = [&out](const char* four) { out.insert(out.end(), four, four + 4); };
  const auto dataSize = static_cast<std::uint32_t>(data.size() * 2);
  tag("RIFF");
  put(36 + dataSize, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(std::uint32_t(channels), 2);
  put(std::uint32_t(rate), 4);
  put(std::uint32_t(rate * channels * 2), 4);
  put(std::uint32_t(channels * 2), 2);
  put(16, 2);
  tag("data");
  put(dataSize, 4);
  for (float s : data)
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))), 2);
  return out;
}

}  // namespace skiff::test::audio
