// WebSocketMgr on an in-process fake connection: framing, the request record, the receive
// queues and batches, holding delivery, shut-down, one-shot callbacks, reconnects, dropped
// unreadable frames and flow control.
#include "net/WebSocketMgr.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/lua/Lua.h"
#include "net/NetFrame.h"
#include "net/wrap_net.h"
#include "tests/net/FakeWebSocket.h"
#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The manager's state is static, so each test starts and ends with a reset. The factory hands out
// fakes kept in made, and the default handler copies each batch into batches. Tests raise
// connection events on a fake by hand and call Update once per pump, so no test depends on a
// network or on timing.
class WebSocketMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WebSocketMgr::ResetForTests();
    // Throwing stands in for a connection that cannot be made: the one-shot callback test passes
    // "not a url" and looks for that text in the failure callback. The lambda captures the
    // fixture, so the manager must not call it once the test has ended.
    WebSocketMgr::SetConnectionFactory([this](const std::string& url) {
      if (!url.starts_with("ws")) throw std::invalid_argument("not a ws:// or wss:// URL: " + url);
      auto c = std::make_shared<FakeWebSocket>(url);
      made.push_back(c);
      return c;
    });
    // The argument is the manager's own queue, reused for later batches, so the messages are
    // copied out. Clearing it marks them all as taken, as a handler that dequeues everything
    // would.
    WebSocketMgr::OnReceiveMessage = Callback<NetMessageQueue&>::FromFunction([this](NetMessageQueue& batch) {
      batches.emplace_back(batch.begin(), batch.end());
      batch.clear();
    });
    // This flag is global to the process, so TearDown switches it off again and later tests do not
    // inherit it.
    RuntimeDebug::IsEnable = true;
  }
  void TearDown() override {
    RuntimeDebug::IsEnable = false;
    WebSocketMgr::ResetForTests();
  }

  // Takes a connection all the way to open. The returned reference stays valid after the manager
  // lets go of the connection, because made shares ownership until the fixture is destroyed.
  FakeWebSocket& Open(const std::string& url = "ws://game/") {
    WebSocketMgr::ConnectGameServer(url, {}, {});
    made.back()->RaiseOpen();
    return *made.back();
  }
  // Encodes a real frame and raises it as binary, so the manager's own unframing runs. Raising
  // only queues the message; a handler sees it at the next Update that is allowed to deliver.
  static void Receive(FakeWebSocket& c, int mainID, const Bytes& body = {}) {
    c.RaiseMessage(true, EncodeNetFrame(mainID, body));
  }
  // at() throws when batch i was never delivered, so a missing batch fails the test instead of
  // reading past the end.
  std::vector<int> BatchIds(std::size_t i) const {
    std::vector<int> ids;
    for (auto& m : batches.at(i)) ids.push_back(m.MainID);
    return ids;
  }

  // In order of connecting, so back() is the newest. Keeping replaced and shut-down connections
  // here lets tests raise late events on them.
  std::vector<std::shared_ptr<FakeWebSocket>> made;
  std::vector<std::vector<NetMessage>> batches;
  std::vector<std::string> Errors() const { return log.LinesOf(engine::LogLevel::Error); }
  // Every line but errors.
  std::vector<std::string> Infos() const { return log.LinesOf({engine::LogLevel::Info, engine::LogLevel::Exception}); }
  // Tests that compare whole lists of lines call Clear after their preparation, so that lines from
  // connecting do not count.
  LogCapture log;
};

