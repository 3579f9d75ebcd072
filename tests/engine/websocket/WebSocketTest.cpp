// The WebSocket client against a server we did not write (Python's websockets) on 127.0.0.1:
// open/message/close/error events, close codes and reasons, refusal, time-outs, the message
// cap, paused reading, TLS verification, and URLs that are refused up front.
#include "engine/websocket/WebSocket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/support/WsTestServer.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

using namespace std::chrono_literals;

// Runs whole client connections against a scripted server and compares the events collected with
// what the script should cause. Each connection test creates a socket, attaches a Recorder, calls
// Connect and then spins PumpUntil until the awaited event has arrived. Nothing locks the
// Recorder's counters and lists, so the checks count on handlers running on the thread that polls.
// The handlers hold a pointer to the Recorder, which must stay at its address while they can still
// be called.
struct Recorder {
  int opens = 0;
  std::vector<std::pair<bool, std::vector<std::uint8_t>>> messages;
  std::vector<std::pair<std::uint16_t, std::string>> closes;
  std::vector<std::string> errors;

  void Attach(WebSocket& ws) {
    ws.OnOpen([this] { ++opens; });
    // `data` is only a view, so the bytes are copied to be compared after the handler has
    // returned.
    ws.OnMessage([this](bool binary, std::span<const std::uint8_t> data) {
      messages.emplace_back(binary, std::vector<std::uint8_t>(data.begin(), data.end()));
    });
    ws.OnClose([this](std::uint16_t code, const std::string& reason) { closes.emplace_back(code, reason); });
    ws.OnError([this](const std::string& message) { errors.push_back(message); });
  }
};

// Waits on the network (not on frames) until `done`, or gives up after `limit`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  // A steady clock keeps the limit right when the system time is changed.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds returns true without
  // polling, even with a limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Polling in short slices lets the condition be tested again about every 20 ms instead of once
    // at the end.
    WebSocket::PollFor(20ms);
  }
  return true;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  // Only the low eight bits of each value survive: 255 stays 255, while 256 would become 0.
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(WebSocketTest, EchoesBinaryMessagesInOrderAndClosesNormally) {
  WsTestServer server({"echo"});
  auto ws = WebSocket::Create(server.url());
  Recorder events;
  events.Attach(*ws);
  EXPECT_EQ(ws->state(), WebSocketState::Connecting);
  ws->Connect();
  // An error ends the wait too, so a failed connect shows up in the next check instead of using up
  // the ten seconds.
  ASSERT_TRUE(PumpUntil([&] { return events.opens > 0 || !events.errors.empty(); }));
  ASSERT_EQ(events.opens, 1);
  EXPECT_EQ(ws->state(), WebSocketState::Open);

  // The sizes cover the edges of framing: an empty message must still arrive as a message, and
  // 70000 bytes is over 65535, the largest length that fits the 16-bit length field.
  const std::vector<std::vector<std::uint8_t>> sent = {Bytes({1, 2, 3}), {}, std::vector<std::uint8_t>(70000, 0xAB)};
  for (const auto& m : sent) ws->Send(m);
  ASSERT_TRUE(PumpUntil([&] { return events.messages.size() == sent.size(); }));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // The first member is the binary flag, which has to survive the echo along with the bytes.
    EXPECT_TRUE(events.messages[i].first);
    EXPECT_EQ(events.messages[i].second, sent[i]) << "message " << i;
  }
  // Close only starts the closing handshake. The state stays Closing until polling has brought in
  // the server's answer, and Closed is checked after the close event.
  ws->Close(1000, "bye");
  EXPECT_EQ(ws->state(), WebSocketState::Closing);
  ASSERT_TRUE(PumpUntil([&] { return !events.closes.empty(); }));
  EXPECT_EQ(events.closes.size(), 1u);
  EXPECT_EQ(events.closes[0].first, 1000);
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
  // The streamed `errors[0]` is evaluated only when the assertion fails, and then the list has an
  // element.
  EXPECT_TRUE(events.errors.empty()) << events.errors[0];
  EXPECT_EQ(events.opens, 1);
}

