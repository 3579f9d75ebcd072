// The game rules without a network: frames in, framed answers and output lines out.
#include "apps/demo-server/DemoGame.h"

#include <gtest/gtest.h>

#include "net/NetFrame.h"

namespace skiff::test {
using namespace skiff::demo;
namespace {

// Checks how DemoGame answers login, ping, lobby and broken requests, and which players and
// sessions it keeps afterwards. A typical case opens a session, wraps a request body in a frame,
// hands it to the game under the session's id, then unframes the single answer and decodes its
// body. The id from OpenSession ties the calls together, and a session must log in before the
// lobby answers it. Games are built inside the tests, so no login carries over from one to
// another.
Bytes Frame(std::int32_t mainId, const Bytes& body) { return EncodeNetFrame(mainId, body); }

// The one answer of a reply, unframed.
NetMessage OnlyAnswer(const DemoReply& reply) {
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // The size failure is recorded here, and the early return below keeps front() off an empty
  // vector.
  EXPECT_EQ(reply.frames.size(), 1u);
  if (reply.frames.empty()) return {};
  auto decoded = DecodeNetFrame(reply.frames.front());
  EXPECT_TRUE(decoded.message) << decoded.error;
  // An undecodable frame yields a default message, so the caller's own comparisons still run after
  // the failure is recorded.
  return decoded.message.value_or(NetMessage{});
}

TEST(DemoGame, LoginIsAnsweredWithWelcomeAndTheSessionId) {
  DemoGame game;
  std::int32_t first = game.OpenSession();
  std::int32_t second = game.OpenSession();
  EXPECT_NE(first, second);
  // The second session logs in, so an answer or info line built with the first session's id would
  // fail.
  DemoReply reply = game.HandleFrame(second, Frame(kLoginRequest, LoginRequestBody("bob")));
  NetMessage answer = OnlyAnswer(reply);
  EXPECT_EQ(answer.MainID, kLoginAnswer);
  EXPECT_EQ(ReadLoginAnswer(answer.Content), (LoginAnswer{LoginStatus::Accepted, "Welcome aboard, bob!", second}));
  EXPECT_EQ(reply.infoLine, "session " + std::to_string(second) + ": bob logged in");
  EXPECT_TRUE(reply.errorLine.empty());
}

TEST(DemoGame, BadUserNamesAreRefusedWithAReason) {
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"", "the user name is empty"},
      {std::string(33, 'a'), "the user name is longer than 32 bytes"},
      {"ann\nstopped", "the user name contains a control character"},
      {std::string("a\0b", 3), "the user name contains a control character"},
  };
  for (const auto& c : cases) {
    DemoGame game;
    std::int32_t id = game.OpenSession();
    DemoReply reply = game.HandleFrame(id, Frame(kLoginRequest, LoginRequestBody(c.name)));
    NetMessage answer = OnlyAnswer(reply);
    EXPECT_EQ(answer.MainID, kLoginAnswer);
    // A refusal carries 0 in place of a session id, even though the session itself is open.
    EXPECT_EQ(ReadLoginAnswer(answer.Content), (LoginAnswer{LoginStatus::Refused, c.reason, 0})) << c.reason;
    EXPECT_NE(reply.errorLine.find(c.reason), std::string::npos) << reply.errorLine;
    EXPECT_TRUE(game.LoggedInPlayers().empty());
  }
  // The other side of the limit: 33 bytes is refused above, 32 passes, and an empty reason means
  // the name is accepted.
  EXPECT_EQ(DemoGame::CheckUserName(std::string(32, 'a')), "") << "32 bytes is still a name";
}

TEST(DemoGame, PingEchoesItsBody) {
  DemoGame game;
  std::int32_t id = game.OpenSession();
  for (const Bytes& body : {Bytes{}, Bytes{1, 2, 3, 0xFF}}) {
    NetMessage answer = OnlyAnswer(game.HandleFrame(id, Frame(kPingRequest, body)));
    // The whole message is compared, so an empty body must come back empty and 0xFF unchanged.
    EXPECT_EQ(answer, (NetMessage{kPingAnswer, body}));
  }
}

TEST(DemoGame, LobbyListsLoggedInPlayersInConnectionOrder) {
  DemoGame game;
  std::int32_t ann = game.OpenSession();
  std::int32_t watcher = game.OpenSession();
  std::int32_t bob = game.OpenSession();
  // Bob logs in before ann although ann's session was opened first. The expected order ann, bob
  // therefore tells connection order from login order.
  game.HandleFrame(bob, Frame(kLoginRequest, LoginRequestBody("bob")));
  game.HandleFrame(ann, Frame(kLoginRequest, LoginRequestBody("ann")));

  NetMessage answer = OnlyAnswer(game.HandleFrame(bob, Frame(kLobbyRequest, {})));
  EXPECT_EQ(answer.MainID, kLobbyAnswer);
  EXPECT_EQ(ReadLobbyAnswer(answer.Content).players, (std::vector<std::string>{"ann", "bob"}));

  game.CloseSession(ann);
  answer = OnlyAnswer(game.HandleFrame(bob, Frame(kLobbyRequest, {})));
  EXPECT_EQ(ReadLobbyAnswer(answer.Content).players, (std::vector<std::string>{"bob"}));
  // Three sessions were opened and one closed. The watcher still counts here without being logged
  // in, while the lobby lists bob alone.
  EXPECT_EQ(game.sessionCount(), 2u);

  DemoReply early = game.HandleFrame(watcher, Frame(kLobbyRequest, {}));
  // The error answer names the main id of the request it refuses, so a client can match the two.
  EXPECT_EQ(ReadErrorAnswer(OnlyAnswer(early).Content), (ErrorAnswer{kLobbyRequest, "log in first"}));
}

