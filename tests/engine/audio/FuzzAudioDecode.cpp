// The decoders on arbitrary bytes: each either decodes or throws AudioDecodeError, nothing else.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/audio/decode/AudioDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skiff::engine::audio;
  const std::span<const std::uint8_t> bytes(data, size);
  // Each decoder sees every input, not only those its magic lets through the sniffing.
  for (auto decode : {DecodeWav, DecodeOggVorbis, DecodeMp3, DecodeAudio}) {
    try {
      const DecodedAudio audio = decode(bytes);
      if (audio.frames() == 0 || audio.channels < 1) __builtin_trap();
    } catch (const AudioDecodeError&) {
    }
  }
  return 0;
}
