// ContentServer: a folder served over HTTP on 127.0.0.1, the way a content server hands out a
// release (whole files and byte ranges, as the downloads resume with ranges).
//
// A request path is taken segment by segment: empty segments and "." collapse (the folder of a
// release is reached with an empty segment in its address), and a ".." segment, or a file that
// resolves (through links) to a place outside the root, answers 404 like a missing file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace skiff::build {

class ContentServer {
 public:
  explicit ContentServer(std::filesystem::path root);
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and answers the bound port; throws std::runtime_error.
  int Bind(int port);
  // Serves until Stop(); call after Bind.
  void Listen();
  void Stop();

  // The file a request path names below root, or nullopt (answered with 404).
  static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root, std::string_view requestPath);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace skiff::build
