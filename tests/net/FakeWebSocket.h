// An in-process connection for the manager's tests: records what is sent and closed, and
// raises open/message/close/error when the test says so, keeping the state the client would.
#pragma once

#include <string>
#include <vector>

#include "engine/websocket/WebSocket.h"

namespace skiff::test {

// Stands in for a real connection: calls from the code under test are only recorded, and nothing
// happens on its own. The test plays the server through the Raise methods, which emit the base
// class's events at once, on the caller's stack.
class FakeWebSocket final : public engine::WebSocket {
 public:
  explicit FakeWebSocket(std::string url) : WebSocket(std::move(url)) {}

  engine::WebSocketState state() const override { return m_state; }
  void Connect() override { ++connects; }
  // Closing is only requested here; the state reaches Closed when the test calls RaiseClose. Every
  // request is recorded, even one made when already closing or closed.
  void Close(std::uint16_t code, std::string reason) override {
    closeRequests.emplace_back(code, std::move(reason));
    if (m_state == engine::WebSocketState::Open || m_state == engine::WebSocketState::Connecting)
      m_state = engine::WebSocketState::Closing;
  }
  void Send(std::vector<std::uint8_t> data) override { sent.push_back(std::move(data)); }
  void SetReadPaused(bool paused) override { m_paused = paused; }
  bool readPaused() const override { return m_paused; }

  // The state changes before the event goes out, so a handler that asks for it already sees Open.
  void RaiseOpen() {
    m_state = engine::WebSocketState::Open;
    EmitOpen();
  }
  void RaiseMessage(bool binary, const std::vector<std::uint8_t>& data) { EmitMessage(binary, data); }
  void RaiseClose(std::uint16_t code, const std::string& reason) {
    m_state = engine::WebSocketState::Closed;
    EmitClose(code, reason);
  }
  // Leaves the state alone; a test that wants the connection to end as well must call RaiseClose.
  void RaiseError(const std::string& message) { EmitError(message); }

  int connects = 0;
  std::vector<std::vector<std::uint8_t>> sent;
  std::vector<std::pair<std::uint16_t, std::string>> closeRequests;

 private:
  engine::WebSocketState m_state = engine::WebSocketState::Connecting;
  bool m_paused = false;
};

}  // namespace skiff::test
