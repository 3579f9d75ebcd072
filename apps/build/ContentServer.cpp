/*
 * Serves the regular files below one root folder over HTTP on the loopback address. The
 * constructor registers a single GET handler, which turns the request path into a file through
 * Resolve and answers 404 when there is none or it cannot be opened. Bind must succeed before
 * Listen, which holds the calling thread until the server stops.
 */
#include "apps/build/ContentServer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <httplib.h>

#include "hotupdate/formats/ContentPath.h"

namespace skiff::build {

namespace fs = std::filesystem;

struct ContentServer::Impl {
  fs::path root;
  httplib::Server server;
};

namespace {

const char* ContentType(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

}  // namespace

// Empty and "." segments of the request collapse; the rest goes through the checked join, which
// refuses ".." and links that lead out of the root.
std::optional<fs::path> ContentServer::Resolve(const fs::path& root, std::string_view requestPath) {
  std::string name;
  std::size_t start = 0;
  // "/a//./b.txt" becomes "a/b.txt". Without a further slash find gives npos, which min cuts to
  // the length, so the last segment is handled and the next start ends the loop.
  while (start <= requestPath.size()) {
    const std::size_t end = std::min(requestPath.find('/', start), requestPath.size());
    const std::string_view segment = requestPath.substr(start, end - start);
    if (!segment.empty() && segment != ".") name += (name.empty() ? "" : "/") + std::string(segment);
    start = end + 1;
  }
  std::error_code ec;
  fs::path file;
  try {
    file = content_path::Join(root, name);
  } catch (const content_path::ContentPathError&) {
    return std::nullopt;
  }
  // canonical follows links and fails for a missing file; folders are refused by the test after
  // it.
  const fs::path real = fs::canonical(file, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

ContentServer::ContentServer(fs::path root) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
  // The handler captures this, so the object must stay at its address while the server runs.
  impl_->server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    const auto file = Resolve(impl_->root, request.path);
    std::ifstream in;
    if (file) in.open(*file, std::ios::binary);
    if (!file || !in) {
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The library cuts the body to the requested ranges (206, or 416 for an unsatisfiable one).
    response.set_content(bytes.str(), ContentType(*file));
  });
}

ContentServer::~ContentServer() { Stop(); }

int ContentServer::Bind(int port) {
  // Both ways of binding end in a positive port or a value the check below turns into an
  // exception.
  const int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                              : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  return bound;
}

void ContentServer::Listen() { impl_->server.listen_after_bind(); }

void ContentServer::Stop() { impl_->server.stop(); }

}  // namespace skiff::build
