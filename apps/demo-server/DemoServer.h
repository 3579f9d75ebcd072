// The demo game server: WebSocket over TCP, binary game frames, many sessions on one thread.
//
// The constructor binds and listens (port 0: the system picks a free one), so port() is known
// before Run(). Run() serves on the calling thread until Stop() (callable from any thread) or,
// after StopOnSignals(), SIGINT/SIGTERM; it then stops accepting, sends every open session a
// close frame once its queued answers are out, and returns when all sessions have ended. Beast
// lives in DemoServer.cpp alone (it compiles slowly); the game rules are in DemoGame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace skiff::demo {

struct DemoServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  // One incoming message larger than this ends its session with close code 1009.
  std::size_t maxMessageSize = 64 * 1024;
};

// Receives each output line (without newline); `error` marks refusals and failures.
using DemoServerOutput = std::function<void(bool error, const std::string& line)>;

class DemoServer {
 public:
  // Throws std::runtime_error when the address cannot be bound.
  DemoServer(DemoServerOptions options, DemoServerOutput output);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  std::uint16_t port() const;
  std::string url() const;  // "ws://host:port"

  void StopOnSignals();
  void Run();
  void Stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> m_impl;
};

}  // namespace skiff::demo
