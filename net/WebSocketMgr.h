// The game-server connection manager.
//
// Static state, driven from Lua: ConnectGameServer opens a WebSocket, SendMessage frames a
// body and queues it, the client's events (raised on the main thread by the WebSocket
// client's per-frame engine poller) unframe incoming binary
// messages into two receive queues, and Update(), called by Lua once per frame, sends and
// delivers under per-frame limits. Received messages wait while IsReceiveMessage is false or
// no connection is open; frames waiting to be sent are dropped when the next connection opens.
// A request record counts sent requests per main id until their answer arrives. A received
// binary message that is no readable frame (under 8 bytes, or a negative length) is dropped
// with one engine error line naming its size; the connection stays up.
//
// A handler of OnReceiveMessage that fails (a Lua error) does not lose the batch: the messages
// it had not taken out go back to the front of their queue for the next pump, and the error is
// written to the engine's error log with its traceback.
//
// A connection that is replaced or shut down is kept alive (not closed by being dropped) until
// its close event, so its events still reach the manager's handlers as they would in a client
// whose connections live on their own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/BetterList.h"
#include "engine/Callback.h"
#include "engine/websocket/WebSocket.h"
#include "net/NetMessage.h"

namespace skiff {

class WebSocketMgr {
 public:
  // Public fields (tunable from Lua).
  static inline int MaxSendMessageCountPreFrame = 100;
  static inline int MaxReceiveMessageCountPreFrame = 100;
  static inline bool IsReceiveMessage = true;
  static inline Callback<NetMessageQueue&> OnReceiveMessage;
  static inline Callback<> OnOpenCallback;
  static inline Callback<> ConnectScceedCallback;
  static inline Callback<std::string> ConnectFailCallback;
  static inline Callback<> OnShutDownCallback;
  static inline Callback<std::uint16_t, std::string> OnCloseCallback;
  static inline Callback<std::string> OnErrorCallback;
  static inline Callback<int> OnMessageRecord;
  static inline float coroTime = 5.0f;

  static void StartUp();
  static void ConnectGameServer(const std::string& address, Callback<> callBack, Callback<std::string> fail);
  static void ConnectGameServer(const std::string& address, int port, Callback<> callBack, Callback<std::string> fail);
  static void SendMessage(int mainID, const std::vector<std::uint8_t>& buffer);
  static void Update();
  static void ShutDown(Callback<> callback = {});
  // The caller's table itself: ids added to it later count (only its keys matter).
  static void SetNotPauseMessage(std::shared_ptr<std::unordered_map<int, int>> table);
  // The same for a table the manager cannot hold as a map (Lua's): asked at every message.
  static void SetNotPauseMessageLookup(std::function<bool(int mainID)> contains);
  static void SetExcludeMessage(const std::string& text);  // the write-only ExcludeMessage
  static std::map<int, int>& MessageRecord();
  static bool CheckMessage(int mainId);
  static void RefreshMessageRecord(int mainID);
  static void AddSocketEvent(const std::vector<std::uint8_t>* data);
  static bool CheckConnectStateReconnect();
  static bool IsWebSocketStateOpen();

  // The current connection (null when there is none).
  static const std::shared_ptr<engine::WebSocket>& webSocket();

  // Read-only views for diagnostics and tests.
  static const std::deque<std::vector<std::uint8_t>>& sendQueue();
  static const NetMessageQueue& recQueue();
  static const NetMessageQueue& notPauseRecQueue();
  static const NetMessageQueue& curFrameRecQueue();
  static const BetterList<int>& excludeMessageID();

  // Flow control: once this many received messages wait in the two receive queues, no
  // connection reads further until the pump has brought them below half of it. The server
  // is then held back by TCP and memory stays bounded by what is queued.
  static inline int MaxQueuedReceiveMessages = 2000;

  // How connections are made; null restores the real client. Tests install a fake.
  using ConnectionFactory = std::function<std::shared_ptr<engine::WebSocket>(const std::string& url)>;
  static void SetConnectionFactory(ConnectionFactory factory);

  // Forgets every connection, queue, record and callback and restores the defaults.
  static void ResetForTests();

 private:
  static void OnOpen();
  static void OnMessage(bool binary, std::span<const std::uint8_t> data);
  static void OnClose(std::uint16_t code, const std::string& reason);
  static void OnError(const std::string& message);
  static void Retire(std::shared_ptr<engine::WebSocket> connection);
  static void ApplyReadPause();
};

}  // namespace skiff
