/*
 * Plays the mixer's float blocks through an SDL audio queue and chooses the output for a run.
 * OpenAudioOutput tries the WAV file first, then the device; a device that cannot open is logged
 * and yields nullptr. Open returns a sink that is already playing, Write feeds it, and Finish
 * closes it, after which Write does nothing.
 */
#include "apps/client/DeviceAudioSink.h"

#include <SDL.h>

#include "engine/Log.h"

namespace skiff::client {

std::unique_ptr<DeviceAudioSink> DeviceAudioSink::Open(int sampleRate, int channels, std::string& why) {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = sampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = static_cast<Uint8>(channels);
  wanted.samples = 1024;
  wanted.callback = nullptr;  // queued from the main thread
  SDL_AudioSpec got{};
  // The zero for allowed changes makes SDL convert to the hardware's format itself, so the queue
  // takes exactly the wanted format and got needs no check.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device == 0) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  std::unique_ptr<DeviceAudioSink> sink(new DeviceAudioSink(device, driver ? driver : "default", sampleRate, channels));
  // SDL opens devices paused; nothing would be heard without this.
  SDL_PauseAudioDevice(device, 0);
  return sink;
}

// The limit in bytes: at 48000 Hz and 2 channels, 0.25 * 48000 * 2 * 4 = 96000.
DeviceAudioSink::DeviceAudioSink(unsigned device, std::string name, int sampleRate, int channels)
    : device_(device),
      name_(std::move(name)),
      maxQueuedBytes_(static_cast<std::uint32_t>(kMaxQueuedSeconds * sampleRate * channels * sizeof(float))) {}

DeviceAudioSink::~DeviceAudioSink() { Finish(); }

void DeviceAudioSink::Write(std::span<const float> interleaved) {
  // The limit is tested before queuing, so the queue can exceed it by up to one block.
  if (device_ == 0 || SDL_GetQueuedAudioSize(device_) > maxQueuedBytes_) return;
  SDL_QueueAudio(device_, interleaved.data(), static_cast<Uint32>(interleaved.size_bytes()));
}

void DeviceAudioSink::Finish() {
  // Makes a second call harmless, as when the destructor runs after an explicit Finish.
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<engine::AudioSink> OpenAudioOutput(const std::optional<std::string>& wavFile, bool device,
                                                   int sampleRate) {
  if (wavFile) return std::make_unique<engine::WavFileSink>(*wavFile, sampleRate, 2);
  if (!device) return nullptr;
  std::string why;
  if (auto sink = DeviceAudioSink::Open(sampleRate, 2, why)) {
    engine::Log::Info("skiff-client: sound goes to " + sink->Describe());
    return sink;
  }
  engine::Log::Error("skiff-client: no sound device opens (" + why + "); the game runs without sound");
  return nullptr;
}

}  // namespace skiff::client
