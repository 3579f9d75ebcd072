// The sound device as a sink of the mixer, on SDL2's queue: each block the frame mixes is queued
// with SDL_QueueAudio from the main thread, so no callback thread touches the mix. When more
// than kMaxQueuedSeconds wait in the queue (the frame loop ran ahead of the device), the block is
// dropped rather than letting the delay grow.
//
// OpenAudioOutput picks the sink for the command line: --audio-out FILE.wav a WAV file, --audio
// the device (falling back to the null sink, with one log line saying why, when no device opens),
// neither the null sink.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioSink.h"

namespace skiff::client {

class DeviceAudioSink final : public engine::AudioSink {
 public:
  static constexpr double kMaxQueuedSeconds = 0.25;
  // nullptr, with `why` filled, when no device opens.
  static std::unique_ptr<DeviceAudioSink> Open(int sampleRate, int channels, std::string& why);
  ~DeviceAudioSink() override;
  void Write(std::span<const float> interleaved) override;
  void Finish() override;
  std::string Describe() const override { return "the sound device \"" + name_ + "\""; }

 private:
  DeviceAudioSink(unsigned device, std::string name, int sampleRate, int channels);
  unsigned device_;
  std::string name_;
  std::uint32_t maxQueuedBytes_;
};

// Throws engine::AudioSinkError when the WAV file cannot be written.
std::unique_ptr<engine::AudioSink> OpenAudioOutput(const std::optional<std::string>& wavFile, bool device,
                                                   int sampleRate);

}  // namespace skiff::client
