// WebSocket client connection, binary-first.
//
// A WebSocket is a handle on one connection to a ws:// or wss:// URL. All network work runs on
// one process-wide I/O context that is never run by a thread of its own: WebSocket::Poll()
// runs whatever is ready, once per frame on the main thread, so every event (open, message,
// close, error) is raised on the main thread from inside Poll(). The first connection made
// registers Poll() with the engine's per-frame pollers, so the frame loop drives every
// connection; tests may also call Poll() or PollFor() between frames.
//
// The interface is abstract so that the framework can be driven by an in-process fake; the
// real connection (Create) lives in one .cpp over Boost.Beast, which nothing else includes.
//
// Lifetime: destroying the handle aborts the connection and detaches its listeners, so no
// event is raised after the handle is gone, even for network work still in flight.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skiff::engine {

enum class WebSocketState { Connecting, Open, Closing, Closed };

std::string_view ToString(WebSocketState state);

struct WebSocketOptions {
  // Resolving the host and opening the TCP connection.
  std::chrono::milliseconds connectTimeout{10'000};
  // TLS handshake (wss://) plus the WebSocket upgrade.
  std::chrono::milliseconds handshakeTimeout{10'000};
  // One incoming message larger than this fails the connection with an error event.
  std::size_t maxMessageSize = 16u * 1024u * 1024u;
  // wss:// only: verify the server's certificate chain and host name.
  bool verifyPeer = true;
  // wss:// only: trust this PEM file instead of the system's certificate store.
  std::string caFile;
};

class WebSocket {
 public:
  using OpenHandler = std::function<void()>;
  using MessageHandler = std::function<void(bool binary, std::span<const std::uint8_t> data)>;
  using CloseHandler = std::function<void(std::uint16_t code, const std::string& reason)>;
  using ErrorHandler = std::function<void(const std::string& message)>;

  // The real client. Throws std::invalid_argument for a URL that is not ws:// or wss://.
  static std::shared_ptr<WebSocket> Create(std::string url, WebSocketOptions options = {});

  // Runs the network work that is ready and raises the resulting events; returns the number
  // of completions run. Call once per frame on the main thread.
  static std::size_t Poll();
  // Blocks up to `timeout` until some network work is ready, then polls. For tests and tools
  // that wait on the network between frames; the frame loop uses Poll().
  static std::size_t PollFor(std::chrono::milliseconds timeout);
  // Most messages one connection reads per Poll(): a flood is spread over frames and the
  // sender is held back by TCP instead of filling memory.
  static void SetMaxMessagesPerPoll(std::size_t count);
  static std::size_t MaxMessagesPerPoll();

  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;
  virtual ~WebSocket() = default;

  const std::string& url() const { return m_url; }
  virtual WebSocketState state() const = 0;

  // Starts connecting; the outcome arrives as an open event or an error then a close event.
  virtual void Connect() = 0;
  // Starts the closing handshake (or abandons a connect in progress); a close event follows.
  virtual void Close(std::uint16_t code = 1000, std::string reason = {}) = 0;
  // Queues one binary message; messages go out one write at a time, in order.
  // Ignored unless the connection is open.
  virtual void Send(std::vector<std::uint8_t> data) = 0;
  // While paused no further message is read: the peer is held back by TCP, so a consumer
  // that falls behind bounds its own queue. A read already in flight still completes.
  virtual void SetReadPaused(bool paused) = 0;
  virtual bool readPaused() const = 0;

  // Listeners, called in the order they were added.
  void OnOpen(OpenHandler handler) { m_open.push_back(std::move(handler)); }
  void OnMessage(MessageHandler handler);
  void OnClose(CloseHandler handler) { m_close.push_back(std::move(handler)); }
  void OnError(ErrorHandler handler) { m_error.push_back(std::move(handler)); }
  void RemoveAllListeners();

 protected:
  explicit WebSocket(std::string url) : m_url(std::move(url)) {}

  // Raise an event over a snapshot of the listeners (a listener may add or clear listeners).
  void EmitOpen();
  void EmitMessage(bool binary, std::span<const std::uint8_t> data);
  void EmitClose(std::uint16_t code, const std::string& reason);
  void EmitError(const std::string& message);

 private:
  std::string m_url;
  std::vector<OpenHandler> m_open;
  // Replaced, never changed in place: a message event holds the list it started with without
  // copying it, since messages come far more often than listeners change.
  std::shared_ptr<const std::vector<MessageHandler>> m_message;
  std::vector<CloseHandler> m_close;
  std::vector<ErrorHandler> m_error;
};

}  // namespace skiff::engine