// Sending has two stages: SendMessage frames the body and puts it in sendQueue, and Update passes
// it to the connection. The empty c.sent before the pump proves that SendMessage does not write
// directly.
TEST_F(WebSocketMgrTest, SendMessageFramesTheBodyAndTheNextPumpSendsIt) {
  auto& c = Open();
  Bytes body = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  WebSocketMgr::SendMessage(1001, body);
  // The first four bytes are a big-endian length that counts the id and the body but not itself: 4
  // + 10 = 14 = 0x0E. The next four are the id: 1001 = 0x3E9.
  Bytes frame = {0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x03, 0xE9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // This has to be an ASSERT, since front() on an empty queue is undefined.
  ASSERT_EQ(WebSocketMgr::sendQueue().size(), 1u);
  EXPECT_EQ(WebSocketMgr::sendQueue().front(), frame);
  EXPECT_TRUE(c.sent.empty());
  WebSocketMgr::Update();
  EXPECT_EQ(c.sent, std::vector<Bytes>{frame});
  EXPECT_TRUE(WebSocketMgr::sendQueue().empty());
}

TEST_F(WebSocketMgrTest, SendingIsSpreadOverPumpsByTheLimit) {
  auto& c = Open();
  // With seven frames waiting and at most three per pump, the running totals are 3, 6 and 7. The
  // fourth pump finds the queue empty and the total stays at 7.
  WebSocketMgr::MaxSendMessageCountPreFrame = 3;
  for (int i = 0; i < 7; ++i) WebSocketMgr::SendMessage(i, {});
  std::vector<std::size_t> sentAfter;
  for (int i = 0; i < 4; ++i) {
    WebSocketMgr::Update();
    sentAfter.push_back(c.sent.size());
  }
  EXPECT_EQ(sentAfter, (std::vector<std::size_t>{3, 6, 7, 7}));
  // The ids were sent as 0 to 6, so finding id i at position i shows that splitting the queue over
  // several pumps keeps the order.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(DecodeNetFrame(c.sent[static_cast<std::size_t>(i)]).message->MainID, i);
}

// A refused send must leave no trace: no frame in the queue, no entry in the request record and no
// OnMessageRecord call. Otherwise CheckMessage would wait for an answer to a request that never
// left.
TEST_F(WebSocketMgrTest, SendWithoutAnOpenConnectionQueuesNothing) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* line;
    bool asError;
  };
  // The log level depends on the state: having no connection object gives an ordinary line, while
  // a connection that exists but is not open gives an error. A closed connection belongs to the
  // second kind, because the close event does not remove it from the manager.
  const Case cases[] = {
      {"no connection", [] {}, "webSocket连接不存在.", false},
      {"still connecting", [] { WebSocketMgr::ConnectGameServer("ws://game/", {}, {}); }, "webSocket不处于open状态",
       true},
      {"closed", [this] { Open().RaiseClose(1000, ""); }, "webSocket不处于open状态", true},
  };
  for (const auto& c : cases) {
    // Without the reset, the connection of the previous case would still be current. The factory
    // is set again after it, this time without the URL check.
    WebSocketMgr::ResetForTests();
    WebSocketMgr::SetConnectionFactory([this](const std::string& url) {
      made.push_back(std::make_shared<FakeWebSocket>(url));
      return made.back();
    });
    int records = 0;
    WebSocketMgr::OnMessageRecord = Callback<int>::FromFunction([&](int) { ++records; });
    c.setUp();
    // Cleared after the preparation, since the check below expects the refusal to be the only line
    // at its level.
    log.Clear();
    WebSocketMgr::SendMessage(5, {1});
    EXPECT_TRUE(WebSocketMgr::sendQueue().empty()) << c.name;
    EXPECT_TRUE(WebSocketMgr::MessageRecord().empty()) << c.name;
    EXPECT_EQ(records, 0) << c.name;
    EXPECT_EQ(c.asError ? Errors() : Infos(), std::vector<std::string>{c.line}) << c.name;
  }
}

TEST_F(WebSocketMgrTest, ReceivedFrameIsUnframedAndDelivered) {
  auto& c = Open();
  // Length 6 covers the 4 id bytes and the 2 body bytes; the id is 7. The text frame that follows
  // is just as well formed, so only its kind can be the reason that it is missing from the batch.
  c.RaiseMessage(true, {0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x07, 0xAA, 0xBB});
  c.RaiseMessage(false, {0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x08, 0xAA, 0xBB});  // text: ignored
  WebSocketMgr::Update();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<NetMessage>{{7, {0xAA, 0xBB}}}));
}