TEST(DemoGame, SecondLoginUnderAnotherNameIsRefused) {
  DemoGame game;
  std::int32_t id = game.OpenSession();
  game.HandleFrame(id, Frame(kLoginRequest, LoginRequestBody("ann")));
  // Repeating the login under the same name is accepted; only a different name is turned down.
  auto again = ReadLoginAnswer(OnlyAnswer(game.HandleFrame(id, Frame(kLoginRequest, LoginRequestBody("ann")))).Content);
  EXPECT_EQ(again.status, LoginStatus::Accepted);
  auto other = ReadLoginAnswer(OnlyAnswer(game.HandleFrame(id, Frame(kLoginRequest, LoginRequestBody("eve")))).Content);
  EXPECT_EQ(other.status, LoginStatus::Refused);
  // Ann is listed once: the repeated login adds no second entry and the refused one does not
  // replace her name.
  EXPECT_EQ(game.LoggedInPlayers(), (std::vector<std::string>{"ann"}));
}

// Frames start with a big-endian length that counts the main id and the body but not itself. With
// a two-byte body it must be 4 + 2 = 6, which is why a field of 2 is rejected with "6 do". When
// the frame itself cannot be decoded, the answer carries kUnreadableFrame as the request id; once
// the header is readable, it carries the request's own main id.
TEST(DemoGame, MalformedRequestsGetAnErrorAnswerAndTheSessionGoesOn) {
  const struct {
    const char* what;
    Bytes frame;
    std::int32_t requestMainId;
    std::string reasonStart;
  } cases[] = {
      {"shorter than the header", {0, 0, 0, 4, 0, 0, 3}, kUnreadableFrame, "malformed frame: a frame of 7 bytes"},
      {"empty", {}, kUnreadableFrame, "malformed frame: a frame of 0 bytes"},
      {"negative length",
       {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 3, 0xEB},
       kUnreadableFrame,
       "malformed frame: a frame of 8 bytes has a negative length"},
      {"length counts only the body",
       {0, 0, 0, 2, 0, 0, 3, 0xEB, 0xAA, 0xBB},
       kUnreadableFrame,
       "malformed frame: its length field says 2 bytes follow, 6 do"},
      {"length past the end",
       {0, 0, 0, 9, 0, 0, 3, 0xEB},
       kUnreadableFrame,
       "malformed frame: its length field says 9 bytes follow, 4 do"},
      {"unknown main id", Frame(4242, {}), 4242, "unknown main id 4242"},
      {"login body cut short", Frame(kLoginRequest, {0, 9, 'a'}), kLoginRequest, "unreadable body: "},
      {"lobby with a body", Frame(kLobbyRequest, {1}), kLobbyRequest, "the lobby request has no body"},
  };
  for (const auto& c : cases) {
    DemoGame game;
    std::int32_t id = game.OpenSession();
    DemoReply reply = game.HandleFrame(id, c.frame);
    NetMessage answer = OnlyAnswer(reply);
    EXPECT_EQ(answer.MainID, kErrorAnswer) << c.what;
    ErrorAnswer error = ReadErrorAnswer(answer.Content);
    EXPECT_EQ(error.requestMainId, c.requestMainId) << c.what;
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // reason is left free.
    EXPECT_EQ(error.reason.rfind(c.reasonStart, 0), 0u) << c.what << ": " << error.reason;
    EXPECT_EQ(reply.errorLine, "session " + std::to_string(id) + ": refused: " + error.reason) << c.what;
    // The same session is still served.
    NetMessage login = OnlyAnswer(game.HandleFrame(id, Frame(kLoginRequest, LoginRequestBody("ann"))));
    EXPECT_EQ(ReadLoginAnswer(login.Content).status, LoginStatus::Accepted) << c.what;
  }
}

TEST(DemoGame, TextMessagesAndUnknownSessionsAreRefused) {
  DemoGame game;
  std::int32_t id = game.OpenSession();
  EXPECT_EQ(ReadErrorAnswer(OnlyAnswer(game.HandleText(id)).Content).reason, "a text message is not a game frame");
  // Only one session was opened, so id + 1 belongs to nobody. Even then the reply holds one error
  // answer.
  EXPECT_EQ(ReadErrorAnswer(OnlyAnswer(game.HandleFrame(id + 1, Frame(kPingRequest, {}))).Content).reason,
            "no such session");
}

}  // namespace
}  // namespace skiff::test
