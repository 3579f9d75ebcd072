// Frame encoding through ByteBuffer, so both ends follow its byte-order switch; decoding reads
// the two header numbers the same way and never past the bytes it was given.
#include "net/NetFrame.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "net/ByteBuffer.h"

namespace skiff {

namespace {
constexpr std::size_t kHeaderSize = 8;

// The header's numbers in ByteBuffer's byte order, read in place: every received message
// passes here, so no reader object or copy of the header is made.
std::int32_t ReadHeaderInt(const std::uint8_t* at) {
  const std::uint32_t big = std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
  const std::uint32_t little =
      std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[1]} << 8 | at[0];
  return static_cast<std::int32_t>(ByteBuffer::IsLittleEndian ? big : little);
}
}  // namespace

NetFrameDecodeResult DecodeNetFrame(std::span<const std::uint8_t> frame) {
  NetFrameDecodeResult result;
  if (frame.size() < kHeaderSize) {
    result.error = "a frame of " + std::to_string(frame.size()) + " bytes is shorter than its 8-byte header";
    return result;
  }
  const std::int32_t length = ReadHeaderInt(frame.data());
  const std::int32_t mainID = ReadHeaderInt(frame.data() + 4);
  if (length < 0) {
    result.error = "a frame of " + std::to_string(frame.size()) + " bytes has a negative length field (" +
                   std::to_string(length) + ")";
    return result;
  }
  // `length` counts the main id as well, so it is at least 4 more than the body: taking
  // min(length, what remains) reads both the usual frame and one that counts only its body.
  std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(length), frame.size() - kHeaderSize);
  auto body = frame.subspan(kHeaderSize, take);
  result.message.emplace();
  result.message->MainID = mainID;
  result.message->Content.assign(body.begin(), body.end());
  return result;
}

std::vector<std::uint8_t> EncodeNetFrame(std::int32_t mainID, std::span<const std::uint8_t> body) {
  if (body.size() > static_cast<std::size_t>(INT32_MAX) - 4)
    throw std::length_error("a message body of " + std::to_string(body.size()) + " bytes does not fit a frame");
  ByteBuffer frame;
  frame.WriteInt(static_cast<std::int32_t>(body.size() + 4));
  frame.WriteInt(mainID);
  frame.WriteBytes(std::vector<std::uint8_t>(body.begin(), body.end()));
  return frame.ToBytes();
}

}  // namespace skiff