TEST_F(WebSocketMgrTest, UnreadableFramesAreDroppedWithOneLineAndTheConnectionStays) {
  auto& c = Open();
  // The frames are an empty one, one shorter than the 8 header bytes, and one whose length field
  // has its top bit set. That length is negative if read as signed and over two billion if not, so
  // it cannot fit a 10-byte frame.
  const std::pair<Bytes, const char*> bad[] = {
      {{}, "0 bytes"},
      {{0, 0, 0, 1, 0}, "5 bytes"},
      {{0x80, 0, 0, 0, 0, 0, 0, 7, 1, 2}, "10 bytes"},
  };
  for (const auto& [frame, size] : bad) {
    log.Clear();
    c.RaiseMessage(true, frame);
    ASSERT_EQ(Errors().size(), 1u) << size;
    // The error line has to name the size of the dropped frame; the rest of its text is left open.
    EXPECT_NE(Errors()[0].find(size), std::string::npos) << Errors()[0];
  }
  // A good frame after the bad ones shows that the connection is still in use, and the empty
  // closeRequests shows that the manager did not ask to close it.
  Receive(c, 3, {1});
  WebSocketMgr::Update();
  EXPECT_TRUE(c.closeRequests.empty());
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<NetMessage>{{3, {1}}}));
}

// Relies on the default limit of 100 messages per pump. sizes holds the number of batches after
// each pump; it stays at 3 on the fourth because the handler is not called when nothing is
// waiting.
TEST_F(WebSocketMgrTest, TwoHundredFiftyMessagesArriveAsHundredHundredFifty) {
  auto& c = Open();
  for (int i = 0; i < 250; ++i) Receive(c, i);
  std::vector<std::size_t> sizes;
  for (int pump = 0; pump < 4; ++pump) {
    WebSocketMgr::Update();
    sizes.push_back(batches.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 3, 3}));
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].size(), 100u);
  EXPECT_EQ(batches[1].size(), 100u);
  EXPECT_EQ(batches[2].size(), 50u);
  // The counter runs on across the batches, so a message lost, repeated or moved at a batch border
  // would show as a wrong id.
  int expected = 0;
  for (auto& b : batches)
    for (auto& m : b) EXPECT_EQ(m.MainID, expected++);
}

TEST_F(WebSocketMgrTest, HeldDeliveryReleasesOrdinaryThenNotPauseInOnePump) {
  auto table = std::make_shared<std::unordered_map<int, int>>();
  WebSocketMgr::SetNotPauseMessage(table);
  (*table)[90] = 1;  // the caller's own table: later changes count
  // Messages are sorted on arrival: ids found in the table go to notPauseRecQueue, the others to
  // recQueue. While IsReceiveMessage is false, pumps deliver neither queue, not even the ids in
  // the table.
  auto& c = Open();
  WebSocketMgr::IsReceiveMessage = false;
  Receive(c, 1);
  Receive(c, 90);
  Receive(c, 2);
  Receive(c, 90);
  WebSocketMgr::Update();
  WebSocketMgr::Update();
  EXPECT_TRUE(batches.empty());
  EXPECT_EQ(WebSocketMgr::recQueue().size(), 2u);
  EXPECT_EQ(WebSocketMgr::notPauseRecQueue().size(), 2u);
  WebSocketMgr::IsReceiveMessage = true;
  // One pump hands over two batches, the ordinary one first. Arrival order therefore holds only
  // within a queue: the first 90 came before 2 but is delivered after it.
  WebSocketMgr::Update();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(BatchIds(0), (std::vector<int>{1, 2}));
  EXPECT_EQ(BatchIds(1), (std::vector<int>{90, 90}));
}

