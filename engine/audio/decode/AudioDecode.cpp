// WAV reading and the format sniffing; the Vorbis and MP3 decoders have a file each.
#include "engine/audio/decode/AudioDecode.h"

#include <cstring>
#include <string>

namespace skiff::engine::audio {
namespace {

// Does no bounds check: the caller makes sure that at + width lies within `bytes` and that width
// is at most 4. The bytes 80 BB 00 00 give 0xBB80, or 48000.
std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t(bytes[at + i]) << (8 * i);
  return value;
}

// One sample of `bits` (8 unsigned, 16/24/32 signed, or 32-bit float) at `at`, as -1..1.
float WavSample(std::span<const std::uint8_t> data, std::size_t at, int bits, bool isFloat) {
  if (isFloat) {
    std::uint32_t raw = Le(data, at, 4);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    if (!(value == value)) return 0.0f;  // NaN would poison the whole mix
    // Infinities end up at the limits as well.
    return value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
  }
  switch (bits) {
    case 8:
      // Unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
      return (float(data[at]) - 128.0f) / 128.0f;
    case 16:
      return float(std::int16_t(Le(data, at, 2))) / 32768.0f;
    case 24: {
      // Moving the 24 bits to the top puts their sign in bit 31, and the shift back spreads it: FF
      // FF FF becomes -1, not 16777215.
      std::int32_t v = std::int32_t(Le(data, at, 3) << 8) >> 8;
      return float(v) / 8388608.0f;
    }
    default:
      // Divided as a double, since a float cannot hold every 32-bit integer; rounding happens
      // once, at the end.
      return float(double(std::int32_t(Le(data, at, 4))) / 2147483648.0);
  }
}

}  // namespace

void detail::CheckFormat(int channels, int frequency, std::string_view format) {
  if (channels < 1 || channels > 16 || frequency < 1000 || frequency > 384000)
    throw AudioDecodeError(std::string(format) + " stream of implausible format (" + std::to_string(channels) +
                           " channels, " + std::to_string(frequency) + " Hz)");
}

void detail::CheckDecoded(const DecodedAudio& audio, std::string_view format) {
  // Comes first because frames() is 0 for a channel count below 1, which would otherwise be
  // reported as a stream without sound.
  CheckFormat(audio.channels, audio.frequency, format);
  if (audio.frames() == 0) throw AudioDecodeError(std::string(format) + " stream holds no sound (zero samples)");
}

AudioFormat SniffAudioFormat(std::span<const std::uint8_t> bytes) {
  // Each length test precedes the bytes it guards, so short or empty input falls through to
  // Unknown.
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
    return AudioFormat::Wav;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return AudioFormat::OggVorbis;
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0) return AudioFormat::Mp3;
  // A frame sync is eleven set bits: FF FB passes, as FB & E0 is E0.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) return AudioFormat::Mp3;
  return AudioFormat::Unknown;
}

std::string_view AudioFormatName(AudioFormat format) {
  switch (format) {
    case AudioFormat::Wav:
      return "WAV";
    case AudioFormat::OggVorbis:
      return "Ogg Vorbis";
    case AudioFormat::Mp3:
      return "MP3";
    default:
      return "unknown";
  }
}

// Walks the chunks first, noting the format and a view of the samples, and converts only
// afterwards, so the two chunks may come in either order and others are skipped. If one is
// repeated, the last counts.
DecodedAudio DecodeWav(std::span<const std::uint8_t> wav) {
  if (SniffAudioFormat(wav) != AudioFormat::Wav) throw AudioDecodeError("not a RIFF/WAVE file");
  int channels = 0, frequency = 0, bits = 0;
  bool isFloat = false, haveFormat = false, haveData = false;
  std::span<const std::uint8_t> data;
  std::size_t at = 12;
  // The subtraction is unsigned and needs at <= wav.size(). The sniff guarantees that for the
  // first 12 bytes, and the break at the end of the loop keeps it so.
  while (wav.size() - at >= 8) {
    const std::uint32_t chunkSize = Le(wav, at + 4, 4);
    const std::size_t body = at + 8;
    // Compared with the bytes left rather than by adding to `body`, a sum that could wrap where
    // size_t is 32 bits.
    if (chunkSize > wav.size() - body) throw AudioDecodeError("WAV chunk runs past the end of the file (truncated?)");
    if (std::memcmp(wav.data() + at, "fmt ", 4) == 0) {
      if (chunkSize < 16) throw AudioDecodeError("WAV format chunk too short");
      std::uint32_t format = Le(wav, body, 2);
      channels = static_cast<int>(Le(wav, body + 2, 2));
      frequency = static_cast<int>(Le(wav, body + 4, 4));
      bits = static_cast<int>(Le(wav, body + 14, 2));
      // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format's first two bytes.
      if (format == 0xFFFE && chunkSize >= 40) format = Le(wav, body + 24, 2);
      if (format != 1 && format != 3 && format != 0xFFFE)
        throw AudioDecodeError("unsupported WAV sample format " + std::to_string(format));
      isFloat = format == 3;
      haveFormat = true;
    } else if (std::memcmp(wav.data() + at, "data", 4) == 0) {
      data = wav.subspan(body, chunkSize);
      haveData = true;
    }
    // Chunks start at even offsets, so a 5-byte body is followed by one padding byte. If the file
    // ends without that byte, `at` lands one past the end and the loop must stop.
    at = body + chunkSize + (chunkSize & 1u);
    if (at > wav.size()) break;
  }
  if (!haveFormat || !haveData) throw AudioDecodeError("WAV file misses its format or data chunk");
  const bool bitsOk = isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  // Also protects the arithmetic below: at least one channel of at least 8 bits keeps frameBytes
  // from being zero. A rate too large for int arrives negative and is refused here.
  if (channels < 1 || channels > 16 || frequency < 1 || frequency > 768000 || !bitsOk)
    throw AudioDecodeError("implausible WAV format (" + std::to_string(channels) + " channels, " +
                           std::to_string(frequency) + " Hz, " + std::to_string(bits) + " bits)");
  const std::size_t width = std::size_t(bits / 8);
  const std::size_t frameBytes = width * std::size_t(channels);
  // Rounds down, dropping an incomplete last frame: 1003 bytes of 16-bit stereo make 250 frames
  // and leave 3 bytes unread.
  const std::size_t frames = data.size() / frameBytes;
  // Checked before the resize, so an overlong file is refused without allocating its samples.
  if (frames * std::size_t(channels) > kMaxDecodedSamples) throw AudioDecodeError("WAV file too long to decode");
  DecodedAudio out;
  out.channels = channels;
  out.frequency = frequency;
  out.samples.resize(frames * std::size_t(channels));
  for (std::size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = WavSample(data, i * width, bits, isFloat);
  detail::CheckDecoded(out, "WAV");
  return out;
}

DecodedAudio DecodeAudio(std::span<const std::uint8_t> bytes) {
  switch (SniffAudioFormat(bytes)) {
    case AudioFormat::Wav:
      return DecodeWav(bytes);
    case AudioFormat::OggVorbis:
      return DecodeOggVorbis(bytes);
    case AudioFormat::Mp3:
      return DecodeMp3(bytes);
    default:
      throw AudioDecodeError("neither a WAV, an Ogg Vorbis nor an MP3 file");
  }
}

}  // namespace skiff::engine::audio
