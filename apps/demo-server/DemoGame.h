// The demo game's rules, apart from the network: sessions open and close, each incoming
// frame is checked and answered. The server calls it from its one I/O thread; it holds no
// socket and no lock, so tests drive it directly.
//
// A frame must be exactly what a framing client sends: at least the 8-byte header, and a
// length field equal to the bytes that follow it. Anything else, a text message, an unknown
// main id, a body that does not read, or a lobby request before login, is answered with an
// error answer (main id 1000) and an error line; the session stays open.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "apps/demo-server/DemoProtocol.h"

namespace skiff::demo {

struct DemoReply {
  std::vector<Bytes> frames;  // framed answers for the session that sent the request
  std::string infoLine;       // what happened, for the server's output; may be empty
  std::string errorLine;      // set when the request was refused
};

class DemoGame {
 public:
  // A new connection; returns its session id (1, 2, 3... in connection order).
  std::int32_t OpenSession();
  void CloseSession(std::int32_t sessionId);

  DemoReply HandleFrame(std::int32_t sessionId, std::span<const std::uint8_t> frame);
  // A text message is never a game frame.
  DemoReply HandleText(std::int32_t sessionId);

  std::size_t sessionCount() const { return m_sessions.size(); }
  std::vector<std::string> LoggedInPlayers() const;

  // Why a user name cannot log in, or "" when it can.
  static std::string CheckUserName(const std::string& name);

 private:
  struct Session {
    std::string userName;  // empty until logged in
  };

  DemoReply Login(std::int32_t sessionId, Session& session, std::span<const std::uint8_t> body);
  DemoReply Refuse(std::int32_t sessionId, std::int32_t requestMainId, const std::string& reason);

  std::int32_t m_nextSessionId = 1;
  std::map<std::int32_t, Session> m_sessions;  // ordered by id, so by connection order
};

}  // namespace skiff::demo