TEST_F(WebSocketMgrTest, TheSameBatchQueueIsReusedAndLeftoversAreDiscarded) {
  auto& c = Open();
  const NetMessageQueue* seen = nullptr;
  bool sameEveryTime = true;
  std::vector<std::size_t> sizes;
  // Comparing addresses shows that the handler gets the same queue object each time. A script may
  // thus keep a reference to it, but must not expect its contents to last beyond the next batch.
  WebSocketMgr::OnReceiveMessage = Callback<NetMessageQueue&>::FromFunction([&](NetMessageQueue& batch) {
    if (seen && seen != &batch) sameEveryTime = false;
    seen = &batch;
    sizes.push_back(batch.size());
    batch.pop_front();  // takes one, leaves the rest
  });
  WebSocketMgr::MaxReceiveMessageCountPreFrame = 3;
  for (int i = 0; i < 6; ++i) Receive(c, i);
  // The first batch is 0, 1, 2; the handler takes 0 and leaves 1 and 2. The second pump drops
  // those and delivers 3, 4, 5, so the size is 3 again and not 5. Taking 3 leaves 4 and 5.
  WebSocketMgr::Update();
  WebSocketMgr::Update();
  EXPECT_TRUE(sameEveryTime);
  EXPECT_EQ(seen, &WebSocketMgr::curFrameRecQueue());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3}));
  EXPECT_EQ(WebSocketMgr::curFrameRecQueue().size(), 2u);  // the second batch's leftovers
  EXPECT_EQ(WebSocketMgr::curFrameRecQueue().front().MainID, 4);
}

// The record maps an id to its number of unanswered sends, while OnMessageRecord reports how many
// different ids are waiting. Sending 5, 5, 6 therefore reports 1, 1, 2. Answers count on arrival;
// no Update is needed.
TEST_F(WebSocketMgrTest, RequestRecordCountsSendsAndAnswers) {
  auto& c = Open();
  std::vector<int> reported;
  WebSocketMgr::OnMessageRecord = Callback<int>::FromFunction([&](int n) { reported.push_back(n); });
  WebSocketMgr::SendMessage(5, {});
  WebSocketMgr::SendMessage(5, {});
  WebSocketMgr::SendMessage(6, {});
  EXPECT_EQ(reported, (std::vector<int>{1, 1, 2}));
  EXPECT_FALSE(WebSocketMgr::CheckMessage(5));
  // The first answer lowers the count of id 5 from 2 to 1, so two ids are still waiting. The
  // second removes the entry, which leaves only id 6 and makes CheckMessage(5) true.
  Receive(c, 5);
  EXPECT_EQ(reported.back(), 2);
  EXPECT_EQ(WebSocketMgr::MessageRecord().at(5), 1);
  Receive(c, 5);
  EXPECT_EQ(reported.back(), 1);
  EXPECT_TRUE(WebSocketMgr::CheckMessage(5));
  Receive(c, 77);  // no entry: nothing reported
  EXPECT_EQ(reported.size(), 5u);
}

// Exclusion affects the bookkeeping only: the frame for id 6 is still queued for sending. Id 6 is
// the piece after the space, so the test also depends on blanks being trimmed.
TEST_F(WebSocketMgrTest, ExcludedIdsAreNeitherCountedNorAnswered) {
  auto& c = Open();
  WebSocketMgr::SetExcludeMessage("5, 6");
  std::vector<int> reported;
  WebSocketMgr::OnMessageRecord = Callback<int>::FromFunction([&](int n) { reported.push_back(n); });
  WebSocketMgr::SendMessage(6, {});
  EXPECT_EQ(WebSocketMgr::sendQueue().size(), 1u);
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(WebSocketMgr::MessageRecord().empty());
  Receive(c, 6);
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(WebSocketMgr::CheckMessage(6));
}

