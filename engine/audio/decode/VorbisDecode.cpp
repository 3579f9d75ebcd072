// Ogg Vorbis through libvorbisfile, read from memory through callbacks.
//
// Before decoding, the Ogg pages are walked once: every page must be whole and the last one must
// close its stream. vorbisfile itself stops quietly at a cut, which would turn a truncated file
// into a shorter clip instead of an error.
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <string>

#include "engine/audio/decode/AudioDecode.h"

namespace skiff::engine::audio {
namespace {

struct MemoryStream {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Follows fread's contract: it copies whole items and returns their number, and 0 at the end. With
// 10 bytes left and a size of 4 it copies 8 bytes and returns 2. The zero-size test also guards
// the division.
std::size_t ReadMemory(void* out, std::size_t size, std::size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const std::size_t left = stream->bytes.size() - stream->at;
  const std::size_t items = std::min(count, left / size);
  std::memcpy(out, stream->bytes.data() + stream->at, items * size);
  stream->at += items * size;
  return items;
}

// Works like fseek, with SEEK_SET leaving the base at 0. A target equal to the size is allowed,
// because vorbisfile seeks to the end to learn the length. A refused seek leaves the position as
// it was.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(stream->at);
  else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(stream->bytes.size());
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(stream->bytes.size())) return -1;
  stream->at = static_cast<std::size_t>(target);
  return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->at); }

// Steps from page to page by computed length. The header is 27 bytes, byte 26 counts the segments,
// and one length byte per segment follows. Segments of 255 and 10 bytes make a body of 265, so the
// next page starts 27 + 2 + 265 = 294 bytes on.
void CheckPages(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  bool lastEndsStream = false;
  while (at < bytes.size()) {
    if (bytes.size() - at < 27 || std::memcmp(bytes.data() + at, "OggS", 4) != 0)
      throw AudioDecodeError("damaged Ogg stream: no page header at byte " + std::to_string(at));
    const std::size_t segments = bytes[at + 26];
    if (bytes.size() - at - 27 < segments) throw AudioDecodeError("truncated Ogg stream: its last page is cut");
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
    const std::size_t end = at + 27 + segments + body;
    if (end > bytes.size()) throw AudioDecodeError("truncated Ogg stream: its last page is cut");
    // Bit 0x04 of the flags marks the end of a logical stream. Each page overwrites the result, so
    // the final page decides; empty input leaves it false and is rejected.
    lastEndsStream = (bytes[at + 5] & 0x04) != 0;
    at = end;
  }
  if (!lastEndsStream) throw AudioDecodeError("truncated Ogg stream: it ends without its last page");
}

// Calls ov_clear only once the open has succeeded, as vorbisfile cleans up after a failed open
// itself.
struct VorbisFile {
  OggVorbis_File file{};
  bool open = false;
  ~VorbisFile() {
    if (open) ov_clear(&file);
  }
};

}  // namespace

DecodedAudio DecodeOggVorbis(std::span<const std::uint8_t> bytes) {
  CheckPages(bytes);
  // Declared before the VorbisFile so that it outlives it, because vorbisfile keeps a pointer to
  // it.
  MemoryStream stream{bytes};
  const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  VorbisFile vorbis;
  if (ov_open_callbacks(&stream, &vorbis.file, nullptr, 0, callbacks) != 0)
    throw AudioDecodeError("not an Ogg Vorbis stream vorbisfile can open");
  vorbis.open = true;
  const vorbis_info* info = ov_info(&vorbis.file, -1);
  if (info == nullptr) throw AudioDecodeError("Ogg Vorbis stream without its header");
  DecodedAudio out;
  out.channels = info->channels;
  out.frequency = static_cast<int>(info->rate);
  detail::CheckFormat(out.channels, out.frequency, "Ogg Vorbis");
  // The total serves only to reserve memory. A negative answer or an oversized one skips the
  // reservation, and the loop below still enforces the limit.
  const ogg_int64_t total = ov_pcm_total(&vorbis.file, -1);
  if (total > 0 && std::size_t(total) * std::size_t(out.channels) <= kMaxDecodedSamples)
    out.samples.reserve(std::size_t(total) * std::size_t(out.channels));
  for (;;) {
    float** pcm = nullptr;
    int link = 0;
    const long frames = ov_read_float(&vorbis.file, &pcm, 1024, &link);
    if (frames == 0) break;
    // OV_HOLE is negative too, so it has to be tested before the general error check.
    if (frames == OV_HOLE) continue;  // a gap in the data; vorbisfile resumes after it
    if (frames < 0) throw AudioDecodeError("damaged Ogg Vorbis stream (error " + std::to_string(frames) + ")");
    // Chained files can change format from link to link. This check comes before the samples are
    // read, since the copy loop indexes pcm by the first link's channel count.
    const vorbis_info* now = ov_info(&vorbis.file, link);
    if (now == nullptr || now->channels != out.channels || now->rate != out.frequency)
      throw AudioDecodeError("Ogg Vorbis stream changes its channels or rate midway");
    if (out.samples.size() + std::size_t(frames) * std::size_t(out.channels) > kMaxDecodedSamples)
      throw AudioDecodeError("Ogg Vorbis stream too long to decode");
    for (long f = 0; f < frames; ++f)
      for (int c = 0; c < out.channels; ++c) {
        // vorbisfile gives one array per channel; the output interleaves them frame by frame, so
        // stereo becomes L0 R0 L1 R1.
        const float v = pcm[c][f];
        // Lossy decoding can overshoot the range, so 1.2 becomes 1.0. NaN fails both comparisons
        // and v == v, and becomes 0.
        out.samples.push_back(v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : (v == v ? v : 0.0f)));
      }
  }
  detail::CheckDecoded(out, "Ogg Vorbis");
  return out;
}

}  // namespace skiff::engine::audio
