// --watch: edit a project and see it in the running game.
//
// The project's content is built by the content tool (`skiff-build content`, found beside the
// client) into PROJECT/build/watch/content, and the game runs on a data folder of its own that
// is emptied at the start, so the first run installs exactly that build. Each frame the watch
// looks at the project's source files (at most five times a second of real time); a save starts
// a content build on a worker thread, into a folder of its own, so the game goes on running and
// a failed build leaves both the installed files and the scripts as they were. When a build
// succeeds, the files that differ from the installed ones are written over them (each by a
// rename, whole), the bundle manager drops its bundles and reads the records and the manifest
// again, the current Lua procedure is left (its OnDestory), and the Lua host restarts
// (StartUp.ShutDown, a new state, StartUp.Main), which reloads the scripts, templates and sprites
// that changed. What the game keeps across a reload is up to its scripts: a procedure closes
// its windows in OnDestory.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace skiff::client {

struct WatchFolders {
  std::filesystem::path project;
  std::filesystem::path content;  // what the game runs on (--game)
  std::filesystem::path data;     // its persistent folder (--data)
};

// The folders a watch of PROJECT uses.
WatchFolders WatchFoldersOf(const std::filesystem::path& project);

// The content tool the watch runs: $SKIFF_BUILD_EXECUTABLE, else skiff-build beside the client
// (an installed tree), else ../build/skiff-build (the build tree's layout).
std::filesystem::path ContentToolPath();

struct ContentBuildResult {
  bool ok = false;
  std::string output;  // what the tool printed
};

// Runs `skiff-build content PROJECT --out OUT` and waits for it.
ContentBuildResult BuildProjectContent(const std::filesystem::path& project, const std::filesystem::path& out);

class ContentWatch {
 public:
  // Builds the content once (a failure is fatal: there is nothing to run) and empties the data
  // folder. Throws std::runtime_error with the tool's output when the first build fails.
  explicit ContentWatch(WatchFolders folders);
  ~ContentWatch();
  ContentWatch(const ContentWatch&) = delete;
  ContentWatch& operator=(const ContentWatch&) = delete;

  // Once a frame, on the main thread.
  void OnFrame();

  int reloads() const { return reloads_; }

 private:
  using Stamps = std::map<std::filesystem::path, std::pair<std::filesystem::file_time_type, std::uintmax_t>>;
  Stamps Scan() const;
  void StartBuild();
  void FinishBuild();
  int InstallChangedFiles();
  void Reload(int changedFiles);

  WatchFolders folders_;
  std::filesystem::path next_;
  Stamps stamps_;
  std::filesystem::file_time_type newestChange_{};
  std::chrono::steady_clock::time_point lastScan_{};
  bool changedDuringBuild_ = false;
  std::thread builder_;
  std::atomic<bool> building_{false};
  ContentBuildResult result_;
  int reloads_ = 0;
};

}  // namespace skiff::client
