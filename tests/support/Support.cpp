// Ports, scratch folders, files and child processes for tests.
//
// Children are started with fork/exec (no shell, so arguments are passed as they are). A
// foreground child's stdout and stderr share one pipe that is read until it closes or the time
// limit passes; a background child writes to a log file instead, so nothing has to drain it.
#include "tests/support/Support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace skiff::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The caller binds the port later, so another process could take it in between; the number is a
// likely free port, not a reservation.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error(std::string("FreePort: socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then writes the chosen port back into the same
  // address struct.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The message is taken before close, which may overwrite errno.
    const std::string why = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("FreePort: " + why);
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// The connect comes before the deadline check, so even a limit of zero makes one attempt.
bool WaitForPort(int port, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    // Each try needs its own socket, because POSIX leaves a socket's state unspecified after a
    // failed connect.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    if (Clock::now() >= deadline) return false;
    // A server starting up, not a frame: polling the port is the only signal there is.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// --- files ---

TempDir::TempDir(const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so it needs a writable string; the result becomes path_
  // only once the folder exists.
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("TempDir: mkdtemp " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

// The owner's rights come back first, since remove_all must list the folder and unlink its
// entries. Both calls take an error_code so that the destructor does not throw.
TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// The argument must be a relative path: joining an absolute one would replace path_ and write
// outside the folder.
std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  const fs::path full = path_ / relative;
  WriteFile(full, content);
  return full.string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("ReadFile: cannot open " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
  // A bare file name has no parent, so there is nothing to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // One check at the end covers a failed open too, because writing to an unopened stream sets its
  // error state.
  if (!out) throw std::runtime_error("WriteFile: cannot write " + path.string());
}

std::map<std::string, std::string> Listing(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  // Only regular files become entries, so an empty subfolder leaves no trace in the map.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path());
  return files;
}

// --- processes ---

namespace {

// The pointers borrow from program and args, which must stay alive and unchanged until the exec.
// The closing null is how exec finds the end of the list.
std::vector<char*> ArgVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Forks and execs; in the child, stdout/stderr go to outFd. An exec failure is reported back
// through a close-on-exec pipe, so the parent can throw instead of seeing exit code 127.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int outFd) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("Spawn: pipe failed");
  // Built before the fork, because in a process with several threads the child should not allocate
  // memory between fork and exec.
  auto argv = ArgVector(program, args);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error("Spawn: fork failed");
  }
  if (pid == 0) {
    ::close(report[0]);
    // A child that reads its stdin gets end of file at once instead of waiting on the test's own
    // input. Descriptors made by dup2 do not carry close-on-exec, so 0, 1 and 2 survive the exec.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(outFd, STDERR_FILENO);
    if (program.find('/') == std::string::npos) {
      ::execvp(program.c_str(), argv.data());
    } else {
      ::execv(program.c_str(), argv.data());
    }
    // Reached only when the exec failed, as a successful one does not return.
    const int error = errno;
    [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  // Blocks until the exec is settled: success closes the child's write end and gives 0 bytes,
  // failure delivers the errno. The parent's own write end must be closed before this, or the read
  // would never see the end.
  const auto got = ::read(report[0], &error, sizeof error);
  ::close(report[0]);
  // The failed child is reaped here, since the caller gets an exception and no pid to wait for.
  if (got == static_cast<ssize_t>(sizeof error)) {
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }
  return pid;
}

// Signals map as in a shell: a child killed by SIGKILL (9) gives 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// Two things end the reading loop: the output closes, or the limit passes and the child is killed.
// Output collected before a timeout is kept in the result.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("RunProcess: pipe failed");
  pid_t pid = -1;
  try {
    // The parent's copy of the write end is closed on both paths. While it stayed open, the read
    // loop could not see the end of the output.
    pid = Spawn(program, args, out[1]);
  } catch (...) {
    ::close(out[0]);
    ::close(out[1]);
    throw;
  }
  ::close(out[1]);

  ProcessResult result;
  const auto deadline = Clock::now() + limit;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one millisecond left already counts as passed.
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd poller{out[0], POLLIN, 0};
    const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes back to the top, where the deadline check does the killing.
    if (ready <= 0) continue;
    const auto n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means that every copy of the write end is closed, including those inherited by
    // the child's own children.
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // A signal arriving in the test process can interrupt the wait, which must be repeated or the
  // child would stay unreaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = ExitCodeOf(status);
  return result;
}

// Unlike Spawn, this does not search PATH and does not throw when the program cannot be executed:
// the output then simply ends and Wait returns 127.
LineProcess::LineProcess(std::vector<std::string> argv, Options options) {
  int in[2] = {-1, -1}, out[2];
  // Close-on-exec keeps other children from inheriting the write end, which would hold this
  // child's stdin open after CloseStdin.
  if (options.stdinPipe && pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (options.stdinPipe) dup2(in[0], 0);
    dup2(out[1], 1);
    if (options.mergeStderr) dup2(out[1], 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (options.stdinPipe) {
    close(in[0]);
    in_ = in[1];
  }
  close(out[1]);
  out_ = out[0];
}

LineProcess::~LineProcess() {
  CloseStdin();
  // pid_ is still positive only if Wait has not reaped the child, so a pid that was already
  // released is not signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

// Bytes beyond the first newline stay in pending_ for later calls: after reading "one\ntwo\nla"
// this returns "one" and keeps "two\nla". Buffered lines are looked for first, so they are
// returned even with a limit of zero. A blank output line also gives "", so use outputEnded() to
// detect the end.
std::string LineProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || eof_) return std::exchange(pending_, {});  // a last line without its newline
    // An unfinished line stays in pending_, and a later call can complete it.
    if (left.count() <= 0) return "";
    pollfd p{out_, POLLIN, 0};
    // Timeouts and interrupted polls both return to the top, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) eof_ = true;
    else pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Resetting in_ makes a second call harmless; the destructor calls this again.
void LineProcess::CloseStdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void LineProcess::Signal(int signal) {
  // The check matters after Wait has set pid_ to -1: kill with -1 would signal every process the
  // user may signal.
  if (pid_ > 0) kill(pid_, signal);
}

int LineProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs.
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    pollfd none{-1, 0, 0};
    // With no descriptors to watch, poll is just a 10 ms sleep, so the limit can be overrun by
    // about that much.
    poll(&none, 0, 10);  // waits for the child process to exit, not for a frame
  }
  // The kernel may reuse the pid once it is reaped. Forgetting it turns later Signal calls into
  // no-ops and makes a second Wait return -1.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. Empty text becomes '', which is still one argument.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Only a missing /bin/sh would throw here; a command the shell cannot find shows up as the shell's
// exit code 127.
ProcessResult RunShell(const std::string& commandLine, std::chrono::milliseconds limit) {
  return RunProcess("/bin/sh", {"-c", commandLine}, limit);
}

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& logPath)
    : logPath_(logPath) {
  // Append mode keeps what an earlier process wrote to the same log.
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) throw std::runtime_error("BackgroundProcess: cannot open " + logPath);
  try {
    // The destructor does not run when a constructor throws, so the log descriptor has to be
    // closed here. After a successful start the child holds its own copies.
    pid_ = Spawn(program, args, log);
  } catch (...) {
    ::close(log);
    throw;
  }
  ::close(log);
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::running() {
  if (reaped_ || pid_ <= 0) return false;
  int status = 0;
  // Once the child is reaped its pid may belong to another process, so reaped_ stops further
  // waitpid and kill calls on it.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

// A second call returns at once, because running() is false after the child was reaped. The loop's
// running() calls do the reaping, so a child that obeys SIGTERM ends the wait early.
void BackgroundProcess::Stop() {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (running() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Set by hand because this waitpid bypasses running().
    reaped_ = true;
  }
}

}  // namespace skiff::test
