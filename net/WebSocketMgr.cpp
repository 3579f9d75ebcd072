// The manager's state lives in one struct of statics. The client's four events go to the
// four handlers below whatever connection raised them, the way one set of handlers is
// attached to every connection made. Connections that are replaced or shut down move to
// `retired` and stay there until their close event, since dropping the last handle would
// abort them and swallow that event.
#include "net/WebSocketMgr.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>

#include "engine/Log.h"
#include "net/ByteBuffer.h"
#include "net/NetFrame.h"
#include "util/RuntimeDebug.h"

namespace skiff {

namespace {

struct State {
  std::shared_ptr<engine::WebSocket> webSocket;
  std::vector<std::shared_ptr<engine::WebSocket>> retired;
  std::deque<std::vector<std::uint8_t>> sendQueue;
  NetMessageQueue recQueue;
  NetMessageQueue notPauseRecQueue;
  // The batch being delivered. It is not counted by QueuedReceived, so it has no part in the read
  // pause.
  NetMessageQueue curFrameRecQueue;
  std::function<bool(int)> isNotPauseMessage;  // empty: no id is routed
  std::map<int, int> messageRecord;
  BetterList<int> excludeMessageID;
  int maxCountPreFrame = 0;
  // The pause last applied to the connections; a new connection is given it before it connects.
  bool readPaused = false;
  WebSocketMgr::ConnectionFactory factory;
};

State& S() {
  static State state;
  return state;
}

std::shared_ptr<engine::WebSocket> MakeConnection(const std::string& url) {
  if (S().factory) return S().factory(url);
  return engine::WebSocket::Create(url);
}

bool IsNotPause(int mainID) {
  const auto& contains = S().isNotPauseMessage;
  return contains && contains(mainID);
}

// Moves up to the per-batch limit from `from` into the reused batch queue and hands it on.
void DeliverBatch(NetMessageQueue& from) {
  auto& batch = S().curFrameRecQueue;
  // Messages a handler left in the batch without throwing are discarded here; those left by a
  // throw have already gone back to their queue.
  batch.clear();
  int limit = std::max(WebSocketMgr::MaxReceiveMessageCountPreFrame, 0);
  // With a limit of 100 and 250 messages waiting, three calls take 100, 100 and 50. A negative
  // limit counts as 0.
  for (S().maxCountPreFrame = 0; S().maxCountPreFrame < limit && !from.empty(); ++S().maxCountPreFrame) {
    batch.push_back(std::move(from.front()));
    from.pop_front();
  }
  if (!WebSocketMgr::OnReceiveMessage || batch.empty()) return;
  try {
    WebSocketMgr::OnReceiveMessage(batch);
  } catch (const std::exception& e) {
    const std::size_t left = batch.size();
    // Putting the rest back at the front keeps arrival order. If the batch held 1 to 5 and the
    // handler removed 1 and 2 before throwing, 3, 4 and 5 return ahead of a waiting 6.
    from.insert(from.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    batch.clear();
    engine::Log::Error("WebSocketMgr: OnReceiveMessage failed, " + std::to_string(left) +
                       " messages it had not taken stay queued: " + e.what());
  }
}

std::size_t QueuedReceived() { return S().recQueue.size() + S().notPauseRecQueue.size(); }

}  // namespace

void WebSocketMgr::StartUp() {}

// Makes the new connection first and touches the current one after that, so an address that throws
// leaves the existing connection and its pending callbacks as they were. Such a failure is
// reported before this call returns; later ones arrive through OnError.
void WebSocketMgr::ConnectGameServer(const std::string& address, Callback<> callBack, Callback<std::string> fail) {
  RuntimeDebug::Log("当前连接地址为：" + address, true);
  std::shared_ptr<engine::WebSocket> connection;
  try {
    connection = MakeConnection(address);
  } catch (const std::exception& e) {
    // An address the client cannot use fails like a connect that did not get through.
    OnErrorCallback(e.what());
    if (fail) fail(e.what());
    return;
  }
  // Retiring keeps the old connection alive but does not close it; the overload with a port calls
  // Close beforehand.
  if (S().webSocket) Retire(std::move(S().webSocket));
  S().webSocket = connection;
  connection->OnOpen([] { OnOpen(); });
  connection->OnMessage([](bool binary, std::span<const std::uint8_t> data) { OnMessage(binary, data); });
  // A strong pointer in the connection's own handler would make the connection keep itself alive.
  std::weak_ptr<engine::WebSocket> weak = connection;
  connection->OnClose([weak](std::uint16_t code, const std::string& reason) {
    auto self = weak.lock();  // keeps it alive through the handler while it leaves `retired`
    auto& retired = S().retired;
    // Removes nothing when the current connection closes. That one stays in webSocket with its
    // closed state, which CheckConnectStateReconnect reads.
    retired.erase(std::remove(retired.begin(), retired.end(), self), retired.end());
    OnClose(code, reason);
  });
  connection->OnError([](const std::string& message) { OnError(message); });
  // There is one pair of callbacks, so a second connect replaces the pair of a first that is still
  // pending, without calling it.
  ConnectScceedCallback = std::move(callBack);
  ConnectFailCallback = std::move(fail);
  // The receive queues outlive a connection, so a new one may have to start paused. Handlers and
  // pause are set before Connect.
  connection->SetReadPaused(S().readPaused);
  connection->Connect();
}

void WebSocketMgr::ConnectGameServer(const std::string& address, int port, Callback<> callBack,
                                     Callback<std::string> fail) {
  if (S().webSocket) {
    RuntimeDebug::Log("webSocket连接已经建立.", true);
    S().webSocket->Close();
  }
  ConnectGameServer(address + ":" + std::to_string(port), std::move(callBack), std::move(fail));
}

// Queues a framed message for Update to send, and drops it unless the connection is open. The
// request is counted here, when queued: two sends of id 7 make its count 2, and two answers bring
// it back to none.
void WebSocketMgr::SendMessage(int mainID, const std::vector<std::uint8_t>& buffer) {
  if (!S().webSocket) {
    RuntimeDebug::Log("webSocket连接不存在.", true);
    return;
  }
  if (S().webSocket->state() != engine::WebSocketState::Open) {
    RuntimeDebug::LogError("webSocket不处于open状态");
    return;
  }
  if (!S().excludeMessageID.Contains(mainID)) {
    ++S().messageRecord[mainID];
    // Reports how many different ids are waiting, not how many requests.
    OnMessageRecord(static_cast<int>(S().messageRecord.size()));
  }
  S().sendQueue.push_back(EncodeNetFrame(mainID, buffer));
}

// Sends first, then delivers, then reconsiders the read pause, because delivery is what lets
// reading resume. Without an open connection none of this happens and the queues keep their
// contents.
void WebSocketMgr::Update() {
  auto& s = S();
  if (!s.webSocket || s.webSocket->state() != engine::WebSocketState::Open) return;
  int sendLimit = std::max(MaxSendMessageCountPreFrame, 0);
  for (s.maxCountPreFrame = 0; s.maxCountPreFrame < sendLimit && !s.sendQueue.empty(); ++s.maxCountPreFrame) {
    s.webSocket->Send(std::move(s.sendQueue.front()));
    s.sendQueue.pop_front();
  }
  // The two queues are delivered as separate batches, each with its own limit, so one Update can
  // hand on twice MaxReceiveMessageCountPreFrame. Arrival order holds within a queue, not between
  // them.
  if (!s.recQueue.empty() && IsReceiveMessage) DeliverBatch(s.recQueue);
  if (!s.notPauseRecQueue.empty() && IsReceiveMessage) DeliverBatch(s.notPauseRecQueue);
  ApplyReadPause();
}

// The callback runs before this returns, without waiting for the close event, which still reaches
// OnClose later through the retired connection. The send and receive queues are left as they are.
void WebSocketMgr::ShutDown(Callback<> callback) {
  OnShutDownCallback();
  S().messageRecord.clear();
  if (S().webSocket) {
    RuntimeDebug::LogError("ShutDown Call CloseAsync");
    S().webSocket->Close();
    Retire(std::move(S().webSocket));
    S().webSocket.reset();
  }
  if (callback) callback();
}

void WebSocketMgr::SetNotPauseMessage(std::shared_ptr<std::unordered_map<int, int>> table) {
  if (!table) return SetNotPauseMessageLookup({});
  SetNotPauseMessageLookup([table = std::move(table)](int mainID) { return table->contains(mainID); });
}

void WebSocketMgr::SetNotPauseMessageLookup(std::function<bool(int mainID)> contains) {
  S().isNotPauseMessage = std::move(contains);
}

// Replaces the list with the comma-separated ids: "3, +5" gives 3 and 5. An empty piece throws, so
// an empty text or a trailing comma does too. Ids before the bad piece have been added by then,
// and the old list is gone.
void WebSocketMgr::SetExcludeMessage(const std::string& text) {
  auto& list = S().excludeMessageID;
  list.Clear();
  std::size_t begin = 0;
  while (true) {
    std::size_t comma = text.find(',', begin);
    std::string_view piece(text.data() + begin, (comma == std::string::npos ? text.size() : comma) - begin);
    std::string_view digits = piece;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!digits.empty() && isSpace(digits.front())) digits.remove_prefix(1);
    while (!digits.empty() && isSpace(digits.back())) digits.remove_suffix(1);
    // from_chars accepts a minus sign but no plus.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
      throw std::invalid_argument("ExcludeMessage: \"" + std::string(piece) + "\" is not a 32-bit integer");
    list.Add(value);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
}

std::map<int, int>& WebSocketMgr::MessageRecord() { return S().messageRecord; }

// True when no request with this id awaits an answer.
bool WebSocketMgr::CheckMessage(int mainId) { return !S().messageRecord.contains(mainId); }

void WebSocketMgr::RefreshMessageRecord(int mainID) {
  auto& record = S().messageRecord;
  auto it = record.find(mainID);
  // An id that was not counted, such as an excluded one, changes nothing and raises no
  // OnMessageRecord.
  if (it == record.end()) return;
  // The last answer removes the entry instead of leaving a 0, since CheckMessage tests for the key
  // alone.
  if (it->second == 1) record.erase(it);
  else --it->second;
  OnMessageRecord(static_cast<int>(record.size()));
}

void WebSocketMgr::AddSocketEvent(const std::vector<std::uint8_t>* data) {
  if (!S().webSocket) return;
  if (data == nullptr) engine::Log::Error("OnDisconnected: NULL");
  else engine::Log::Error("OnDisconnected:" + std::string(data->begin(), data->end()));
  S().curFrameRecQueue.push_back(NetMessage{-1, data ? *data : std::vector<std::uint8_t>{}});
}

// A connection still connecting gives false, so a caller does not start a second attempt over it.
bool WebSocketMgr::CheckConnectStateReconnect() {
  if (!S().webSocket) return true;
  auto state = S().webSocket->state();
  return state == engine::WebSocketState::Closing || state == engine::WebSocketState::Closed;
}

bool WebSocketMgr::IsWebSocketStateOpen() {
  return S().webSocket && S().webSocket->state() == engine::WebSocketState::Open;
}

const std::shared_ptr<engine::WebSocket>& WebSocketMgr::webSocket() { return S().webSocket; }
const std::deque<std::vector<std::uint8_t>>& WebSocketMgr::sendQueue() { return S().sendQueue; }
const NetMessageQueue& WebSocketMgr::recQueue() { return S().recQueue; }
const NetMessageQueue& WebSocketMgr::notPauseRecQueue() { return S().notPauseRecQueue; }
const NetMessageQueue& WebSocketMgr::curFrameRecQueue() { return S().curFrameRecQueue; }
const BetterList<int>& WebSocketMgr::excludeMessageID() { return S().excludeMessageID; }

void WebSocketMgr::SetConnectionFactory(ConnectionFactory factory) { S().factory = std::move(factory); }

void WebSocketMgr::ResetForTests() {
  auto& s = S();
  // Listeners go first, so that dropping the handles below cannot raise events into the fresh
  // state.
  for (auto& c : s.retired) c->RemoveAllListeners();
  if (s.webSocket) s.webSocket->RemoveAllListeners();
  s = State{};
  // The public fields live outside State, so a new one needs its own line here to be reset.
  MaxSendMessageCountPreFrame = 100;
  MaxReceiveMessageCountPreFrame = 100;
  MaxQueuedReceiveMessages = 2000;
  IsReceiveMessage = true;
  OnReceiveMessage = {};
  OnOpenCallback = {};
  ConnectScceedCallback = {};
  ConnectFailCallback = {};
  OnShutDownCallback = {};
  OnCloseCallback = {};
  OnErrorCallback = {};
  OnMessageRecord = {};
  coroTime = 5.0f;
}

void WebSocketMgr::OnOpen() {
  RuntimeDebug::LogError("WebSocket OnOpen");
  // Cleared before the callbacks run, so that what they send or record for the new connection is
  // kept. Received messages still queued stay for delivery.
  S().messageRecord.clear();
  S().curFrameRecQueue.clear();
  S().sendQueue.clear();
  OnOpenCallback();
  if (ConnectScceedCallback) {
    // Copied and cleared before the call, because the callback may itself connect again and set a
    // new pair, which clearing afterwards would wipe out.
    auto succeed = ConnectScceedCallback;
    ConnectScceedCallback = {};
    ConnectFailCallback = {};
    succeed();
  }
}

// Text messages are ignored. A readable frame settles its request record first, even when no
// connection is current, and is then queued for Update.
void WebSocketMgr::OnMessage(bool binary, std::span<const std::uint8_t> data) {
  if (!binary) return;
  auto decoded = DecodeNetFrame(data);
  if (!decoded.message) {
    engine::Log::Error("WebSocketMgr: dropped a received message: " + decoded.error);
    return;
  }
  RefreshMessageRecord(decoded.message->MainID);
  if (!S().webSocket) return;
  if (IsNotPause(decoded.message->MainID)) S().notPauseRecQueue.push_back(std::move(*decoded.message));
  else S().recQueue.push_back(std::move(*decoded.message));
  // Checked on arrival as well as in Update, since many messages can come in between two updates.
  ApplyReadPause();
}

void WebSocketMgr::OnClose(std::uint16_t code, const std::string& reason) {
  RuntimeDebug::LogError("Socket Close:" + reason);
  OnCloseCallback(code, reason);
}

// The connect's fail callback runs at most once. After a successful open it has been cleared, so a
// later error reaches OnErrorCallback alone.
void WebSocketMgr::OnError(const std::string& message) {
  OnErrorCallback(message);
  if (ConnectFailCallback) {
    auto fail = ConnectFailCallback;
    ConnectScceedCallback = {};
    ConnectFailCallback = {};
    fail(message);
  }
}

void WebSocketMgr::Retire(std::shared_ptr<engine::WebSocket> connection) {
  if (!connection) return;
  auto state = connection->state();
  // A connection kept here after that event would have nothing left to remove it from `retired`.
  if (state == engine::WebSocketState::Closed) return;  // its close event has been raised
  S().retired.push_back(std::move(connection));
}

// Pauses and resumes at different levels so that reading does not flip with single messages. With
// the limit at 2000, reading stops at 2000 queued and resumes at 1000 or fewer.
void WebSocketMgr::ApplyReadPause() {
  auto& s = S();
  // At least 1, because a limit of 0 would pause with nothing queued.
  std::size_t high = static_cast<std::size_t>(std::max(MaxQueuedReceiveMessages, 1));
  std::size_t queued = QueuedReceived();
  bool pause = s.readPaused ? queued > high / 2 : queued >= high;
  if (pause == s.readPaused) return;
  s.readPaused = pause;
  if (s.webSocket) s.webSocket->SetReadPaused(pause);
  // Retired connections feed the same queues, so they are held back too.
  for (auto& c : s.retired) c->SetReadPaused(pause);
}

}  // namespace skiff
