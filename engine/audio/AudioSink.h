// Where the mix goes. The mixer hands every block it renders to one sink, as interleaved stereo
// float at the mixer's rate. A sink may copy or convert the block (the device queue and the WAV
// file do) but must not keep the span.
//
// Two sinks live here: the null sink (the default, in tests and headless runs) and the WAV file
// sink, which writes 16-bit PCM to FILE.part and renames it to FILE when finished, so a run that
// dies never leaves a file that looks whole. The device sink is the client's (it needs SDL).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace skiff::engine {

struct AudioSinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(std::span<const float> interleaved) = 0;
  // Ends the output (a file is complete after it). Throws AudioSinkError. Called at most once.
  virtual void Finish() {}
  virtual std::string Describe() const = 0;
};

class NullAudioSink final : public AudioSink {
 public:
  void Write(std::span<const float>) override {}
  std::string Describe() const override { return "no audio output"; }
};

class WavFileSink final : public AudioSink {
 public:
  // Opens FILE.part; throws AudioSinkError naming the file when it cannot.
  WavFileSink(std::string path, int sampleRate, int channels);
  ~WavFileSink() override;
  void Write(std::span<const float> interleaved) override;
  void Finish() override;
  std::string Describe() const override { return "the WAV file " + path_; }
  std::uint64_t framesWritten() const { return samplesWritten_ / std::uint64_t(channels_); }

 private:
  void Close();

  std::string path_;
  std::string partPath_;
  int sampleRate_;
  int channels_;
  std::FILE* file_ = nullptr;
  std::uint64_t samplesWritten_ = 0;
  bool failed_ = false;
  std::vector<std::int16_t> buffer_;
};

}  // namespace skiff::engine
