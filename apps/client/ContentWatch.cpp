/*
 * Polls a project's files and turns a save into a rebuilt and reloaded game. The constructor makes
 * a first build and takes the file stamps that OnFrame later compares against. A difference starts
 * a worker thread that builds into next_; a later OnFrame joins it, copies the differing files
 * into the data folder and launches the reload coroutine. The worker writes result_ and then
 * clears building_, so the frame thread reads result_ only once that flag is false and the thread
 * is joined. Everything else stays on the thread that calls OnFrame.
 */
#include "apps/client/ContentWatch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "engine/DataFolder.h"
#include "engine/Log.h"
#include "engine/Task.h"
#include "lua/LuaLoader.h"
#include "lua/LuaManager.h"
#include "lua/ProcedureLua.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/ProcedureMgr.h"

extern char** environ;

namespace skiff::client {
namespace fs = std::filesystem;
namespace {

constexpr auto kScanInterval = std::chrono::milliseconds(200);
constexpr const char* kLog = "skiff-client --watch: ";

// Files of a content build that are not installed into the data folder: the package the first
// run unpacks, its list, and what the client reads from the packaged folder itself.
bool InstalledFromBuild(const fs::path& relative) {
  // Only the first path component is compared: "ProcedureHotFixData/x" is skipped as a whole
  // folder, while "assets/FileList.json" would still be installed.
  const std::string first = relative.begin()->string();
  return first != "assets.upk" && first != "FileList.json" && first != "GameConfig.json" &&
         first != "ProcedureHotFixData";
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // A file not installed yet counts as different, and unequal sizes settle the question without
  // reading either file.
  if (!fs::is_regular_file(b, ec) || fs::file_size(a, ec) != fs::file_size(b, ec)) return false;
  return ReadBytes(a) == ReadBytes(b);
}

// Whole or not at all: a reader of the data folder never sees half a bundle.
void ReplaceFile(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  // The temporary file sits beside its target, so the rename stays on one file system, where it
  // replaces the old file in a single step.
  const fs::path part = to.string() + ".part";
  fs::copy_file(from, part, fs::copy_options::overwrite_existing);
  fs::rename(part, to);
}

double MillisecondsSince(fs::file_time_type saved) {
  const auto now = fs::file_time_type::clock::now();
  return std::chrono::duration<double, std::milli>(now - saved).count();
}

// Both parameters are taken by value because the coroutine can outlive the Reload call that starts
// it. Bundles come up again before the Lua host restarts, as the new scripts load from them.
engine::Task<> ReloadGame(int changedFiles, fs::file_time_type saved) {
  // Reload forgets the task, so no caller would receive an exception; it is logged here instead.
  try {
    auto& bundles = AssetBundleManager::Instance();
    bundles.Release();
    bundles.ShutDown();
    co_await bundles.StartUp();
    LuaLoader::luaMaps.clear();
    // The scripts' procedure is left as a jump would leave it (its OnDestory closes what it
    // opened), so StartUp.Main can enter it again from the new scripts.
    if (dynamic_cast<ProcedureLua*>(ProcedureMgr::CurrentProcedure()) != nullptr) ProcedureMgr::LeaveCurrent();
    LuaManager::Instance().ReStartUp();
    engine::Log::Info(std::string(kLog) + "reloaded " + std::to_string(changedFiles) + " changed file(s), " +
                      std::to_string(static_cast<long long>(MillisecondsSince(saved))) + " ms after the save");
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(kLog) + "the reload failed: " + e.what());
  }
}

}  // namespace

WatchFolders WatchFoldersOf(const fs::path& project) {
  const fs::path root = project / "build" / "watch";
  return {project, root / "content", root / "data"};
}

fs::path ContentToolPath() {
  // A variable that is set but empty counts as unset.
  if (const char* set = std::getenv("SKIFF_BUILD_EXECUTABLE"); set != nullptr && *set != '\0') return set;
  const fs::path folder = engine::ExecutableFolder();
  std::error_code ec;
  if (fs::is_regular_file(folder / "skiff-build", ec)) return folder / "skiff-build";
  // This last candidate is returned unchecked; if it does not exist, the spawn in
  // BuildProjectContent reports it.
  return (folder.parent_path() / "build" / "skiff-build").lexically_normal();
}

ContentBuildResult BuildProjectContent(const fs::path& project, const fs::path& out) {
  ContentBuildResult result;
  std::error_code ec;
  // Starts from an empty folder, since InstallChangedFiles takes every file it finds there as part
  // of the new build.
  fs::remove_all(out, ec);
  const std::string tool = ContentToolPath().string();
  std::vector<std::string> args = {tool, "content", project.string(), "--out", out.string()};
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which must stay unchanged until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the child, apart from the copies that dup2 makes as
  // its stdout and stderr.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    result.output = "cannot make a pipe for the content tool";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  // posix_spawn returns the error number itself, so the message is made from that and not from
  // errno.
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    result.output = "cannot run the content tool " + tool + ": " + std::generic_category().message(spawned);
    return result;
  }
  char buffer[4096];
  // Reads until end of file, which comes only because the parent has closed its own write end.
  // Draining the pipe before waitpid also matters: a tool with much output would block on a full
  // pipe and never exit.
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  // A signal can interrupt the wait; only then is it repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool killed by a signal counts as failed, just like a non-zero exit code.
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// next_ is a sibling of the content folder (build/watch/next beside build/watch/content), so
// InstallChangedFiles can swap it in with a rename.
ContentWatch::ContentWatch(WatchFolders folders)
    : folders_(std::move(folders)), next_(folders_.content.parent_path() / "next") {
  std::error_code ec;
  if (!fs::is_directory(folders_.project, ec))
    throw std::runtime_error("the project " + folders_.project.string() + " does not exist or is not a folder");
  const ContentBuildResult first = BuildProjectContent(folders_.project, folders_.content);
  if (!first.ok)
    throw std::runtime_error("the content build of " + folders_.project.string() + " failed:\n" + first.output);
  // The same version would keep an older install: every watch starts on a new data folder.
  fs::remove_all(folders_.data, ec);
  stamps_ = Scan();
  lastScan_ = std::chrono::steady_clock::now();
  engine::Log::Info(std::string(kLog) + "watching " + folders_.project.string() + " (" +
                    std::to_string(stamps_.size()) + " files)");
}