TEST_F(WebSocketMgrTest, ExcludeMessageParsesOrRaisesKeepingThePiecesBefore) {
  struct Case {
    const char* text;
    bool raises;
    std::vector<int> list;
  };
  // Blanks and a sign are accepted around a number. An empty piece, a fraction, other text, or a
  // value such as 2147483648, one above the largest 32-bit int, raises. "1,x,3" keeps the 1 read
  // before the failure.
  const Case cases[] = {
      {"5, 6", false, {5, 6}},  {" -7 ,+8,\t9 ", false, {-7, 8, 9}},
      {"", true, {}},           {"1,x,3", true, {1}},
      {"1,,2", true, {1}},      {"4,", true, {4}},
      {"2147483648", true, {}}, {"1.5", true, {}},
  };
  for (const auto& c : cases) {
    // Starting from a known list shows that the old one is dropped even when parsing raises: the
    // empty text leaves an empty list, not 100.
    WebSocketMgr::SetExcludeMessage("100");
    if (c.raises) EXPECT_THROW(WebSocketMgr::SetExcludeMessage(c.text), std::invalid_argument) << c.text;
    else EXPECT_NO_THROW(WebSocketMgr::SetExcludeMessage(c.text)) << c.text;
    const auto& list = WebSocketMgr::excludeMessageID();
    // Only the first size elements of buffer are compared, as size and not the buffer's length
    // says how many ids are valid.
    EXPECT_EQ(std::vector<int>(list.buffer.begin(), list.buffer.begin() + list.size), c.list) << c.text;
  }
}

// The callbacks given to ConnectGameServer belong to one attempt: the first outcome, open or
// error, uses up both. OnOpenCallback and OnErrorCallback are lasting and hear each event.
TEST_F(WebSocketMgrTest, OneShotCallbacksAndEveryOpenCallback) {
  int opens = 0, succeeded = 0;
  std::vector<std::string> failed, errorsSeen;
  WebSocketMgr::OnOpenCallback = Callback<>::FromFunction([&] { ++opens; });
  WebSocketMgr::OnErrorCallback = Callback<std::string>::FromFunction([&](std::string m) { errorsSeen.push_back(m); });
  auto ok = Callback<>::FromFunction([&] { ++succeeded; });
  auto fail = Callback<std::string>::FromFunction([&](std::string m) { failed.push_back(m); });

  WebSocketMgr::ConnectGameServer("ws://a/", ok, fail);
  EXPECT_EQ(made.back()->connects, 1);
  made.back()->RaiseOpen();
  made.back()->RaiseOpen();
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(succeeded, 1);
  made.back()->RaiseError("late");
  EXPECT_TRUE(failed.empty());  // cleared by the open

  WebSocketMgr::ConnectGameServer("ws://b/", ok, fail);
  made.back()->RaiseError("refused");
  made.back()->RaiseError("again");
  made.back()->RaiseOpen();
  EXPECT_EQ(failed, std::vector<std::string>{"refused"});
  EXPECT_EQ(succeeded, 1);  // cleared by the failure
  EXPECT_EQ(errorsSeen, (std::vector<std::string>{"late", "refused", "again"}));

  // The factory throws here, so no connection exists to raise an error. The manager turns the
  // exception into the failure callback before ConnectGameServer returns.
  WebSocketMgr::ConnectGameServer("not a url", ok, fail);
  EXPECT_EQ(failed.size(), 2u);
  EXPECT_NE(failed.back().find("not a url"), std::string::npos) << failed.back();
}

// The success callback connects again while the manager is still handling the first open. The
// stored callbacks must be cleared before the call; clearing them afterwards would erase again,
// and second would stay 0.
TEST_F(WebSocketMgrTest, SuccessCallbackMayConnectAgain) {
  int second = 0;
  auto again = Callback<>::FromFunction([&] { ++second; });
  WebSocketMgr::ConnectGameServer(
      "ws://a/", Callback<>::FromFunction([&] { WebSocketMgr::ConnectGameServer("ws://b/", again, {}); }), {});
  made.back()->RaiseOpen();
  ASSERT_EQ(made.size(), 2u);
  made.back()->RaiseOpen();
  EXPECT_EQ(second, 1);
}