struct ServerClose {
  int code;
  std::string reason;
};

class WebSocketServerCloseTest : public ::testing::TestWithParam<ServerClose> {};

TEST_P(WebSocketServerCloseTest, ReportsTheServersCodeAndReason) {
  const auto& c = GetParam();
  // The script line is put together from the parameter: code 4001 with reason "kicked" gives
  // "close:4001:kicked".
  WsTestServer server({"close:" + std::to_string(c.code) + ":" + c.reason});
  auto ws = WebSocket::Create(server.url());
  Recorder events;
  events.Attach(*ws);
  ws->Connect();
  ASSERT_TRUE(PumpUntil([&] { return !events.closes.empty(); }));
  EXPECT_EQ(events.opens, 1);
  EXPECT_EQ(events.closes[0].first, c.code);
  EXPECT_EQ(events.closes[0].second, c.reason);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
}

// The three cases are a normal close without a reason, a code from the range left to applications
// (4000 to 4999), and a reason outside ASCII, whose five characters take 15 bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(Codes, WebSocketServerCloseTest,
                         ::testing::Values(ServerClose{1000, ""}, ServerClose{4001, "kicked"},
                                           ServerClose{1011, "服务器维护"}));

TEST(WebSocketTest, DeliversTextMessagesWithTheTextFlag) {
  WsTestServer server({"text:hello", "bin:0102", "hold"});
  auto ws = WebSocket::Create(server.url());
  Recorder events;
  events.Attach(*ws);
  ws->Connect();
  ASSERT_TRUE(PumpUntil([&] { return events.messages.size() == 2; }));
  EXPECT_FALSE(events.messages[0].first);
  EXPECT_EQ(std::string(events.messages[0].second.begin(), events.messages[0].second.end()), "hello");
  EXPECT_TRUE(events.messages[1].first);
  EXPECT_EQ(events.messages[1].second, Bytes({1, 2}));
}

TEST(WebSocketTest, RefusedConnectGivesOneErrorThenClose) {
  int port = 0;
  {
    // A port that was just free and has no listener.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which makes bind pick a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // The structure still says port 0 after bind, so the chosen number has to be read back from
    // the socket.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // listen was never called and the socket is closed before the client starts, so the connect is
    // turned down at once.
    close(s);
  }
  auto ws = WebSocket::Create("ws://127.0.0.1:" + std::to_string(port) + "/");
  Recorder events;
  events.Attach(*ws);
  ws->Connect();
  ASSERT_TRUE(PumpUntil([&] { return !events.closes.empty(); }));
  // The wait above was for the close event, so the single error must have been reported by the
  // time the close was seen.
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_NE(events.errors[0].find("refused"), std::string::npos) << events.errors[0];
  EXPECT_EQ(events.opens, 0);
  EXPECT_EQ(events.closes.size(), 1u);
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
}

TEST(WebSocketTest, HandshakeThatNeverAnswersTimesOut) {
  // The kernel completes TCP connects to a listening socket that never accepts, so the
  // client gets as far as its upgrade request and then hears nothing.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 4), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  WebSocketOptions options;
  // 300 ms is far below the ten seconds PumpUntil allows, so the client's own timer has to end the
  // attempt.
  options.handshakeTimeout = 300ms;
  auto ws = WebSocket::Create("ws://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/", options);
  Recorder events;
  events.Attach(*ws);
  ws->Connect();
  // The result is stored first because a failing ASSERT leaves the test at once, and the listening
  // socket has to be closed before that.
  bool ended = PumpUntil([&] { return !events.closes.empty(); });
  close(s);
  ASSERT_TRUE(ended);
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_NE(events.errors[0].find("handshake"), std::string::npos) << events.errors[0];
  EXPECT_NE(events.errors[0].find("timed out"), std::string::npos) << events.errors[0];
  EXPECT_EQ(events.opens, 0);
}

