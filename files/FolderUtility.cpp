// FolderUtility: folder housekeeping for the authoring tool, and the desktop's file manager and
// folder picker started as child programs. Paths go to them as plain arguments (no shell), so a
// folder name can never become a command.
#include "files/FolderUtility.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/Log.h"
#include "startup/definitions/AppDefine.h"

extern char** environ;

namespace skiff {

namespace fs = std::filesystem;

namespace {

// Starts `program` (looked up on PATH) with `args`; when `output` is given, waits for it and
// collects its standard output. False when it could not be started or did not exit with 0.
bool RunDesktopProgram(const std::string& program, const std::vector<std::string>& args, std::string* output) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (::pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  }
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) ::close(pipeEnds[1]);
  if (spawned != 0) {
    if (output) ::close(pipeEnds[0]);
    return false;
  }
  if (!output) return true;  // the file manager lives on by itself
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    output->append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void FolderUtility::CheckAndCreateSpecificFolder(const std::string& folderpath) { fs::create_directories(folderpath); }

void FolderUtility::RecreateSpecificFolder(const std::string& folderpath) {
  std::error_code ec;
  if (fs::exists(folderpath, ec)) fs::remove_all(folderpath);
  fs::create_directories(folderpath);
}

void FolderUtility::OpenFolder(const std::string& folderPath) {
  std::error_code ec;
  if (!fs::is_directory(folderPath, ec)) {
    engine::Log::Error(folderPath + " Directory does not exist!");
    return;
  }
  RunDesktopProgram("xdg-open", {folderPath}, nullptr);
}

std::string FolderUtility::OpenWinFile() {
  const std::string start = fs::current_path().string() + "/" + AppDefine::LOCAL_ABR_PATH() + "/";
  std::string chosen;
  if (!RunDesktopProgram("zenity", {"--file-selection", "--directory", "--title=选择保存路径", "--filename=" + start},
                         &chosen))
    chosen.clear();
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  engine::Log::Info(chosen);
  return chosen;
}

}  // namespace skiff
