// Starts tests/net/ws_server.py (Python's websockets package, /usr/bin/python3) on 127.0.0.1
// with a script of steps, reads the port it bound, and stops it in the destructor: stdin is
// closed (the server's signal to end), then SIGTERM and SIGKILL if it lingers. Lines the
// server prints after the port ("GOT <hex>") can be read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skiff::test {

class LineProcess;

class WsTestServer {
 public:
  explicit WsTestServer(const std::vector<std::string>& steps, const std::vector<std::string>& options = {});
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  int port() const { return m_port; }
  std::string url(const std::string& scheme = "ws", const std::string& host = "127.0.0.1") const;
  // Next line the server printed, waiting up to `limit`; empty when none came.
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
  void Stop();

 private:
  std::unique_ptr<LineProcess> m_process;
  int m_port = 0;
};

// Lower-case hex of bytes, the form the server's "bin:" steps and "GOT" lines use.
std::string ToHex(const std::vector<std::uint8_t>& bytes);

// Path of a file below the source tree (SKIFF_SOURCE_DIR, set by CTest).
std::string SourcePath(const std::string& relative);

}  // namespace skiff::test
