// WebSocketMgr against a server we did not write: Python's websockets on 127.0.0.1, driven by
// frames of the engine under its test clock (the client's poller runs at each frame start;
// the test plays the Lua side and pumps WebSocketMgr::Update() once per frame). Between
// frames with nothing to do the test waits on the network, never on a frame.
#include "net/WebSocketMgr.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "net/NetFrame.h"
#include "tests/support/EngineTest.h"
#include "tests/support/WsTestServer.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The hex text of a complete frame, in the form used by the server's "bin:" and "text:" steps and
// by the "GOT" lines it prints.
std::string FrameHex(int mainID, const Bytes& body) { return ToHex(EncodeNetFrame(mainID, body)); }

// WebSocketMgr is static, so the fixture resets it around each test and points its callbacks at
// the vectors below. Tests start a scripted server, connect, and run frames until those vectors
// hold what they wait for.
class WebSocketMgrServerTest : public EngineTest {
 protected:
  WebSocketMgrServerTest() : EngineTest(1.0 / 60.0) {}
  void SetUp() override {
    EngineTest::SetUp();
    // Clears what an earlier test left in the manager before this test's callbacks are set.
    WebSocketMgr::ResetForTests();
    WebSocketMgr::OnReceiveMessage = Callback<NetMessageQueue&>::FromFunction([this](NetMessageQueue& batch) {
      // The size is noted first because the loop then moves the messages out, leaving the batch
      // empty.
      batchSizes.push_back(batch.size());
      while (!batch.empty()) {
        received.push_back(std::move(batch.front()));
        batch.pop_front();
      }
    });
    WebSocketMgr::OnCloseCallback = Callback<std::uint16_t, std::string>::FromFunction(
        [this](std::uint16_t code, std::string reason) { closes.emplace_back(code, reason); });
    WebSocketMgr::OnErrorCallback = Callback<std::string>::FromFunction([this](std::string m) { errors.push_back(m); });
  }
  void TearDown() override {
    // The callbacks hold `this`, so they are dropped while the fixture still exists.
    WebSocketMgr::ResetForTests();
    EngineTest::TearDown();
  }
  std::vector<std::string> ErrorLines() const { return log.LinesOf(engine::LogLevel::Error); }

  // One frame as the game runs it: the engine frame (network poll first), then the pump.
  void Frame() {
    engine::Engine::Instance().Step();
    WebSocketMgr::Update();
  }
  // Frames until `done`; when a frame changed nothing, waits on the network for work.
  bool FramesUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    // Real time, not the test clock: the server is a separate process whose speed has nothing to
    // do with the frames stepped here.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // These counts do not shrink during the wait, so an equal sum after the frame means nothing
      // happened. The test then waits up to 20 ms on the network without advancing the test clock.
      std::size_t before = received.size() + closes.size() + errors.size() + opens;
      Frame();
      if (received.size() + closes.size() + errors.size() + opens == before && !done())
        engine::WebSocket::PollFor(20ms);
    }
    return true;
  }
  // Counts calls where a flag would hide a second one. CountFail keeps each message for the same
  // reason.
  Callback<> CountOpen() {
    return Callback<>::FromFunction([this] { ++opens; });
  }
  Callback<std::string> CountFail() {
    return Callback<std::string>::FromFunction([this](std::string m) { fails.push_back(m); });
  }

  std::vector<NetMessage> received;
  // The size of each batch as it was handed over, before it was emptied.
  std::vector<std::size_t> batchSizes;
  std::vector<std::pair<std::uint16_t, std::string>> closes;
  // `errors` collects from the manager-wide error callback, `fails` from the one passed to a
  // single connect call.
  std::vector<std::string> errors, fails;
  std::size_t opens = 0;
};

TEST_F(WebSocketMgrServerTest, ConnectsOnceAndGetsFramedMessagesEchoed) {
  WsTestServer server({"echo"});
  WebSocketMgr::ConnectGameServer(server.url(), CountOpen(), CountFail());
  // Also ends on a failure, so a refused connection shows at once and not after the whole time
  // limit.
  ASSERT_TRUE(FramesUntil([&] { return opens > 0 || !fails.empty(); }));
  ASSERT_EQ(opens, 1u);
  EXPECT_TRUE(WebSocketMgr::IsWebSocketStateOpen());
  WebSocketMgr::SendMessage(5, {1, 2, 3});
  WebSocketMgr::SendMessage(6, {});
  // A body above 125 bytes makes the WebSocket protocol use its longer length field, which the two
  // small messages do not reach.
  WebSocketMgr::SendMessage(5, Bytes(5000, 0xEE));
  // Two entries for three messages: the record goes by message ID, and 5 was sent twice.
  EXPECT_EQ(WebSocketMgr::MessageRecord().size(), 2u);
  ASSERT_TRUE(FramesUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received[0], (NetMessage{5, {1, 2, 3}}));
  EXPECT_EQ(received[1], (NetMessage{6, {}}));
  EXPECT_EQ(received[2], (NetMessage{5, Bytes(5000, 0xEE)}));
  EXPECT_TRUE(WebSocketMgr::MessageRecord().empty());  // every request answered
  // Extra frames in which a repeated open callback would show.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(opens, 1u);
  EXPECT_TRUE(fails.empty());
}

