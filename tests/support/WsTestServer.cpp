/*
 * Runs a Python WebSocket server as a child process and gives tests its address. The constructor
 * passes options and steps on the command line, then blocks until the child prints its port. Later
 * output is read through the same line reader. Stopping releases the child, after which reads
 * return an empty string.
 */
#include "tests/support/WsTestServer.h"

#include <signal.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/Support.h"

namespace skiff::test {

std::string SourcePath(const std::string& relative) {
  const char* root = std::getenv("SKIFF_SOURCE_DIR");
  // The environment variable wins over the path compiled in.
  return std::string(root ? root : SKIFF_TEST_SOURCE_DIR) + "/" + relative;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    // High four bits first: 0x3f becomes "3f".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

WsTestServer::WsTestServer(const std::vector<std::string>& steps, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"/usr/bin/python3", SourcePath("tests/net/ws_server.py")};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), steps.begin(), steps.end());
  // stdin is a pipe so that Stop can close it; stderr stays out of the lines read here.
  m_process = std::make_unique<LineProcess>(std::move(args), LineProcess::Options{true, false});
  std::string first = ReadLine(std::chrono::seconds(20));
  // A timeout or early exit fails this check too, as ReadLine then returns no port line.
  if (first.rfind("PORT ", 0) != 0) {
    Stop();
    throw std::runtime_error("the Python WebSocket server did not start (python3-websockets installed?): '" + first +
                             "'");
  }
  m_port = std::stoi(first.substr(5));
}

WsTestServer::~WsTestServer() { Stop(); }

std::string WsTestServer::url(const std::string& scheme, const std::string& host) const {
  return scheme + "://" + host + ":" + std::to_string(m_port) + "/";
}

std::string WsTestServer::ReadLine(std::chrono::milliseconds limit) {
  return m_process ? m_process->ReadLine(limit) : std::string();
}

void WsTestServer::Stop() {
  if (!m_process) return;
  // Closing stdin asks it to end; a server stuck elsewhere gets TERM, then KILL.
  m_process->CloseStdin();
  if (m_process->Wait(std::chrono::milliseconds(500)) < 0) {
    m_process->Signal(SIGTERM);
    if (m_process->Wait(std::chrono::milliseconds(1000)) < 0) m_process->Signal(SIGKILL);
  }
  // LineProcess's destructor reaps the child if Wait has not.
  m_process.reset();
}

}  // namespace skiff::test
