// NginxServer: a private nginx for one test.
//
// Everything nginx writes (pid, logs, temp folders) lives in the server's own temp folder, and
// the error log is named on the command line (-e) so nginx never touches the system's log
// folder. It runs in the foreground (daemon off) as a child of the test, so stopping it is a
// signal to a pid we own. The port comes from FreePort; if another process grabs it between
// the probe and nginx's bind, the start is tried again on a new port.
#include <unistd.h>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/Support.h"

namespace skiff::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

std::string Config(const fs::path& dir, const fs::path& root, int port, const TlsFiles* tls) {
  const std::string d = dir.string();
  std::string config;
  // Workers of a root master switch to an unprivileged user that could not read our 0700
  // temp folders; keep them as the test's own user.
  if (::geteuid() == 0) config += "user root;\n";
  config += "worker_processes 1;\n";
  config += "pid " + d + "/nginx.pid;\n";
  config += "error_log " + d + "/error.log warn;\n";
  config += "events { worker_connections 128; }\n";
  config += "http {\n";
  config += "  default_type application/octet-stream;\n";
  config += "  access_log " + d + "/access.log;\n";
  config += "  client_body_temp_path " + d + "/client_body;\n";
  config += "  proxy_temp_path " + d + "/proxy;\n";
  config += "  fastcgi_temp_path " + d + "/fastcgi;\n";
  config += "  uwsgi_temp_path " + d + "/uwsgi;\n";
  config += "  scgi_temp_path " + d + "/scgi;\n";
  config += "  sendfile on;\n";
  config += "  server {\n";
  config += "    listen 127.0.0.1:" + std::to_string(port) + (tls ? " ssl" : "") + ";\n";
  if (tls) {
    config += "    ssl_certificate " + fs::absolute(tls->certificate).string() + ";\n";
    config += "    ssl_certificate_key " + fs::absolute(tls->key).string() + ";\n";
  }
  config += "    root " + fs::absolute(root).string() + ";\n";
  config += "    location / { }\n";
  config += "  }\n";
  config += "}\n";
  return config;
}

}  // namespace

NginxServer::NginxServer(const fs::path& root) : NginxServer(root, nullptr) {}

NginxServer::NginxServer(const fs::path& root, const TlsFiles& tls) : NginxServer(root, &tls) {}

NginxServer::NginxServer(const fs::path& root, const TlsFiles* tls) : dir_("skiff-nginx"), https_(tls != nullptr) {
  std::string lastLog;
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreePort();
    const fs::path config = dir_.path() / "nginx.conf";
    WriteFile(config, Config(dir_.path(), root, port_, tls));
    const std::string log = (dir_.path() / "stderr.log").string();
    process_ = std::make_unique<BackgroundProcess>(
        kNginx,
        std::vector<std::string>{"-p", dir_.path().string(), "-c", config.string(), "-e",
                                 (dir_.path() / "error.log").string(), "-g", "daemon off;"},
        log);
    // Either the port answers or nginx exits (bind failure, bad config).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (WaitForPort(port_, std::chrono::milliseconds(50))) return;
      if (!process_->running()) break;
    }
    process_->Stop();
    lastLog.clear();
    for (const char* name : {"stderr.log", "error.log"}) {
      std::error_code ec;
      if (fs::exists(dir_.path() / name, ec)) lastLog += ReadFile(dir_.path() / name);
    }
  }
  throw std::runtime_error("nginx did not start: " + lastLog);
}

NginxServer::~NginxServer() {
  if (process_) process_->Stop();
}

std::string NginxServer::url(const std::string& path) const {
  return (https_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::vector<std::string> NginxServer::AccessLog() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_.path() / "access.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> NginxServer::WaitForAccessLog(std::size_t lines, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto log = AccessLog();
  while (log.size() < lines && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    log = AccessLog();
  }
  return log;
}

}  // namespace skiff::test
