// skiff-demo-server as a process on a free 127.0.0.1 port, against our engine WebSocket client
// (driven by engine frames under the test clock; between frames with nothing to do the test
// waits on the network, never on a frame) and against Python's websockets, a peer we did not
// write. Each test starts its own server and stops it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>

#include "apps/demo-server/DemoProtocol.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/analytics/AnalyticsSdk.h"
#include "engine/web/WebRequest.h"
#include "engine/websocket/WebSocket.h"
#include "net/NetFrame.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::demo;
namespace {

using namespace std::chrono_literals;

const std::string kServer = SKIFF_DEMO_SERVER_EXECUTABLE;

// The server with its stdout and stderr on one pipe, read line by line with bounded waits.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args = {}) {
    args.insert(args.begin(), kServer);
    m_process = std::make_unique<skiff::test::LineProcess>(std::move(args), skiff::test::LineProcess::Options{});
    firstLine = ReadLine();
    std::smatch match;
    if (std::regex_match(firstLine, match, std::regex(R"(listening on ws://127\.0\.0\.1:(\d+))")))
      port = std::stoi(match[1]);
  }

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port); }

  // Next output line; empty when none came within the limit or the output ended.
  std::string ReadLine(std::chrono::milliseconds limit = 10s) {
    std::string line = m_process->ReadLine(limit);
    if (!line.empty()) lines.push_back(line);
    return line;
  }

  // Reads until a line equal to `line` came; false when the output ended or went quiet first.
  bool WaitForLine(const std::string& line) {
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
    for (std::string next = ReadLine(); !next.empty() || !m_process->outputEnded(); next = ReadLine()) {
      if (next == line) return true;
      if (next.empty()) return false;
    }
    return false;
  }

  void Signal(int signal) { m_process->Signal(signal); }

  // Reads the rest of the output (the pipe ends when the process does), then reaps it.
  // Returns the exit code, or -1 when it had not exited within the limit.
  int WaitExit(std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_process->outputEnded() && std::chrono::steady_clock::now() < deadline) ReadLine(100ms);
    if (!m_process->outputEnded()) return -1;
    return m_process->Wait(limit);
  }

  std::string firstLine;
  int port = 0;
  std::vector<std::string> lines;

 private:
  std::unique_ptr<skiff::test::LineProcess> m_process;
};

// One game client on our engine WebSocket, recording every event.
struct Client {
  std::shared_ptr<engine::WebSocket> ws;
  int opens = 0;
  std::vector<NetMessage> messages;
  std::vector<std::pair<std::uint16_t, std::string>> closes;
  std::vector<std::string> errors;

  explicit Client(const std::string& url) : ws(engine::WebSocket::Create(url)) {
    ws->OnOpen([this] { ++opens; });
    ws->OnMessage([this](bool binary, std::span<const std::uint8_t> data) {
      auto decoded = DecodeNetFrame(data);
      EXPECT_TRUE(binary);
      EXPECT_TRUE(decoded.message) << decoded.error;
      if (decoded.message) messages.push_back(*decoded.message);
    });
    ws->OnClose([this](std::uint16_t code, const std::string& reason) { closes.emplace_back(code, reason); });
    ws->OnError([this](const std::string& message) { errors.push_back(message); });
    ws->Connect();
  }
  void Send(std::int32_t mainId, const Bytes& body) { ws->Send(EncodeNetFrame(mainId, body)); }
  bool ended() const { return !closes.empty() || !errors.empty(); }
};

class DemoServerTest : public EngineTest {
 protected:
  DemoServerTest() : EngineTest(1.0 / 60.0) {}

  // Engine frames until `done`; a frame is followed by a wait on the network only while
  // not done. Bounded, so a server that never answers fails the test instead of hanging it.
  static bool FramesUntil(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      engine::Engine::Instance().Step();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::WebSocket::PollFor(20ms);
    }
  }

  static bool Opened(Client& client) {
    return FramesUntil([&] { return client.opens > 0 || client.ended(); }) && client.opens == 1;
  }
};