TEST(WebSocketTest, MessageOverTheCapFailsTheConnectionWithAClearError) {
  WsTestServer server(
      {"bin:" + ToHex(std::vector<std::uint8_t>(100, 1)), "bin:" + ToHex(std::vector<std::uint8_t>(3000, 2)), "hold"});
  WebSocketOptions options;
  // The cap lies between the two scripted messages of 100 and 3000 bytes, so the first must be
  // delivered and the second must end the connection.
  options.maxMessageSize = 1000;
  auto ws = WebSocket::Create(server.url(), options);
  Recorder events;
  events.Attach(*ws);
  ws->Connect();
  ASSERT_TRUE(PumpUntil([&] { return !events.closes.empty(); }));
  ASSERT_EQ(events.messages.size(), 1u);  // the small one got through
  EXPECT_EQ(events.messages[0].second.size(), 100u);
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_NE(events.errors[0].find("1000 bytes"), std::string::npos) << events.errors[0];
  // 1009 is the protocol's close code for a message that is too big.
  EXPECT_EQ(events.closes[0].first, 1009);
}

TEST(WebSocketTest, PausedReadingHoldsMessagesUntilResumed) {
  // The server floods 40 frames, then waits for one message from us, then closes.
  WsTestServer server({"flood:40:12", "recv:1", "close:1000:done"});
  auto ws = WebSocket::Create(server.url());
  Recorder events;
  events.Attach(*ws);
  // This handler works beside the Recorder's and counts on running after it: when the third
  // message comes in, the list already has three entries, so reading pauses right there. Run the
  // other way round, it would let a fourth message through.
  ws->OnMessage([&](bool, std::span<const std::uint8_t>) {
    if (events.messages.size() == 3) ws->SetReadPaused(true);
  });
  ws->Connect();
  ASSERT_TRUE(PumpUntil([&] { return events.messages.size() >= 3; }));
  EXPECT_TRUE(ws->readPaused());
  // Pausing holds back only the incoming direction, so this message must still reach the server.
  ws->Send(Bytes({9}));
  // Once the server has our message, its flood and close frame are already on the way.
  std::string got;
  // The same thread has to flush the write and wait for the server's output, so the loop switches
  // between short turns of both. An empty line means that nothing has been printed yet.
  while (got.empty()) {
    WebSocket::PollFor(20ms);  // lets our write go out
    got = server.ReadLine(50ms);
  }
  EXPECT_EQ(got, "GOT 09");
  // About 100 ms of further polling gives any message that slips past the pause time to show up.
  for (int i = 0; i < 10; ++i) WebSocket::PollFor(10ms);
  EXPECT_EQ(events.messages.size(), 3u);
  // The close event is held back as well, since it must not overtake messages that are still
  // waiting.
  EXPECT_TRUE(events.closes.empty());
  ws->SetReadPaused(false);
  ASSERT_TRUE(PumpUntil([&] { return !events.closes.empty(); }));
  ASSERT_EQ(events.messages.size(), 40u);
  // The last of the twelve bytes in a frame carries the frame's index, 0 for the first and 39 for
  // the last, so this proves that none was lost or moved.
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(events.messages[i].second[11], i) << i;
  EXPECT_EQ(events.closes[0].second, "done");
}

TEST(WebSocketTest, QueuedSendsGoOutBeforeTheClose) {
  WsTestServer server({"recv:3", "hold"});
  auto ws = WebSocket::Create(server.url());
  Recorder events;
  events.Attach(*ws);
  ws->Connect();
  ASSERT_TRUE(PumpUntil([&] { return events.opens == 1; }));
  ws->Send(Bytes({1}));
  ws->Send(Bytes({2}));
  ws->Send(Bytes({3}));
  // No poll runs between the sends and this call, so the three messages may still be queued. Close
  // must let them out before its own frame.
  ws->Close(4000, "done");
  ws->Send(Bytes({4}));  // after Close: ignored
  ASSERT_TRUE(PumpUntil([&] { return !events.closes.empty(); }));
  EXPECT_EQ(events.closes[0].first, 4000);
  EXPECT_EQ(server.ReadLine(), "GOT 01");
  EXPECT_EQ(server.ReadLine(), "GOT 02");
  EXPECT_EQ(server.ReadLine(), "GOT 03");
}