TEST_F(WebSocketMgrServerTest, ServerCloseReportsCodeAndReason) {
  // On while the close is handled, whose log line is looked up below. The result of the wait is
  // kept in `closed` so that the flag is off again before an ASSERT can leave the test.
  RuntimeDebug::IsEnable = true;
  WsTestServer server({"close:4001:kicked"});
  WebSocketMgr::ConnectGameServer(server.url(), CountOpen(), CountFail());
  bool closed = FramesUntil([&] { return !closes.empty(); });
  RuntimeDebug::IsEnable = false;
  ASSERT_TRUE(closed);
  EXPECT_EQ(opens, 1u);
  EXPECT_EQ(closes, (std::vector<std::pair<std::uint16_t, std::string>>{{4001, "kicked"}}));
  const auto errorLines = ErrorLines();
  EXPECT_NE(std::find(errorLines.begin(), errorLines.end(), "Socket Close:kicked"), errorLines.end());
  EXPECT_TRUE(WebSocketMgr::CheckConnectStateReconnect());
  EXPECT_FALSE(WebSocketMgr::IsWebSocketStateOpen());
}

TEST_F(WebSocketMgrServerTest, RefusedConnectCallsTheFailureOnce) {
  // A server is started just to learn a port and stopped again, which gives an address that
  // refuses connections.
  int port = 0;
  {
    WsTestServer gone({"hold"});
    port = gone.port();
  }  // stopped: nothing listens there now
  WebSocketMgr::ConnectGameServer("ws://127.0.0.1", port, CountOpen(), CountFail());
  // Waits for the close, not the failure: a refused connection is reported through the failure,
  // error and close callbacks, and the failure and error texts are the same.
  ASSERT_TRUE(FramesUntil([&] { return !closes.empty(); }));
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_NE(fails[0].find("refused"), std::string::npos) << fails[0];
  EXPECT_EQ(errors, fails);
  EXPECT_EQ(opens, 0u);
}

TEST_F(WebSocketMgrServerTest, MalformedFramesAreDroppedAndTheConnectionStays) {
  // The header is a four-byte length and a four-byte ID. ffffff00 reads as -256, so that frame is
  // dropped. 00001000 claims 4096 bytes where two follow, and message 9 is delivered with those
  // two.
  WsTestServer server({
      "bin:0000000100",                    // 5 bytes: shorter than the header
      "bin:ffffff00000000070102",          // negative length
      "bin:00001000000000090102",          // length larger than the body: the body that is there
      "text:" + FrameHex(8, {1}),          // text: ignored
      "bin:" + FrameHex(7, {0xAA, 0xBB}),  // fine
      "hold",
  });
  WebSocketMgr::ConnectGameServer(server.url(), CountOpen(), CountFail());
  // Two of the five frames count as messages: the one with the excessive length and the
  // well-formed one.
  ASSERT_TRUE(FramesUntil([&] { return received.size() == 2; }));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(received, (std::vector<NetMessage>{{9, {1, 2}}, {7, {0xAA, 0xBB}}}));
  std::vector<std::string> dropped;
  for (auto& line : ErrorLines())
    if (line.find("dropped") != std::string::npos) dropped.push_back(line);
  // The short frame and the one with the negative length, 4 + 4 + 2 = 10 bytes. The text frame is
  // ignored without such a line.
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_NE(dropped[0].find("5 bytes"), std::string::npos) << dropped[0];
  EXPECT_NE(dropped[1].find("10 bytes"), std::string::npos) << dropped[1];
  EXPECT_TRUE(WebSocketMgr::IsWebSocketStateOpen());
  EXPECT_TRUE(closes.empty());
}

