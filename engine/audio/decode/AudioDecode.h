// Audio decoders: the bytes of a WAV, Ogg Vorbis or MP3 file to interleaved float PCM in -1..1.
//
// The format is told by the bytes, not by a file name: "RIFF....WAVE" is WAV (PCM 8/16/24/32-bit
// or 32-bit float, read with bounds checks on every chunk), "OggS" an Ogg Vorbis stream (decoded
// by libvorbisfile from memory), an ID3 tag or an MPEG audio frame sync an MP3 stream (libmpg123,
// fed from memory). Every decoder refuses what it cannot read whole: a truncated file, a
// stream that changes its format midway, a clip without a single sample, or one longer than
// kMaxDecodedSamples. Nothing here knows bundles or the mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace skiff::engine::audio {

struct AudioDecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DecodedAudio {
  int channels = 0;
  int frequency = 0;
  std::vector<float> samples;  // interleaved, channels per frame
  std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

enum class AudioFormat { Unknown, Wav, OggVorbis, Mp3 };

// Interleaved samples a decoder keeps at most (30 minutes of 48 kHz stereo).
inline constexpr std::size_t kMaxDecodedSamples = std::size_t(30) * 60 * 48000 * 2;

AudioFormat SniffAudioFormat(std::span<const std::uint8_t> bytes);
std::string_view AudioFormatName(AudioFormat format);

// Each throws AudioDecodeError saying what is wrong.
DecodedAudio DecodeWav(std::span<const std::uint8_t> bytes);
DecodedAudio DecodeOggVorbis(std::span<const std::uint8_t> bytes);
DecodedAudio DecodeMp3(std::span<const std::uint8_t> bytes);
// By the format the bytes show.
DecodedAudio DecodeAudio(std::span<const std::uint8_t> bytes);

namespace detail {
// Plausible channels and rate.
void CheckFormat(int channels, int frequency, std::string_view format);
// The checks every decoder ends with: a plausible format and at least one sample.
void CheckDecoded(const DecodedAudio& audio, std::string_view format);
}  // namespace detail

}  // namespace skiff::engine::audio
