// The game-server wire frame: a signed 32-bit length (bytes after the length field, that is
// 4 + body), a signed 32-bit main id, then the body. Both numbers use ByteBuffer's byte order
// (big-endian by default). The decoder takes the next `length` bytes after the main id, or all
// that remain when fewer do, so a peer whose length counts only the body is read as well.
// Anything shorter than the 8-byte header, or with a negative length, is rejected with a
// reason rather than read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/NetMessage.h"

namespace skiff {

struct NetFrameDecodeResult {
  std::optional<NetMessage> message;  // set when the frame was readable
  std::string error;                  // why not, otherwise
};

NetFrameDecodeResult DecodeNetFrame(std::span<const std::uint8_t> frame);
std::vector<std::uint8_t> EncodeNetFrame(std::int32_t mainID, std::span<const std::uint8_t> body);

}  // namespace skiff
