// Starting a cpp-httplib server of the test helpers on 127.0.0.1 in a thread of its own, and
// stopping it: shared by the fault server and the analytics collector.
#pragma once

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/Support.h"

namespace skiff::test::internal {

// Binds a free port, serves in `thread`, returns the port; throws naming `who` when it cannot.
inline int StartHttpServer(httplib::Server& server, std::thread& thread, const std::string& who) {
  // One request per connection: an idle kept-alive connection (curl keeps them) would hold
  // the server's stop for cpp-httplib's keep-alive time-out.
  server.set_keep_alive_max_count(1);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error(who + ": cannot bind 127.0.0.1");
  thread = std::thread([&server] { server.listen_after_bind(); });
  // The port answers as soon as it is bound, but stop() only works once the accept loop
  // runs: wait for that too, or a quick destructor would wait on the loop forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (!server.is_running() || !WaitForPort(port)) {
    server.stop();
    thread.join();
    throw std::runtime_error(who + ": port does not answer");
  }
  return port;
}

inline void StopHttpServer(httplib::Server& server, std::thread& thread) {
  server.stop();
  if (thread.joinable()) thread.join();
}

}  // namespace skiff::test::internal
