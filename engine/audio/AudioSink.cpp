/*
 * Turns float blocks into a 16-bit PCM WAV file that gets its final name only once it is whole.
 * The constructor opens the part file and writes a header with a data size of zero, Write
 * converts, appends and counts samples, and Finish goes back to put the real sizes in the header,
 * closes the file and renames it. A null file_ marks a finished sink; a failed write sets failed_,
 * which makes Finish delete the part file.
 */
#include "engine/audio/AudioSink.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/Log.h"

namespace skiff::engine {
namespace {

// Lowest byte first, whatever the host's byte order: 48000 (0xBB80) at width 4 becomes 80 BB 00
// 00. Width must not exceed 4, the size of `value`.
void PutLe(std::uint8_t* at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 44-byte header of a 16-bit PCM file of `dataBytes` bytes of samples.
std::array<std::uint8_t, 44> WavHeader(int sampleRate, int channels, std::uint32_t dataBytes) {
  std::array<std::uint8_t, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // The RIFF size leaves out its own tag and size field, so it is 44 - 8 = 36 plus the samples.
  // kMaxDataBytes keeps the sum within 32 bits.
  PutLe(h.data() + 4, 36 + dataBytes, 4);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  PutLe(h.data() + 16, 16, 4);
  PutLe(h.data() + 20, 1, 2);
  PutLe(h.data() + 22, std::uint32_t(channels), 2);
  PutLe(h.data() + 24, std::uint32_t(sampleRate), 4);
  PutLe(h.data() + 28, std::uint32_t(sampleRate * channels * 2), 4);
  PutLe(h.data() + 32, std::uint32_t(channels * 2), 2);
  PutLe(h.data() + 34, 16, 2);
  std::memcpy(h.data() + 36, "data", 4);
  PutLe(h.data() + 40, dataBytes, 4);
  return h;
}

// RIFF sizes are 32-bit: stop short of the limit rather than write a header that lies.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 64;

}  // namespace

WavFileSink::WavFileSink(std::string path, int sampleRate, int channels)
    : path_(std::move(path)), partPath_(path_ + ".part"), sampleRate_(sampleRate), channels_(channels) {
  file_ = std::fopen(partPath_.c_str(), "wb");
  if (file_ == nullptr) throw AudioSinkError("cannot write the audio file " + partPath_ + ": " + std::strerror(errno));
  const auto header = WavHeader(sampleRate_, channels_, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    // The destructor does not run for an object whose constructor throws, so the file has to be
    // closed here.
    Close();
    throw AudioSinkError("cannot write the audio file " + partPath_ + ": " + std::strerror(errno));
  }
  buffer_.reserve(4096);
}

WavFileSink::~WavFileSink() {
  if (file_ == nullptr) return;
  try {
    Finish();
  } catch (const AudioSinkError& e) {
    Log::Error(e.what());
  }
}

void WavFileSink::Write(std::span<const float> interleaved) {
  if (file_ == nullptr || failed_) return;
  if ((samplesWritten_ + interleaved.size()) * 2 > kMaxDataBytes) {
    failed_ = true;
    Log::Error("the audio file " + path_ + " reached the size a WAV file can hold; the rest is not written");
    return;
  }
  buffer_.resize(interleaved.size());
  for (std::size_t i = 0; i < interleaved.size(); ++i) {
    const float scaled = std::nearbyint(interleaved[i] * 32767.0f);
    // Clamped before the cast, since converting a float outside the 16-bit range is undefined. 0.5
    // becomes 16383.5 and then 16384; 1.5 is held at 32767.
    buffer_[i] = static_cast<std::int16_t>(scaled > 32767.0f ? 32767.0f : (scaled < -32768.0f ? -32768.0f : scaled));
  }
  // Samples go out little-endian, as the header says; this host is.
  if (std::fwrite(buffer_.data(), sizeof(std::int16_t), buffer_.size(), file_) != buffer_.size()) {
    failed_ = true;
    Log::Error("cannot write the audio file " + partPath_ + ": " + std::strerror(errno));
    return;
  }
  samplesWritten_ += interleaved.size();
}

void WavFileSink::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void WavFileSink::Finish() {
  if (file_ == nullptr) return;
  const auto header = WavHeader(sampleRate_, channels_, static_cast<std::uint32_t>(samplesWritten_ * 2));
  const bool written = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
                       std::fwrite(header.data(), 1, header.size(), file_) == header.size() && std::fflush(file_) == 0;
  // Kept out of the condition above so that the file is closed even when the header failed. Its
  // result counts too, as closing can report a late write error.
  const bool closed = std::fclose(file_) == 0;
  // Cleared before anything below can throw, so the destructor does not finish the file a second
  // time.
  file_ = nullptr;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(partPath_, ec);
    throw AudioSinkError("the audio file " + path_ + " could not be completed; nothing is left of it");
  }
  std::filesystem::rename(partPath_, path_, ec);
  if (ec) throw AudioSinkError("cannot move " + partPath_ + " to " + path_ + ": " + ec.message());
}

}  // namespace skiff::engine
