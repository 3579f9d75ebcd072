// WorkFolder: a fresh, empty folder for the length of one piece of work, removed with whatever
// is left in it when the work ends, finished or thrown out of. The content build, the release's
// patch packing and the tool's unpack each build their result in one, so a failure part-way
// never leaves a half-made folder where a whole one is expected.
//
// Beside() puts it next to the folder it will replace (same file system, so the finished work
// moves into place by rename); InTemp() puts it in the system's temporary folder. Both names
// carry the process id, so two runs at once do not share one.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace skiff::content {

class WorkFolder {
 public:
  // Empties `path` (or makes it) and owns it from now on.
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // "<parent of target>/.<name of target>.<purpose>-<pid>"
  static WorkFolder Beside(const std::filesystem::path& target, std::string_view purpose) {
    return WorkFolder(target.parent_path() /
                      ("." + target.filename().string() + "." + std::string(purpose) + "-" + Pid()));
  }
  // "<temporary folder>/<prefix>-<pid>"
  static WorkFolder InTemp(std::string_view prefix) {
    return WorkFolder(std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + Pid()));
  }
  ~WorkFolder() {
    std::error_code ec;  // a folder already renamed into place is simply not there any more
    std::filesystem::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  static std::string Pid() { return std::to_string(::getpid()); }

  std::filesystem::path path_;
};

}  // namespace skiff::content