TEST_F(DemoServerTest, PrintsItsUrlFirstAndAnswersTheLogin) {
  ServerProcess server;
  ASSERT_GT(server.port, 0) << "first line: " << server.firstLine;
  Client client(server.url());
  ASSERT_TRUE(Opened(client)) << (client.errors.empty() ? "" : client.errors[0]);
  client.Send(kLoginRequest, LoginRequestBody("ann"));
  ASSERT_TRUE(FramesUntil([&] { return !client.messages.empty(); }));
  ASSERT_EQ(client.messages[0].MainID, kLoginAnswer);
  EXPECT_EQ(ReadLoginAnswer(client.messages[0].Content),
            (LoginAnswer{LoginStatus::Accepted, "Welcome aboard, ann!", 1}));
  EXPECT_TRUE(server.WaitForLine("session 1: ann logged in"));
}

TEST_F(DemoServerTest, ServesManyClientsAtOnceWithoutCrossTalk) {
  ServerProcess server;
  ASSERT_GT(server.port, 0) << server.firstLine;
  constexpr int kClients = 8;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>(server.url()));
  auto all = [&](const std::function<bool(Client&)>& test) {
    return std::all_of(clients.begin(), clients.end(), [&](auto& c) { return test(*c); });
  };
  ASSERT_TRUE(FramesUntil([&] { return all([](Client& c) { return c.opens > 0 || c.ended(); }); }));
  ASSERT_TRUE(all([](Client& c) { return c.opens == 1; }));

  // Every client logs in and pings with its own bytes before any answer is read.
  std::vector<std::string> names;
  for (int i = 0; i < kClients; ++i) {
    names.push_back("player" + std::to_string(i));
    clients[i]->Send(kLoginRequest, LoginRequestBody(names.back()));
    clients[i]->Send(kPingRequest, Bytes{static_cast<std::uint8_t>(i), 0xEE});
  }
  ASSERT_TRUE(FramesUntil([&] { return all([](Client& c) { return c.messages.size() >= 2; }); }));
  std::vector<std::int32_t> sessionIds;
  for (int i = 0; i < kClients; ++i) {
    const auto& got = clients[i]->messages;
    ASSERT_EQ(got.size(), 2u) << "client " << i;
    LoginAnswer login = ReadLoginAnswer(got[0].Content);
    EXPECT_EQ(login.status, LoginStatus::Accepted);
    EXPECT_EQ(login.text, "Welcome aboard, " + names[i] + "!");
    sessionIds.push_back(login.sessionId);
    EXPECT_EQ(got[1], (NetMessage{kPingAnswer, Bytes{static_cast<std::uint8_t>(i), 0xEE}})) << "client " << i;
  }
  std::sort(sessionIds.begin(), sessionIds.end());
  EXPECT_EQ(std::adjacent_find(sessionIds.begin(), sessionIds.end()), sessionIds.end()) << "session ids repeat";

  for (auto& c : clients) c->Send(kLobbyRequest, {});
  ASSERT_TRUE(FramesUntil([&] { return all([](Client& c) { return c.messages.size() >= 3; }); }));
  std::sort(names.begin(), names.end());
  for (int i = 0; i < kClients; ++i) {
    ASSERT_EQ(clients[i]->messages[2].MainID, kLobbyAnswer);
    auto players = ReadLobbyAnswer(clients[i]->messages[2].Content).players;
    std::sort(players.begin(), players.end());
    EXPECT_EQ(players, names) << "client " << i;
  }
}

