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
}

NetFrameDecodeResult DecodeNetFrame(std::span<const std::uint8_t> frame) {
  NetFrameDecodeResult result;
  if (frame.size() < kHeaderSize) {
    result.error = "a frame of " + std::to_string(frame.size()) + " bytes is shorter than its 8-byte header";
    return result;
  }
  ByteBuffer header(std::vector<std::uint8_t>(frame.begin(), frame.begin() + kHeaderSize));
  std::int32_t length = header.ReadInt();
  std::int32_t mainID = header.ReadInt();
  if (length < 0) {
    result.error = "a frame of " + std::to_string(frame.size()) + " bytes has a negative length field (" +
                   std::to_string(length) + ")";
    return result;
  }
  // `length` counts the main id as well, so it is at least 4 more than the body: taking
  // min(length, what remains) reads both the usual frame and one that counts only its body.
  std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(length), frame.size() - kHeaderSize);
  auto body = frame.subspan(kHeaderSize, take);
  result.message = NetMessage{mainID, std::vector<std::uint8_t>(body.begin(), body.end())};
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
