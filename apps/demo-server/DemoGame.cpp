// Dispatch on the main id after a strict frame check; every refusal is one error answer.
#include "apps/demo-server/DemoGame.h"

#include "net/NetFrame.h"

namespace skiff::demo {

namespace {

Bytes Frame(std::int32_t mainId, const Bytes& body) { return EncodeNetFrame(mainId, body); }

std::string Who(std::int32_t sessionId) { return "session " + std::to_string(sessionId); }

}  // namespace

// Ids count up from 1 and are not reused after a close, so 0 stays free to mean "no session", as
// in a refused login answer.
std::int32_t DemoGame::OpenSession() {
  std::int32_t id = m_nextSessionId++;
  m_sessions.emplace(id, Session{});
  return id;
}

// Erasing an id that is not in the map does nothing, so a second close is harmless.
void DemoGame::CloseSession(std::int32_t sessionId) { m_sessions.erase(sessionId); }

// The list follows session ids, and a session that has not logged in is skipped by its empty name.
std::vector<std::string> DemoGame::LoggedInPlayers() const {
  std::vector<std::string> names;
  for (const auto& [id, session] : m_sessions)
    if (!session.userName.empty()) names.push_back(session.userName);
  return names;
}

// The limit counts bytes, not characters: 32 bytes pass, 33 do not. The loop reads unsigned chars
// so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
std::string DemoGame::CheckUserName(const std::string& name) {
  if (name.empty()) return "the user name is empty";
  if (name.size() > kMaxUserNameBytes)
    return "the user name is longer than " + std::to_string(kMaxUserNameBytes) + " bytes";
  // Names end up in other players' lobby lists and in the server's output lines.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "the user name contains a control character";
  return "";
}

// Builds the reply only and leaves the session as it was. The request's main id goes back in the
// body so the client can tell which request failed.
DemoReply DemoGame::Refuse(std::int32_t sessionId, std::int32_t requestMainId, const std::string& reason) {
  DemoReply reply;
  reply.errorLine = Who(sessionId) + ": refused: " + reason;
  reply.frames.push_back(Frame(kErrorAnswer, ErrorAnswerBody({requestMainId, reason})));
  return reply;
}

DemoReply DemoGame::HandleText(std::int32_t sessionId) {
  return Refuse(sessionId, kUnreadableFrame, "a text message is not a game frame");
}

// The checks run from the outside in: session, decoding, exact length, then the main id. Until the
// length check has passed, refusals carry kUnreadableFrame; after it they name the message's own
// id.
DemoReply DemoGame::HandleFrame(std::int32_t sessionId, std::span<const std::uint8_t> frame) {
  auto found = m_sessions.find(sessionId);
  if (found == m_sessions.end()) return Refuse(sessionId, kUnreadableFrame, "no such session");
  Session& session = found->second;

  NetFrameDecodeResult decoded = DecodeNetFrame(frame);
  if (!decoded.message) return Refuse(sessionId, kUnreadableFrame, "malformed frame: " + decoded.error);
  // The decoder also accepts a length that counts only the body, or one past the end; a
  // request must say exactly how many bytes follow its length field.
  const std::size_t announced = static_cast<std::size_t>(frame[0]) << 24 | static_cast<std::size_t>(frame[1]) << 16 |
                                static_cast<std::size_t>(frame[2]) << 8 | static_cast<std::size_t>(frame[3]);
  // The 4 bytes taken off are the length field itself. A frame with a 3-byte body is 11 bytes long
  // and must announce 7: the 4-byte main id plus the body.
  if (announced != frame.size() - 4)
    return Refuse(sessionId, kUnreadableFrame,
                  "malformed frame: its length field says " + std::to_string(announced) + " bytes follow, " +
                      std::to_string(frame.size() - 4) + " do");
  const NetMessage& message = *decoded.message;

  // The body readers report bad input by throwing, and catching it here turns that into an
  // ordinary error answer instead of an exception in the caller.
  try {
    switch (message.MainID) {
      case kLoginRequest:
        return Login(sessionId, session, message.Content);
      case kPingRequest: {
        DemoReply reply;
        // The body is echoed unchanged, and no login is needed.
        reply.frames.push_back(Frame(kPingAnswer, message.Content));
        return reply;
      }
      case kLobbyRequest: {
        if (!message.Content.empty()) return Refuse(sessionId, message.MainID, "the lobby request has no body");
        if (session.userName.empty()) return Refuse(sessionId, message.MainID, "log in first");
        DemoReply reply;
        // The asker has passed the login check, so its own name is in the list.
        reply.frames.push_back(Frame(kLobbyAnswer, LobbyAnswerBody({LoggedInPlayers()})));
        return reply;
      }
      default:
        return Refuse(sessionId, message.MainID, "unknown main id " + std::to_string(message.MainID));
    }
  } catch (const ByteBufferError& e) {
    return Refuse(sessionId, message.MainID, std::string("unreadable body: ") + e.what());
  }
}

// An unreadable body throws before the session is changed and is answered by HandleFrame. A name
// that reads but is not acceptable gets a login answer with status Refused, not the general error
// answer.
DemoReply DemoGame::Login(std::int32_t sessionId, Session& session, std::span<const std::uint8_t> body) {
  std::string name = ReadLoginRequest(body);
  DemoReply reply;
  std::string problem = CheckUserName(name);
  // Logging in again under the same name succeeds: a session holding "Ann" may send "Ann" again,
  // but "Bob" is refused.
  if (problem.empty() && !session.userName.empty() && session.userName != name)
    problem = "this connection is already logged in as another player";
  if (!problem.empty()) {
    reply.errorLine = Who(sessionId) + ": login refused: " + problem;
    reply.frames.push_back(Frame(kLoginAnswer, LoginAnswerBody({LoginStatus::Refused, problem, 0})));
    return reply;
  }
  // Setting the name is what marks the session as logged in, for the lobby check and
  // LoggedInPlayers alike.
  session.userName = name;
  reply.infoLine = Who(sessionId) + ": " + name + " logged in";
  reply.frames.push_back(
      Frame(kLoginAnswer, LoginAnswerBody({LoginStatus::Accepted, "Welcome aboard, " + name + "!", sessionId})));
  return reply;
}

}  // namespace skiff::demo