TEST_F(DemoServerTest, MalformedFramesAreRefusedAndEveryoneKeepsBeingServed) {
  ServerProcess server;
  ASSERT_GT(server.port, 0) << server.firstLine;
  Client offender(server.url());
  ASSERT_TRUE(Opened(offender));
  Client bystander(server.url());
  ASSERT_TRUE(Opened(bystander));
  const Bytes malformed[] = {
      {0, 0, 3},                       // shorter than the header
      {0x80, 0, 0, 0, 0, 0, 3, 0xE9},  // negative length
      {0, 0, 0, 5, 0, 0, 3, 0xEB},     // length past the end
      {0, 0, 0, 1, 0, 0, 3, 0xEB, 7},  // length counting only the body
  };
  for (const auto& frame : malformed) offender.ws->Send(frame);
  bystander.Send(kLoginRequest, LoginRequestBody("bob"));
  ASSERT_TRUE(
      FramesUntil([&] { return offender.messages.size() >= std::size(malformed) && !bystander.messages.empty(); }));
  for (const auto& answer : offender.messages) {
    ASSERT_EQ(answer.MainID, kErrorAnswer);
    ErrorAnswer error = ReadErrorAnswer(answer.Content);
    EXPECT_EQ(error.requestMainId, kUnreadableFrame);
    EXPECT_EQ(error.reason.rfind("malformed frame: ", 0), 0u) << error.reason;
  }
  EXPECT_EQ(ReadLoginAnswer(bystander.messages[0].Content).status, LoginStatus::Accepted);

  // The offender's connection is still served, and the server said why it refused.
  offender.Send(kPingRequest, {9});
  ASSERT_TRUE(FramesUntil([&] { return offender.messages.size() > std::size(malformed) || offender.ended(); }));
  EXPECT_EQ(offender.messages.back(), (NetMessage{kPingAnswer, {9}}));
  EXPECT_TRUE(offender.closes.empty());
  EXPECT_TRUE(server.WaitForLine(
      "session 1: refused: malformed frame: a frame of 8 bytes has a negative length field (-2147483648)"));
}

TEST_F(DemoServerTest, APythonPeerGetsTheDocumentedBytes) {
  ServerProcess server;
  ASSERT_GT(server.port, 0) << server.firstLine;
  // Written by hand from PROTOCOL.md, so the test does not lean on our own encoder.
  const std::string welcome = "57656c636f6d652061626f6172642c20616e6e21";  // "Welcome aboard, ann!"
  ProcessResult r =
      RunProcess("/usr/bin/python3",
                 {SKIFF_DEMO_CLIENT_SCRIPT, server.url(), "send:00000009000003e90003616e6e", "recv",  // login "ann"
                  "send:00000006000003ebcafe", "recv",                                                // ping
                  "send:00000004000003ed", "recv",                                                    // lobby
                  "text:hello", "recv", "close"},
                 30s);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output,
            "GOT 00000022000003ea00000000"
            "0014" +
                welcome +
                "00000001\n"
                "GOT 00000006000003eccafe\n"
                "GOT 0000000d000003ee000000010003616e6e\n"
                "GOT 0000002c000003e8ffffffff0022" +
                std::string("612074657874206d657373616765206973206e6f7420612067616d65206672616d65") +
                "\n"
                "DONE\n");
  EXPECT_TRUE(server.WaitForLine("session 1: closed by the client"));
}

TEST_F(DemoServerTest, SignalsCloseEverySessionWithACloseFrameAndExitZero) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    ServerProcess server;
    ASSERT_GT(server.port, 0) << server.firstLine;
    Client first(server.url()), second(server.url());
    ASSERT_TRUE(Opened(first));
    ASSERT_TRUE(Opened(second));
    first.Send(kLoginRequest, LoginRequestBody("ann"));
    ASSERT_TRUE(FramesUntil([&] { return !first.messages.empty(); }));

    server.Signal(signal);
    ASSERT_TRUE(FramesUntil([&] { return first.ended() && second.ended(); }));
    for (Client* c : {&first, &second}) {
      EXPECT_TRUE(c->errors.empty()) << c->errors[0];
      ASSERT_EQ(c->closes.size(), 1u);
      EXPECT_EQ(c->closes[0], (std::pair<std::uint16_t, std::string>{1001, "server shutting down"}));
    }
    EXPECT_EQ(server.WaitExit(), 0);
    ASSERT_FALSE(server.lines.empty());
    EXPECT_EQ(server.lines.back(), "stopped");
  }
}