// Waits for a running build, because destroying a joinable std::thread terminates the process and
// the worker uses this object's members.
ContentWatch::~ContentWatch() {
  if (builder_.joinable()) builder_.join();
}

// The project's own files: not what builds write (build/, the atlas record the content tool
// writes into the project), nor hidden folders.
ContentWatch::Stamps ContentWatch::Scan() const {
  Stamps stamps;
  std::error_code ec;
  const fs::path generated = fs::path("Assets/AssetsBundleRes/Config/SpriteAtlasRecord.txt");
  for (fs::recursive_directory_iterator it(folders_.project, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(folders_.project);
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      // Only a top-level "build" is skipped; Assets/build, for example, is still watched.
      if (name.starts_with('.') || (it.depth() == 0 && name == "build")) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec) || name.starts_with('.') || relative == generated) continue;
    stamps[relative] = {it->last_write_time(ec), it->file_size(ec)};
  }
  return stamps;
}

void ContentWatch::OnFrame() {
  // The acquire load pairs with the worker's release store, making its result_ visible here. While
  // a build runs, frames return at once and do not scan.
  if (building_.load(std::memory_order_acquire)) return;
  // Still joinable with building_ false means a build has ended and its result has not been
  // handled yet.
  if (builder_.joinable()) FinishBuild();
  const auto now = std::chrono::steady_clock::now();
  // A change noticed by FinishBuild skips the interval, so the next build starts in this same
  // call.
  if (now - lastScan_ < kScanInterval && !changedDuringBuild_) return;
  lastScan_ = now;
  Stamps current = Scan();
  if (current == stamps_ && !changedDuringBuild_) return;
  newestChange_ = {};
  for (const auto& [path, stamp] : current) {
    const auto old = stamps_.find(path);
    if (old == stamps_.end() || old->second != stamp) newestChange_ = std::max(newestChange_, stamp.first);
  }
  // No remaining file is new or altered, so there is no save time to measure from and the current
  // time stands in.
  if (newestChange_ == fs::file_time_type{}) newestChange_ = fs::file_time_type::clock::now();  // a deletion
  // Stored before the build starts: FinishBuild compares a fresh scan with these stamps to find
  // saves made meanwhile.
  stamps_ = std::move(current);
  changedDuringBuild_ = false;
  StartBuild();
}

void ContentWatch::StartBuild() {
  engine::Log::Info(std::string(kLog) + "a change: building the content");
  // Set before the thread exists; otherwise the next frame could read false and block in join
  // until the build ends.
  building_.store(true, std::memory_order_release);
  builder_ = std::thread([this] {
    result_ = BuildProjectContent(folders_.project, next_);
    building_.store(false, std::memory_order_release);
  });
}

void ContentWatch::FinishBuild() {
  builder_.join();
  // A save while the build ran may not be in it: look again at once.
  changedDuringBuild_ = Scan() != stamps_;
  if (!result_.ok) {
    engine::Log::Error(std::string(kLog) + "the content build failed; the game runs on as it was:\n" + result_.output);
    // stamps_ keeps the failed state, so the same files are not built again until something else
    // changes.
    return;
  }
  int changed = 0;
  try {
    changed = InstallChangedFiles();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(kLog) + "cannot install the new content: " + e.what());
    return;
  }
  Reload(changed);
}

int ContentWatch::InstallChangedFiles() {
  const fs::path installed = AppDefine::LOCAL_DATA_PATH();
  int changed = 0;
  std::set<fs::path> built;
  // Collects every installable path in built, including unchanged ones, so that the clean-up below
  // spares them.
  for (const auto& entry : fs::recursive_directory_iterator(next_)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = entry.path().lexically_relative(next_);
    if (!InstalledFromBuild(relative)) continue;
    built.insert(relative);
    if (SameBytes(entry.path(), installed / relative)) continue;
    ReplaceFile(entry.path(), installed / relative);
    ++changed;
  }
  // A changed bundle has a new name: the old one is no longer in the manifest.
  std::error_code ec;
  // Gathered first and removed afterwards, so the folder is not altered while it is being
  // iterated.
  std::vector<fs::path> stale;
  for (fs::recursive_directory_iterator it(installed / "assets", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !built.contains(it->path().lexically_relative(installed)))
      stale.push_back(it->path());
  for (const auto& file : stale) fs::remove(file, ec);
  // The packaged folder follows, so a restart of the watch runs what the game shows now.
  fs::remove_all(folders_.content);
  // The old content folder has to be gone by now, since a rename cannot replace a folder that has
  // files in it.
  fs::rename(next_, folders_.content);
  return changed;
}

void ContentWatch::Reload(int changedFiles) {
  if (changedFiles == 0) {
    engine::Log::Info(std::string(kLog) + "the content built the same: nothing to reload");
    return;
  }
  // Counts reloads started; one that fails inside ReloadGame is included.
  ++reloads_;
  ReloadGame(changedFiles, newestChange_).Forget();
}

}  // namespace skiff::client