// The overload with a port joins it to the address as ":9000" and first asks the current
// connection to close. The overload without a port leaves the old connection open.
TEST_F(WebSocketMgrTest, ConnectWithPortClosesTheCurrentConnection) {
  auto& first = Open("ws://a");
  log.Clear();
  WebSocketMgr::ConnectGameServer("ws://b", 9000, {}, {});
  EXPECT_EQ(first.closeRequests.size(), 1u);
  EXPECT_EQ(made.back()->url(), "ws://b:9000");
  EXPECT_EQ(Infos(), (std::vector<std::string>{"webSocket连接已经建立.", "当前连接地址为：ws://b:9000"}));
}

TEST_F(WebSocketMgrTest, ReplacedConnectionStillReachesTheHandlers) {
  auto& old = Open("ws://a/");
  std::vector<std::string> closes;
  WebSocketMgr::OnCloseCallback = Callback<std::uint16_t, std::string>::FromFunction(
      [&](std::uint16_t code, std::string why) { closes.push_back(std::to_string(code) + " " + why); });
  auto& now = Open("ws://b/");
  EXPECT_TRUE(old.closeRequests.empty());  // neither closed nor detached
  // Both connections feed the same queue, so one batch holds a message from each, in order of
  // arrival.
  Receive(old, 11);
  Receive(now, 12);
  // The close event of the replaced connection is reported too, although the newer one is open. A
  // close handler can therefore not assume that the current connection was lost.
  old.RaiseClose(4000, "old one");
  WebSocketMgr::Update();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(BatchIds(0), (std::vector<int>{11, 12}));
  EXPECT_EQ(closes, std::vector<std::string>{"4000 old one"});
  const auto errors = Errors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Socket Close:old one"), errors.end());
}

TEST_F(WebSocketMgrTest, ShutDownKeepsQueuesAndTheNextOpenDropsUnsentFrames) {
  auto& c = Open();
  std::vector<std::string> order;
  WebSocketMgr::OnShutDownCallback = Callback<>::FromFunction([&] { order.push_back("OnShutDown"); });
  WebSocketMgr::OnCloseCallback = Callback<std::uint16_t, std::string>::FromFunction(
      [&](std::uint16_t, std::string why) { order.push_back("close " + why); });
  WebSocketMgr::SendMessage(5, {1});
  WebSocketMgr::SendMessage(6, {2});
  // Id 8 arrives while delivery is allowed and 9 while it is held. No pump has run yet, so both
  // are still queued when the connection is shut down.
  Receive(c, 8);
  WebSocketMgr::IsReceiveMessage = false;
  Receive(c, 9);
  // OnShutDownCallback runs before the callback passed in, and both run before ShutDown returns,
  // without waiting for the close event.
  WebSocketMgr::ShutDown(Callback<>::FromFunction([&] { order.push_back("done"); }));
  EXPECT_EQ(order, (std::vector<std::string>{"OnShutDown", "done"}));
  EXPECT_EQ(c.closeRequests.size(), 1u);
  EXPECT_TRUE(WebSocketMgr::MessageRecord().empty());
  EXPECT_EQ(WebSocketMgr::webSocket(), nullptr);
  EXPECT_TRUE(WebSocketMgr::CheckConnectStateReconnect());
  const auto errors = Errors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), "ShutDown Call CloseAsync"), errors.end());
  // Pumping without a connection neither sends the two frames nor discards them. They go only when
  // a new connection opens, so requests meant for the old session do not reach the new one.
  WebSocketMgr::Update();
  EXPECT_TRUE(c.sent.empty());
  EXPECT_EQ(WebSocketMgr::sendQueue().size(), 2u);
  Receive(c, 10);  // no current connection: dropped
  // Messages from the connection that was let go are dropped, but its close event still reaches
  // OnCloseCallback.
  c.RaiseClose(1000, "bye");
  EXPECT_EQ(order.back(), "close bye");

  WebSocketMgr::IsReceiveMessage = true;
  auto& next = Open();
  EXPECT_TRUE(WebSocketMgr::sendQueue().empty());
  WebSocketMgr::Update();
  EXPECT_TRUE(next.sent.empty());
  ASSERT_EQ(batches.size(), 1u);  // received before the shut-down, delivered after the reconnect
  EXPECT_EQ(BatchIds(0), (std::vector<int>{8, 9}));
}