TEST_F(DemoServerTest, CommandLineMistakesAndABusyPortEndWithAClearError) {
  ServerProcess holder;
  ASSERT_GT(holder.port, 0) << holder.firstLine;
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string firstLine;
  } cases[] = {
      {{"--port", "x"}, 2, "skiff-demo-server: option --port wants a number from 0 to 65535, not \"x\""},
      {{"--port", "65536"}, 2, "skiff-demo-server: option --port wants a number from 0 to 65535, not \"65536\""},
      {{"--port"}, 2, "skiff-demo-server: option --port wants a port number"},
      {{"--host", "0.0.0.0"}, 2, "skiff-demo-server: unknown option \"--host\""},
      {{"--port", std::to_string(holder.port)},
       1,
       "skiff-demo-server: cannot listen on 127.0.0.1:" + std::to_string(holder.port) + ": Address already in use"},
  };
  for (const auto& c : cases) {
    ProcessResult r = RunProcess(kServer, c.args, 10s);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.firstLine);
  }
}

TEST_F(DemoServerTest, ListensOnTheAskedPort) {
  int port = skiff::test::FreePort();
  ServerProcess server({"--port", std::to_string(port)});
  EXPECT_EQ(server.firstLine, "listening on ws://127.0.0.1:" + std::to_string(port));
  Client client(server.url());
  EXPECT_TRUE(Opened(client));
}

// The analytics collector on the game port: the SDK's batches are kept once per event id, a
// batch sent again adds nothing, what is not a batch gets 400, GET /news is the lobby's page and
// other paths 404, and the game sessions keep their numbers (an HTTP request opens none).
TEST_F(DemoServerTest, CollectsAnalyticsEventsOnItsGamePortOncePerEventId) {
  ServerProcess server;
  ASSERT_GT(server.port, 0) << server.firstLine;
  const std::string http = "http://127.0.0.1:" + std::to_string(server.port);
  TempDir dir("skiff-demo-analytics");
  engine::AnalyticsConfig config;
  config.appId = "demo-test";
  config.server = http;
  config.folder = dir.path();
  engine::AnalyticsSdk sdk(config);
  sdk.Track("login");
  sdk.Track("lobby");
  ASSERT_TRUE(sdk.Flush(10s));
  EXPECT_TRUE(server.WaitForLine("analytics: 2 new event(s): login, lobby"));

  auto post = [&](const std::string& path, const std::string& body) {
    auto request = engine::WebRequest::Post(http + path, body, "application/json");
    request->Send();
    FramesUntil([&] { return request->isDone(); });
    return request->responseCode();
  };
  const std::string repeated = R"({"app_id":"a","device_id":"d","events":[{"id":"x-1","name":"ping"}]})";
  EXPECT_EQ(post("/track", repeated), 200);
  EXPECT_EQ(post("/track", repeated), 200);
  EXPECT_TRUE(server.WaitForLine("analytics: 0 new event(s), 1 already received"));
  EXPECT_EQ(post("/track", "not json"), 400);
  EXPECT_TRUE(server.WaitForLine("analytics: refused a /track body that is not a batch document"));
  EXPECT_EQ(post("/elsewhere", "{}"), 404);
  auto news = engine::WebRequest::Get(http + "/news");
  news->Send();
  FramesUntil([&] { return news->isDone(); });
  EXPECT_EQ(news->responseCode(), 200);
  EXPECT_NE(news->text().find("<title>Lobby news</title>"), std::string::npos) << news->text();

  Client client(server.url());
  ASSERT_TRUE(Opened(client));
  client.Send(kLoginRequest, LoginRequestBody("ann"));
  EXPECT_TRUE(server.WaitForLine("session 1: ann logged in"));

  server.Signal(SIGTERM);
  ASSERT_TRUE(FramesUntil([&] { return client.ended(); }));
  EXPECT_EQ(server.WaitExit(), 0);
  EXPECT_NE(std::find(server.lines.begin(), server.lines.end(), "analytics: collected 3 events: login, lobby, ping"),
            server.lines.end());
}

}  // namespace
}  // namespace skiff::test
