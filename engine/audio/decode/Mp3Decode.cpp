// MP3 through libmpg123, fed the whole file from memory, decoded to 16-bit and scaled to float.
// Gapless decoding drops the encoder's delay and padding where the stream's tag names them.
#include <mpg123.h>

#include <memory>
#include <string>

#include "engine/audio/decode/AudioDecode.h"

namespace skiff::engine::audio {
namespace {

// mpg123_close ends the input and mpg123_delete frees the handle, in that order. As the
// unique_ptr's deleter it also runs on every throw below.
struct HandleDeleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};

}  // namespace

DecodedAudio DecodeMp3(std::span<const std::uint8_t> bytes) {
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
  if (!handle) throw AudioDecodeError(std::string("cannot start the MP3 decoder: ") + mpg123_plain_strerror(error));
  mpg123_handle* h = handle.get();
  mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  mpg123_param(h, MPG123_RESYNC_LIMIT, 4096, 0.0);
  // Clears the default output formats, so the loop can allow signed 16-bit alone. The code below
  // reads the buffer as shorts and depends on that.
  mpg123_format_none(h);
  for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h) != MPG123_OK) throw AudioDecodeError("cannot open the MP3 decoder's input");

  DecodedAudio out;
  short buffer[4096];
  std::size_t done = 0;
  // The first call hands over the whole file. The calls at the bottom of the loop pass no input
  // and just drain what the decoder has buffered.
  int result =
      mpg123_decode(h, bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &done);
  for (;;) {
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(h, &rate, &channels, &encoding);
      // Zero channels means no format has been seen yet. A repeated announcement of the same
      // format passes.
      if (out.channels != 0 && (out.channels != channels || out.frequency != rate))
        throw AudioDecodeError("MP3 stream changes its channels or rate midway");
      out.channels = channels;
      out.frequency = static_cast<int>(rate);
    } else if (result == MPG123_ERR) {
      throw AudioDecodeError(std::string("damaged MP3 stream: ") + mpg123_strerror(h));
    } else if (result != MPG123_OK && result != MPG123_NEED_MORE && result != MPG123_DONE) {
      throw AudioDecodeError(std::string("damaged MP3 stream: ") + mpg123_plain_strerror(result));
    }
    // Samples are taken before the end test, since the last call can return MPG123_NEED_MORE
    // together with decoded data. All the input is already in, so "need more" means the end here.
    const std::size_t count = done / sizeof(short);
    if (out.samples.size() + count > kMaxDecodedSamples) throw AudioDecodeError("MP3 stream too long to decode");
    // Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0.
    for (std::size_t i = 0; i < count; ++i) out.samples.push_back(float(buffer[i]) / 32768.0f);
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) break;
    result = mpg123_decode(h, nullptr, 0, reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &done);
  }
  // Input without a single frame runs out without ever announcing a format.
  if (out.channels == 0) throw AudioDecodeError("no MPEG audio frame found");
  detail::CheckDecoded(out, "MP3");
  return out;
}

}  // namespace skiff::engine::audio