TEST(WebSocketTest, DroppingTheHandleRaisesNothingMore) {
  WsTestServer server({"bin:01", "hold"});
  // The Recorder lives outside the inner block, so it outlasts the handle and would count an event
  // raised after the handle is gone.
  Recorder events;
  {
    auto ws = WebSocket::Create(server.url());
    events.Attach(*ws);
    ws->Connect();
  }
  // Some 200 ms of polling gives the abandoned connection time to finish its handshake and
  // deliver, if anything still kept it going.
  for (int i = 0; i < 20; ++i) WebSocket::PollFor(10ms);
  EXPECT_EQ(events.opens, 0);
  EXPECT_TRUE(events.messages.empty());
  EXPECT_TRUE(events.closes.empty());
  EXPECT_TRUE(events.errors.empty());
}

TEST(WebSocketTest, RefusesUrlsItCannotUse) {
  // A bad URL throws from Create instead of raising an error event later. The cases include a
  // foreign scheme, no host, ports 0 and 65536 (one past the highest), a port with a letter, user
  // information, an unclosed IPv6 bracket and no scheme at all.
  for (const char* url : {"http://127.0.0.1/", "ws://", "ws://:80/", "ws://host:0/", "ws://host:65536/",
                          "ws://host:8a/", "ws://user@host/", "ws://[::1/", "127.0.0.1:80"}) {
    EXPECT_THROW(WebSocket::Create(url), std::invalid_argument) << url;
  }
  // Connect is not called here, so only the acceptance of the URL is tested and nothing has to
  // listen at these addresses.
  for (const char* url : {"ws://host/", "ws://host:1", "wss://host:443/path?q=1", "ws://[::1]:8080/x"}) {
    EXPECT_NO_THROW(WebSocket::Create(url)) << url;
  }
}

// ---- TLS ----

class WebSocketTlsTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the key and certificate are made a single time and shared by
  // its tests.
  static void SetUpTestSuite() {
    // The process id in the name keeps test runs that overlap out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("skiff-wss-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
        " -addext subjectAltName=DNS:localhost -keyout " +
        (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a test certificate";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  static inline std::filesystem::path dir;
};

struct TlsCase {
  const char* name;
  const char* host;
  bool trustTestCertificate;
  bool verify;
  // The expected outcome: true if the connection should open, false if the TLS handshake should
  // fail.
  bool opens;
};

TEST_F(WebSocketTlsTest, VerifiesTheServerCertificateAndName) {
  WsTestServer server({"echo"}, {"--tls", (dir / "cert.pem").string(), (dir / "key.pem").string()});
  const TlsCase cases[] = {
      {"trusted, right name", "localhost", true, true, true},
      {"not in the system store", "localhost", false, true, false},
      {"trusted, wrong name", "127.0.0.1", true, true, false},
      {"verification turned off", "127.0.0.1", false, false, true},
  };
  for (const auto& c : cases) {
    WebSocketOptions options;
    options.verifyPeer = c.verify;
    // A self-signed certificate is its own issuer, so the same file serves as the trusted root.
    if (c.trustTestCertificate) options.caFile = (dir / "cert.pem").string();
    // All four cases reach the same server, and only the name used for it and the options differ.
    auto ws = WebSocket::Create(server.url("wss", c.host), options);
    Recorder events;
    events.Attach(*ws);
    ws->Connect();
    ASSERT_TRUE(PumpUntil([&] { return events.opens > 0 || !events.closes.empty(); })) << c.name;
    EXPECT_EQ(events.opens == 1, c.opens) << c.name;
    if (c.opens) {
      // An echo through the open connection shows that data flows after the handshake too, also
      // with verification off.
      ws->Send(Bytes({7, 7}));
      ASSERT_TRUE(PumpUntil([&] { return !events.messages.empty(); })) << c.name;
      EXPECT_EQ(events.messages[0].second, Bytes({7, 7})) << c.name;
    } else {
      ASSERT_EQ(events.errors.size(), 1u) << c.name;
      EXPECT_NE(events.errors[0].find("TLS handshake"), std::string::npos) << c.name << ": " << events.errors[0];
    }
  }
}

}  // namespace
}  // namespace skiff::test