TEST_F(WebSocketMgrTest, ReconnectStateFollowsTheConnection) {
  EXPECT_TRUE(WebSocketMgr::CheckConnectStateReconnect());
  EXPECT_FALSE(WebSocketMgr::IsWebSocketStateOpen());
  WebSocketMgr::ConnectGameServer("ws://a/", {}, {});
  auto& c = *made.back();
  struct Step {
    std::function<void()> act;
    bool reconnect;
    bool open;
  };
  // The steps build on each other, so their order matters. A connection still being made needs no
  // reconnect, whereas one that was asked to close does, even before its close event arrives.
  const Step steps[] = {
      {[] {}, false, false},
      {[&] { c.RaiseOpen(); }, false, true},
      {[&] { c.Close(1000, ""); }, true, false},
      {[&] { c.RaiseClose(1000, ""); }, true, false},
  };
  int i = 0;
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(WebSocketMgr::CheckConnectStateReconnect(), s.reconnect) << "step " << i;
    EXPECT_EQ(WebSocketMgr::IsWebSocketStateOpen(), s.open) << "step " << i;
    ++i;
  }
}

// The event is stored as a message with id -1 and the reason as its body. It goes straight into
// curFrameRecQueue and not through recQueue; a null reason gives an empty body.
TEST_F(WebSocketMgrTest, AddSocketEventRecordsADisconnect) {
  Bytes reason = {'t', 'i', 'm', 'e', 'o', 'u', 't'};
  WebSocketMgr::AddSocketEvent(&reason);  // no connection: nothing
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(WebSocketMgr::curFrameRecQueue().empty());
  Open();
  log.Clear();
  WebSocketMgr::AddSocketEvent(&reason);
  WebSocketMgr::AddSocketEvent(nullptr);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"OnDisconnected:timeout", "OnDisconnected: NULL"}));
  ASSERT_EQ(WebSocketMgr::curFrameRecQueue().size(), 2u);
  EXPECT_EQ(WebSocketMgr::curFrameRecQueue()[0], (NetMessage{-1, reason}));
  EXPECT_EQ(WebSocketMgr::curFrameRecQueue()[1], (NetMessage{-1, {}}));
}

TEST_F(WebSocketMgrTest, ReadingPausesWhileTooManyMessagesWait) {
  auto& c = Open();
  // Reading pauses when the tenth message is waiting, not at the ninth. It resumes at a lower
  // level than it paused: 7 waiting is below the limit but still paused, so the state does not
  // flip with each message.
  WebSocketMgr::MaxQueuedReceiveMessages = 10;
  WebSocketMgr::MaxReceiveMessageCountPreFrame = 3;
  for (int i = 0; i < 9; ++i) Receive(c, i);
  EXPECT_FALSE(c.readPaused());
  Receive(c, 9);
  EXPECT_TRUE(c.readPaused());
  std::vector<bool> pausedAfter;
  for (int i = 0; i < 3; ++i) {
    WebSocketMgr::Update();
    pausedAfter.push_back(c.readPaused());
  }
  EXPECT_EQ(pausedAfter, (std::vector<bool>{true, false, false}));  // 7 left, then 4 (half is 5), then 1
  // A connection made while paused starts paused.
  for (int i = 0; i < 20; ++i) Receive(c, i);
  // One message was left, so the twenty new ones pass the limit again and reading is paused. The
  // pause belongs to the manager, which applies it to the new connection as well.
  auto& next = Open();
  EXPECT_TRUE(next.readPaused());
}

