// Body writers and strict readers of the demo messages over ByteBuffer.
#include "apps/demo-server/DemoProtocol.h"

#include <limits>

namespace skiff::demo {

namespace {

// Copies the body, so the returned buffer does not depend on the span's memory.
ByteBuffer Reader(std::span<const std::uint8_t> body) { return ByteBuffer(Bytes(body.begin(), body.end())); }

// Call it after the last field has been read; whatever is still unread then counts as an error.
void RequireEnd(const ByteBuffer& buffer, const char* what) {
  if (buffer.Remaining() != 0)
    throw ByteBufferError(std::string(what) + " has " + std::to_string(buffer.Remaining()) +
                          " bytes after its last field");
}

}  // namespace

void WriteText(ByteBuffer& buffer, std::string_view text) {
  // Checked before the cast, which would wrap: 65536 would be written as length 0 with all its
  // bytes still following.
  if (text.size() > std::numeric_limits<std::uint16_t>::max())
    throw ByteBufferError("a text of " + std::to_string(text.size()) + " bytes does not fit its 16-bit length");
  buffer.WriteShort(static_cast<std::uint16_t>(text.size()));
  buffer.WriteString(text);
}

// Moves the buffer past the length and the text, ready for the next field. A length of 0 gives an
// empty string.
std::string ReadText(ByteBuffer& buffer) {
  std::uint16_t length = buffer.ReadShort();
  if (buffer.Remaining() < length)
    throw ByteBufferError("a text announces " + std::to_string(length) + " bytes but only " +
                          std::to_string(buffer.Remaining()) + " remain");
  return buffer.ReadString(length);
}

// "Ann" becomes 00 03 41 6E 6E.
Bytes LoginRequestBody(std::string_view userName) {
  ByteBuffer buffer;
  WriteText(buffer, userName);
  return buffer.ToBytes();
}

std::string ReadLoginRequest(std::span<const std::uint8_t> body) {
  ByteBuffer buffer = Reader(body);
  std::string name = ReadText(buffer);
  RequireEnd(buffer, "the login request");
  return name;
}

// Fields carry no tags, so the order of status, text and session id must stay the same as in
// ReadLoginAnswer.
Bytes LoginAnswerBody(const LoginAnswer& answer) {
  ByteBuffer buffer;
  buffer.WriteInt(static_cast<std::int32_t>(answer.status));
  WriteText(buffer, answer.text);
  buffer.WriteInt(answer.sessionId);
  return buffer.ToBytes();
}

LoginAnswer ReadLoginAnswer(std::span<const std::uint8_t> body) {
  ByteBuffer buffer = Reader(body);
  LoginAnswer answer;
  answer.status = static_cast<LoginStatus>(buffer.ReadInt());
  answer.text = ReadText(buffer);
  answer.sessionId = buffer.ReadInt();
  RequireEnd(buffer, "the login answer");
  return answer;
}

// An empty lobby is just the count 0. A name too long for WriteText throws, and the partly filled
// buffer is dropped.
Bytes LobbyAnswerBody(const LobbyAnswer& answer) {
  ByteBuffer buffer;
  buffer.WriteInt(static_cast<std::int32_t>(answer.players.size()));
  for (const auto& name : answer.players) WriteText(buffer, name);
  return buffer.ToBytes();
}

LobbyAnswer ReadLobbyAnswer(std::span<const std::uint8_t> body) {
  ByteBuffer buffer = Reader(body);
  // With 6 bytes left after the count, 3 players pass the check below, as three empty names would
  // fit, while 4 are refused before any name is read.
  std::int32_t count = buffer.ReadInt();
  // Each entry takes at least its 2-byte length: a count beyond that is a lie, not a reserve.
  if (count < 0 || static_cast<std::size_t>(count) > buffer.Remaining() / 2)
    throw ByteBufferError("the lobby answer announces " + std::to_string(count) + " players");
  LobbyAnswer answer;
  // The count check only bounds the loop; ReadText still tests each name against the bytes that
  // remain.
  for (std::int32_t i = 0; i < count; ++i) answer.players.push_back(ReadText(buffer));
  RequireEnd(buffer, "the lobby answer");
  return answer;
}

// The id comes first and is signed, so kUnreadableFrame (-1) travels like any other id.
Bytes ErrorAnswerBody(const ErrorAnswer& answer) {
  ByteBuffer buffer;
  buffer.WriteInt(answer.requestMainId);
  WriteText(buffer, answer.reason);
  return buffer.ToBytes();
}

// Reads in the writer's order; a cut or overlong body throws, so no partly filled answer is
// returned.
ErrorAnswer ReadErrorAnswer(std::span<const std::uint8_t> body) {
  ByteBuffer buffer = Reader(body);
  ErrorAnswer answer;
  answer.requestMainId = buffer.ReadInt();
  answer.reason = ReadText(buffer);
  RequireEnd(buffer, "the error answer");
  return answer;
}

}  // namespace skiff::demo