TEST_F(WebSocketMgrServerTest, ReconnectAfterACloseKeepsWhatWasReceived) {
  // Each connection runs this script from the start: one frame with ID 1, then a wait for one
  // message, then the close.
  WsTestServer server({"bin:" + FrameHex(1, {}), "recv:1", "close:4000:again"});
  // While this is off, Update hands nothing to the callback and the messages stay in the queue.
  WebSocketMgr::IsReceiveMessage = false;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    WebSocketMgr::ConnectGameServer(server.url(), CountOpen(), CountFail());
    ASSERT_TRUE(FramesUntil([&] { return opens == static_cast<std::size_t>(attempt); }));
    // One message after the first connection and two after the second, so connecting again did not
    // empty the queue.
    ASSERT_TRUE(FramesUntil([&] { return WebSocketMgr::recQueue().size() == static_cast<std::size_t>(attempt); }));
    // The server waits for this before it closes, so the test decides when the connection ends.
    WebSocketMgr::SendMessage(2, {static_cast<std::uint8_t>(attempt)});
    ASSERT_TRUE(FramesUntil([&] { return closes.size() == static_cast<std::size_t>(attempt); }));
    EXPECT_EQ(server.ReadLine(), "GOT " + FrameHex(2, {static_cast<std::uint8_t>(attempt)}));
  }
  EXPECT_TRUE(WebSocketMgr::CheckConnectStateReconnect());
  EXPECT_TRUE(received.empty());
  // Delivery resumes and the two kept messages come first. The third connection sends one of its
  // own, hence "at least two".
  WebSocketMgr::IsReceiveMessage = true;
  WebSocketMgr::ConnectGameServer(server.url(), CountOpen(), CountFail());
  ASSERT_TRUE(FramesUntil([&] { return received.size() >= 2; }));
  EXPECT_EQ(received[0].MainID, 1);
  EXPECT_EQ(received[1].MainID, 1);
  EXPECT_TRUE(fails.empty());
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature.
#define SKIFF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested in its own #if because a compiler without __has_feature could not parse the call on the
// same line.
#define SKIFF_SANITIZED 1
#endif
#endif

TEST_F(WebSocketMgrServerTest, AMillionFramesArriveInOrderAHundredPerBatchWithBoundedQueues) {
#ifdef SKIFF_SANITIZED
  // The sanitizers slow each message some twentyfold; the same path is checked on a tenth
  // there, and on the full million in the plain build.
  constexpr std::size_t count = 100'000;
#else
  constexpr std::size_t count = 1'000'000;
#endif
  WsTestServer server({"flood:" + std::to_string(count) + ":12", "hold"});
  std::size_t maxQueued = 0;
  bool batchesFull = true;
  std::uint32_t next = 0;
  bool inOrder = true;
  // Replaces the fixture's handler, so the messages are checked and thrown away and do not pile up
  // in `received`.
  WebSocketMgr::OnReceiveMessage = Callback<NetMessageQueue&>::FromFunction([&](NetMessageQueue& batch) {
    batchSizes.push_back(batch.size());
    for (auto& m : batch) {
      // The first four bytes of the body are a running number, highest byte first: 00 00 01 02 is
      // 258. Each is widened to unsigned before the shift, as a byte from 0x80 up shifted by 24
      // would not fit a signed int.
      std::uint32_t seq = (std::uint32_t{m.Content[0]} << 24) | (std::uint32_t{m.Content[1]} << 16) |
                          (std::uint32_t{m.Content[2]} << 8) | m.Content[3];
      if (m.MainID != 7 || seq != next) inOrder = false;
      // Counts each message, in order or not, so `next` also tells when the whole flood has
      // arrived.
      ++next;
    }
    batch.clear();
  });
  WebSocketMgr::ConnectGameServer(server.url(), CountOpen(), CountFail());
  ASSERT_TRUE(FramesUntil([&] { return opens == 1; }));
  // FramesUntil is not used because the queue has to be measured between the engine step and the
  // pump.
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (next < count && std::chrono::steady_clock::now() < deadline) {
    engine::Engine::Instance().Step();
    // Taken after the step has filled the queue and before Update empties part of it, when it is
    // at its longest.
    std::size_t queued = WebSocketMgr::recQueue().size();
    maxQueued = std::max(maxQueued, queued);
    std::size_t batchesBefore = batchSizes.size();
    WebSocketMgr::Update();
    // A pump with messages waiting must call back exactly once: with 250 queued the batch holds
    // 100, with 30 it holds 30. An empty queue is not judged.
    if (queued > 0 &&
        (batchSizes.size() != batchesBefore + 1 || batchSizes.back() != std::min<std::size_t>(queued, 100)))
      batchesFull = false;
    // With nothing queued the test waits briefly on the network and does not spin through empty
    // frames.
    if (queued == 0) engine::WebSocket::PollFor(5ms);
  }
  ASSERT_EQ(next, count);
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(batchesFull);  // every pump delivered min(queued, 100)
  // No batch exceeds 100, so a million messages need at least 10,000 batches and the shorter run
  // 1,000.
  EXPECT_GE(batchSizes.size(), count / 100);
  // The queue may pass the limit by one message, but must not grow with the length of the flood.
  EXPECT_LE(maxQueued, static_cast<std::size_t>(WebSocketMgr::MaxQueuedReceiveMessages) + 1);
  EXPECT_TRUE(ErrorLines().empty());
}

}  // namespace
}  // namespace skiff::test