// The script side of the batch: a Lua handler on the manager's own queue, in a state of the test.
class WebSocketMgrLuaTest : public WebSocketMgrTest {
 protected:
  // The base SetUp runs first because it resets the manager. The global table seen is then created
  // for the handlers to write to.
  void SetUp() override {
    WebSocketMgrTest::SetUp();
    engine::lua::BindMath(lua);
    engine::lua::BindEngine(lua);
    BindNet(lua);
    lua.DoString("seen = {}", "test");
  }
  void TearDown() override {
    WebSocketMgrTest::TearDown();  // drops the Lua callbacks while their state lives
  }
  std::string Seen() { return lua.DoString("return table.concat(seen, ' ')", "test").front().As<std::string>(); }
  engine::lua::LuaState lua;
};

TEST_F(WebSocketMgrLuaTest, ALuaErrorInTheHandlerKeepsWhatItHadNotTakenForTheNextPump) {
  auto& c = Open();
  // Message 2 is dequeued and noted before the error, so it counts as taken and is not delivered
  // again. failedOnce is a Lua global and lasts until the next call, so the handler fails only
  // once.
  lua.DoString(R"(
      WebSocketMgr.OnReceiveMessage = function(queue)
        while queue.Count > 0 do
          local m = queue:Dequeue()
          seen[#seen + 1] = tostring(m.MainID)
          if m.MainID == 2 and not failedOnce then
            failedOnce = true
            error('cannot handle message 2')
          end
        end
      end)",
               "handler");
  for (int id = 1; id <= 5; ++id) Receive(c, id);
  // The script error must not leave Update. Unlike the leftovers of a handler that returns
  // normally, which are dropped, the messages left by a failing one go back to recQueue.
  EXPECT_NO_THROW(WebSocketMgr::Update());
  EXPECT_EQ(Seen(), "1 2");
  EXPECT_EQ(WebSocketMgr::recQueue().size(), 3u) << "3, 4 and 5 were not taken";
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find("WebSocketMgr: OnReceiveMessage failed, 3 messages it had not taken stay queued"),
            std::string::npos)
      << Errors().back();
  EXPECT_NE(Errors().back().find("cannot handle message 2"), std::string::npos) << Errors().back();
  EXPECT_NE(Errors().back().find("stack traceback"), std::string::npos) << Errors().back();
  // Id 6 arrives behind the returned 3, 4 and 5, so the next batch is 3, 4, 5, 6.
  Receive(c, 6);
  WebSocketMgr::Update();
  EXPECT_EQ(Seen(), "1 2 3 4 5 6") << "the kept ones come first, in order";
  EXPECT_TRUE(WebSocketMgr::recQueue().empty());
}

TEST_F(WebSocketMgrLuaTest, TheScriptsNotPauseTableIsReadAtEveryMessage) {
  auto& c = Open();
  lua.DoString(R"(
      notPause = {}
      WebSocketMgr.SetNotPauseMessage(notPause)
      notPause[90] = 1)",
               "table");
  Receive(c, 90);
  Receive(c, 91);
  // Changing the table affects later messages only: the 90 and 91 already queued stay where they
  // are. No pump runs in this test, so the two queues show the routing directly.
  lua.DoString("notPause[91] = 1; notPause[90] = nil", "table");
  Receive(c, 91);
  Receive(c, 90);
  std::vector<int> notPause, ordinary;
  for (const auto& m : WebSocketMgr::notPauseRecQueue()) notPause.push_back(m.MainID);
  for (const auto& m : WebSocketMgr::recQueue()) ordinary.push_back(m.MainID);
  EXPECT_EQ(notPause, (std::vector<int>{90, 91}));
  EXPECT_EQ(ordinary, (std::vector<int>{91, 90}));
  lua.DoString("WebSocketMgr.SetNotPauseMessage(nil)", "table");
  Receive(c, 91);
  EXPECT_EQ(WebSocketMgr::recQueue().size(), 3u) << "no table: every id is ordinary";
}

}  // namespace
}  // namespace skiff::test
