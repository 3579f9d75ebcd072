// The demo message bodies byte for byte (the Lua side writes them by hand with ByteBuffer),
// and the strict readers refusing bodies that are cut short or run long.
#include "apps/demo-server/DemoProtocol.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/WsTestServer.h"

namespace skiff::test {
using namespace skiff::demo;
namespace {

// Pins the wire layout of the demo bodies from both sides: writers are compared with fixed hex,
// readers must return what the writers wrote, and damaged bodies must throw ByteBufferError.
// FromHex turns the tables' hex into bytes for the readers, two digits at a time.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  // The bound i + 1 drops an unpaired last digit, and an empty string gives an empty body.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Integers take four big-endian bytes; a text is a two-byte length, then its bytes. The length
// counts bytes, not characters: the single UTF-8 character gives 0003. The accepted login splits
// into 00000000 (status), 0002 6869 ("hi") and 00000007 (session id).
TEST(DemoProtocol, BodiesHaveTheDocumentedBytes) {
  const struct {
    const char* what;
    Bytes body;
    std::string hex;
  } cases[] = {
      {"login request", LoginRequestBody("ann"), "0003616e6e"},
      {"login request, UTF-8 name", LoginRequestBody("\xE5\xB0\x8F"), "0003e5b08f"},
      {"accepted login", LoginAnswerBody({LoginStatus::Accepted, "hi", 7}), "000000000002686900000007"},
      {"refused login", LoginAnswerBody({LoginStatus::Refused, "", 0}), "00000001000000000000"},
      {"empty lobby", LobbyAnswerBody({}), "00000000"},
      {"lobby of two", LobbyAnswerBody({{"a", "bc"}}), "0000000200016100026263"},
      {"error answer", ErrorAnswerBody({-1, "x"}), "ffffffff000178"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHex(c.body), c.hex) << c.what;
}

TEST(DemoProtocol, ReadersGiveBackWhatTheWritersWrote) {
  const LoginAnswer login{LoginStatus::Accepted, "Welcome aboard, \xE5\xB0\x8F!", 42};
  EXPECT_EQ(ReadLoginAnswer(LoginAnswerBody(login)), login);
  const LobbyAnswer lobby{{"ann", "bob", "\xE5\xB0\x8F"}};
  EXPECT_EQ(ReadLobbyAnswer(LobbyAnswerBody(lobby)), lobby);
  const ErrorAnswer error{1005, "log in first"};
  EXPECT_EQ(ReadErrorAnswer(ErrorAnswerBody(error)), error);
  EXPECT_EQ(ReadLoginRequest(LoginRequestBody("ann")), "ann");
}

// Each body breaks one rule: 000561 promises five bytes of text and has one, while 00016161 leaves
// a byte over after a complete name.
TEST(DemoProtocol, MalformedBodiesAreRefused) {
  const struct {
    const char* what;
    std::function<void(const Bytes&)> read;
    std::string hex;
  } cases[] = {
      {"login request: empty", [](const Bytes& b) { ReadLoginRequest(b); }, ""},
      {"login request: text longer than the body", [](const Bytes& b) { ReadLoginRequest(b); }, "000561"},
      {"login request: bytes after the name", [](const Bytes& b) { ReadLoginRequest(b); }, "00016161"},
      {"login answer: no session id", [](const Bytes& b) { ReadLoginAnswer(b); }, "000000000000"},
      {"lobby: count beyond the body", [](const Bytes& b) { ReadLobbyAnswer(b); }, "7fffffff0000"},
      {"lobby: negative count", [](const Bytes& b) { ReadLobbyAnswer(b); }, "ffffffff"},
      {"error answer: cut in the reason", [](const Bytes& b) { ReadErrorAnswer(b); }, "0000000100027a"},
  };
  // Only ByteBufferError passes; a typing slip in the hex would make std::stoi throw another type
  // and fail the case.
  for (const auto& c : cases) EXPECT_THROW(c.read(FromHex(c.hex)), ByteBufferError) << c.what;
}

TEST(DemoProtocol, TextLongerThanItsLengthFieldIsRefusedWhenWritten) {
  ByteBuffer buffer;
  // A two-byte length reaches at most 65535, so 70000 cannot be expressed. The refusal must come
  // before the length or any text is written.
  EXPECT_THROW(WriteText(buffer, std::string(70000, 'a')), ByteBufferError);
  EXPECT_TRUE(buffer.ToBytes().empty()) << "nothing half-written";
}

}  // namespace
}  // namespace skiff::test
