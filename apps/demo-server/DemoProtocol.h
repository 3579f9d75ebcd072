// Main ids and bodies of the demo game's messages (PROTOCOL.md beside this file is the same
// contract in words, for the demo's Lua). Every body is written with ByteBuffer; a text is a
// 16-bit big-endian byte count followed by that many UTF-8 bytes, because ByteBuffer's own
// WriteString carries no length and a reader could not tell where it ends.
//
// The readers throw ByteBufferError on a body that is cut short or carries bytes after its last
// field, so a malformed request is refused instead of half-read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/ByteBuffer.h"

namespace skiff::demo {

using Bytes = std::vector<std::uint8_t>;

enum MainId : std::int32_t {
  kErrorAnswer = 1000,
  kLoginRequest = 1001,
  kLoginAnswer = 1002,
  kPingRequest = 1003,
  kPingAnswer = 1004,
  kLobbyRequest = 1005,
  kLobbyAnswer = 1006,
};

// Main id that an error answer names when the frame itself could not be read.
constexpr std::int32_t kUnreadableFrame = -1;

enum class LoginStatus : std::int32_t { Accepted = 0, Refused = 1 };

constexpr std::size_t kMaxUserNameBytes = 32;

struct LoginAnswer {
  LoginStatus status = LoginStatus::Refused;
  std::string text;            // welcome text, or why the login was refused
  std::int32_t sessionId = 0;  // 0 when refused
  bool operator==(const LoginAnswer&) const = default;
};

struct LobbyAnswer {
  std::vector<std::string> players;  // names of the logged-in players, in login order
  bool operator==(const LobbyAnswer&) const = default;
};

struct ErrorAnswer {
  std::int32_t requestMainId = kUnreadableFrame;
  std::string reason;
  bool operator==(const ErrorAnswer&) const = default;
};

void WriteText(ByteBuffer& buffer, std::string_view text);
std::string ReadText(ByteBuffer& buffer);

Bytes LoginRequestBody(std::string_view userName);
std::string ReadLoginRequest(std::span<const std::uint8_t> body);

Bytes LoginAnswerBody(const LoginAnswer& answer);
LoginAnswer ReadLoginAnswer(std::span<const std::uint8_t> body);

Bytes LobbyAnswerBody(const LobbyAnswer& answer);
LobbyAnswer ReadLobbyAnswer(std::span<const std::uint8_t> body);

Bytes ErrorAnswerBody(const ErrorAnswer& answer);
ErrorAnswer ReadErrorAnswer(std::span<const std::uint8_t> body);

}  // namespace skiff::demo
